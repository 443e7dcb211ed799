// Text files as the programs read and write them: a byte-order signature
// (UTF-8, UTF-16LE, UTF-16BE) tells the encoding, any other file is
// Windows-1251; lines end at CR LF, LF or CR.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace rudivi {

enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

struct TextSignature {
    TextEncoding encoding = TextEncoding::Ansi;
    qsizetype length = 0; // bytes the signature takes (0 for Ansi)
};

// The signature at the start of the bytes; Ansi with length 0 when none.
TextSignature DetectSignature(QByteArrayView bytes);

// Decodes the bytes by their signature (which is not part of the text).
// Total: malformed UTF-8 gives U+FFFD, an odd trailing UTF-16 byte is dropped.
QString DecodeText(QByteArrayView bytes);

// Encodes a text; withSignature puts the encoding's signature in front
// (never for Ansi, which is Windows-1251).
QByteArray EncodeText(const QString& text, TextEncoding encoding, bool withSignature);

// Splits at CR LF, LF and CR. A line break at the very end opens no further
// line; an empty text has no lines.
QStringList SplitLines(const QString& text);

// Every line followed by CR LF.
QString JoinLinesCrLf(const QStringList& lines);

} // namespace rudivi
