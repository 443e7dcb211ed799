// The Windows-1251 codec: the byte form of every text another program or the
// database reads (settings files, the hall plan, discovery and console texts).
// The table is total over all 256 byte values: the one byte the code page
// leaves undefined (0x98) maps to a private-use code point that maps back, so
// every byte string survives FromCp1251 followed by ToCp1251 unchanged.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace rudivi {

// The private-use code point that stands for the undefined byte 0x98.
inline constexpr char16_t kCp1251Undefined98 = u'\uF898';

// The byte written for a character the code page cannot hold.
inline constexpr char kCp1251Replacement = '?';

// Decodes Windows-1251 bytes; total: every byte gives one character.
QString FromCp1251(QByteArrayView bytes);

// Encodes to Windows-1251; a character the code page cannot hold becomes "?"
// (a surrogate pair counts as one character).
QByteArray ToCp1251(const QString& text);

// True when every character of the text has a Windows-1251 byte, so that
// ToCp1251 loses nothing.
bool FitsCp1251(const QString& text);

} // namespace rudivi
