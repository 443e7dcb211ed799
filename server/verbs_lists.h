// The compound forms that travel inside the verbs' values: line lists (every
// line ended by CR LF), packed lists (32-bit little-endian integers back to
// back) and stored texts (UTF-16LE, two bytes a character, no FF FE).
#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace rudivi::server {

QString LineList(const QStringList& lines);
QByteArray PackedList(const std::vector<std::int32_t>& values);
QByteArray Utf16Bytes(const QString& text);
// A trailing odd byte is not a character and is left out.
QString TextOfUtf16(const QByteArray& bytes);

} // namespace rudivi::server
