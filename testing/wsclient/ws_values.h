#pragma once
// Typed values as the scripted workstation writes and reads them: one word a
// value, "kind:value", so that a script says exactly which type code goes on
// the wire (Byte 1 is not Integer 1).
//   int:5  byte:3  smallint:-2  shortint:-1  word:7  card:9  int64:-3  uint64:4
//   bool:true  double:1.5  single:0.5  date:46000.25  text:Иванов  oletext:x
//   bytes:00ff10 (hex)  empty:  null:
// A text may hold blanks when the word is quoted ("text:две части").
#include <QString>
#include <QStringList>

#include <optional>

#include "link/message.h"

namespace rudivi::testing {

// One value from its word; nothing when the kind or the number is not valid.
std::optional<link::TVariant> ParseValue(const QString& word);

// The word of a value, in the form ParseValue reads (texts quoted when they
// hold blanks, quotes or backslashes).
QString FormatValue(const link::TVariant& value);

// A verb with its values on one line: "VOTE int:3 text:x".
QString FormatMessage(const QString& verb, const link::TArrayOfVariant& values);

// A script line split into words: blanks separate, double quotes group (a
// backslash takes the next character as it is). Nothing when a quote is open.
std::optional<QStringList> SplitWords(const QString& line);

} // namespace rudivi::testing
