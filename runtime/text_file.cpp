/*
 * Converts bytes to text and back by their byte-order signature. UTF-8 goes through Qt, UTF-16 of
 * either byte order is handled here one byte pair at a time, and anything without a signature goes
 * through the Windows-1251 routines. Lines are split at any of CR LF, LF or CR, and joined with CR
 * LF.
 */
#include "runtime/text_file.h"

#include "runtime/cp1251.h"

namespace rudivi {
namespace {

// True only when every byte of sig matches the start of bytes; input shorter than sig never
// matches.
bool StartsWith(QByteArrayView bytes, std::initializer_list<unsigned char> sig)
{
    if (bytes.size() < static_cast<qsizetype>(sig.size()))
        return false;
    qsizetype i = 0;
    for (const unsigned char b : sig)
        if (static_cast<unsigned char>(bytes[i++]) != b)
            return false;
    return true;
}

QString DecodeUtf16Body(QByteArrayView bytes, bool bigEndian)
{
    // An odd trailing byte is dropped: 5 bytes give 2 units.
    const qsizetype units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < units; ++i) {
        const auto b0 = static_cast<unsigned char>(bytes[2 * i]);
        const auto b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
        // For the bytes 0x04 0x1F, big-endian gives U+041F and little-endian gives U+1F04.
        out[i] = QChar(static_cast<char16_t>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0)));
    }
    return text;
}

QByteArray EncodeUtf16(const QString& text, bool bigEndian)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        // Each code unit becomes two bytes, so a surrogate pair is written as its two units.
        const char hi = static_cast<char>(c.unicode() >> 8);
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(bigEndian ? hi : lo);
        bytes.append(bigEndian ? lo : hi);
    }
    return bytes;
}

} // namespace

TextSignature DetectSignature(QByteArrayView bytes)
{
    // The UTF-8 signature is checked first. The two UTF-16 signatures differ in their first byte,
    // so their order does not matter.
    if (StartsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return {TextEncoding::Utf8, 3};
    if (StartsWith(bytes, {0xFF, 0xFE}))
        return {TextEncoding::Utf16LE, 2};
    if (StartsWith(bytes, {0xFE, 0xFF}))
        return {TextEncoding::Utf16BE, 2};
    return {};
}

QString DecodeText(QByteArrayView bytes)
{
    const TextSignature sig = DetectSignature(bytes);
    // For Ansi the length is 0, so the whole input is decoded.
    const QByteArrayView body = bytes.sliced(sig.length);
    switch (sig.encoding) {
    case TextEncoding::Utf8:
        return QString::fromUtf8(body);
    case TextEncoding::Utf16LE:
        return DecodeUtf16Body(body, false);
    case TextEncoding::Utf16BE:
        return DecodeUtf16Body(body, true);
    case TextEncoding::Ansi:
        break;
    }
    return FromCp1251(body);
}

QByteArray EncodeText(const QString& text, TextEncoding encoding, bool withSignature)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        // Ansi never gets a signature, whatever withSignature says.
        return (withSignature ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
    case TextEncoding::Utf16LE:
        return (withSignature ? QByteArray("\xFF\xFE") : QByteArray()) + EncodeUtf16(text, false);
    case TextEncoding::Utf16BE:
        return (withSignature ? QByteArray("\xFE\xFF") : QByteArray()) + EncodeUtf16(text, true);
    case TextEncoding::Ansi:
        break;
    }
    return ToCp1251(text);
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // CR LF ends one line, so "a\r\nb" gives "a" and "b", while "a\n\nb" gives "a", "", "b".
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break becomes the last line; a break at the very end adds no empty line.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// Every line, the last one included, gets CR LF, so lines without breaks survive SplitLines
// unchanged. An empty list gives an empty text.
QString JoinLinesCrLf(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

} // namespace rudivi
