/*
 * Builds and reads the value forms declared alongside: line lists, packed integer lists and
 * UTF-16LE text, each by appending bytes or characters one at a time.
 */
#include "server/verbs_lists.h"

namespace rudivi::server {

QString LineList(const QStringList& lines)
{
    QString list;
    // Empty input gives an empty string; {"a", "b"} gives "a\r\nb\r\n".
    for (const QString& line : lines)
        list += line + QStringLiteral("\r\n");
    return list;
}

QByteArray PackedList(const std::vector<std::int32_t>& values)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(values.size() * 4));
    for (const std::int32_t v : values) {
        // The unsigned copy keeps the shifts well defined for negatives: -2 packs as FE FF FF FF,
        // 258 as 02 01 00 00.
        const auto u = std::uint32_t(v);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(char((u >> shift) & 0xFF));
    }
    return bytes;
}

QByteArray Utf16Bytes(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar ch : text) {
        // Low byte first, then high byte.
        bytes.append(char(ch.unicode() & 0xFF));
        bytes.append(char(ch.unicode() >> 8));
    }
    return bytes;
}

QString TextOfUtf16(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size() / 2);
    // The i + 1 test stops before a trailing odd byte.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(std::uint8_t(bytes[i]) | (std::uint8_t(bytes[i + 1]) << 8))));
    return text;
}

} // namespace rudivi::server
