// String helpers with the original's rules: Trim drops every character up to
// U+0020 at both ends, positions are 1-based (0 means "not found"), and
// integers are read the way the original platform read them.
#pragma once

#include "runtime/datetime_format.h" // EConvertError

#include <QString>
#include <QStringView>

namespace rudivi {

// Every character <= U+0020 removed at both ends (TrimLeft/TrimRight: one end).
QString Trim(QStringView s);
QString TrimLeft(QStringView s);
QString TrimRight(QStringView s);

// 1-based position of the first sub in s, 0 when absent or sub is empty.
qsizetype Pos(QStringView sub, QStringView s);

// Count characters of s from the 1-based index; an index below 1 counts as 1,
// one beyond the end or a count below 1 gives an empty text.
QString Copy(QStringView s, qsizetype index, qsizetype count);

// Removes count characters from the 1-based index; nothing when the index is
// outside the text or count is below 1.
void Delete(QString& s, qsizetype index, qsizetype count);

// The integer conversion of the original platform: leading blanks, an
// optional sign, decimal digits or hexadecimal after "$", "x" or "0x"; nothing
// may follow. Decimal must fit 32 bits signed; hexadecimal up to 8 digits,
// taken as 32 bits ("$FFFFFFFF" is -1). False when the text does not convert.
bool TryStrToInt(QStringView s, int& value);

// TryStrToInt, or def when the text does not convert.
int StrToIntDef(QStringView s, int def);

// An agenda item's text without its numbering, as the board shows it: a
// leading run of digits and dots goes, with the one blank after it, only
// when a blank or the text's end follows the run ("5.1. Закон" gives
// "Закон", "2024 год" gives "год", "12" gives ""), so "3D-печать" and
// "1990-е годы" stay whole; a single leading blank goes too.
QString CutItemNumber(QStringView text);

// TryStrToInt; EConvertError "'text' is not a valid integer value" when the
// text does not convert.
int StrToInt(QStringView s);

} // namespace rudivi
