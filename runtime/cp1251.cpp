/*
 * Converts between Windows-1251 bytes and UTF-16 text in three ranges. Bytes below 0x80 pass
 * through unchanged, 0xC0..0xFF map by a fixed offset into one contiguous block, and 0x80..0xBF go
 * through a 64-entry table. Decoding is a direct lookup per byte, and encoding reverses the same
 * three ranges. Both directions read the one table, so they stay consistent with each other.
 */
#include "runtime/cp1251.h"

#include <array>

namespace rudivi {
namespace {

// Code points of the bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F and
// 0x00..0x7F are ASCII.
constexpr std::array<char16_t, 64> kHighTable = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    kCp1251Undefined98, u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',
};

char16_t CharOfByte(unsigned char b)
{
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return static_cast<char16_t>(0x0410 + (b - 0xC0));
    // Here b is 0x80..0xBF, so the index is 0..63; for example 0x98 gives index 24, the
    // kCp1251Undefined98 entry.
    return kHighTable[b - 0x80];
}

// The byte of a character, or -1 when the code page has none.
int ByteOfChar(char16_t c)
{
    if (c < 0x80)
        return c;
    // The same offset as CharOfByte in reverse: U+0411 gives 0xC1.
    if (c >= 0x0410 && c <= 0x044F)
        return 0xC0 + (c - 0x0410);
    // A linear search of the 64 table entries; the first match gives the byte.
    for (std::size_t i = 0; i < kHighTable.size(); ++i)
        if (kHighTable[i] == c)
            return static_cast<int>(0x80 + i);
    return -1;
}

} // namespace

QString FromCp1251(QByteArrayView bytes)
{
    // Each byte yields exactly one character, so the text is sized once and every slot is then
    // written.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(CharOfByte(static_cast<unsigned char>(bytes[i])));
    return text;
}

QByteArray ToCp1251(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A pair encodes one character outside the 16-bit range, which the code page cannot hold,
        // so both halves become a single '?'. A lone surrogate falls through to ByteOfChar and
        // also becomes '?'.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes.append(kCp1251Replacement);
            ++i;
            continue;
        }
        const int b = ByteOfChar(c);
        bytes.append(b < 0 ? kCp1251Replacement : static_cast<char>(b));
    }
    return bytes;
}

bool FitsCp1251(const QString& text)
{
    // Stops at the first character without a byte; an empty text gives true.
    for (const QChar c : text)
        if (ByteOfChar(c.unicode()) < 0)
            return false;
    return true;
}

} // namespace rudivi
