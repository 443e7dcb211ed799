// Dates and times written and read with the system's own format letters:
//   d dd ddd dddd ddddd dddddd  day, day with zero, short/long day name,
//                               short/long date format
//   m mm mmm mmmm               month, month with zero, short/long month name
//                               (right after an hour: minutes)
//   yy yyyy                     year in two or four digits
//   h hh  n nn  s ss  z zzz     hour, minute, second, millisecond
//   am/pm a/p ampm              twelve-hour clock
//   c t tt                      short date + long time, short/long time format
//   / :                         the date and time separators of the settings
//   "..." '...'                 literal text; any other character is copied
// Letters are taken without regard to case. Programs call SetRussianFormat at
// start; those that do not get DefaultFormatSettings, never the C locale.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

#include <array>
#include <optional>
#include <stdexcept>

namespace rudivi {

// Days since 30 December 1899, the time of day as the fraction (for a negative
// value the fraction still counts forward from midnight).
using TDateTime = double;

struct TFormatSettings {
    QChar DateSeparator;
    QChar TimeSeparator;
    QChar DecimalSeparator;
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString TimeAMString;
    QString TimePMString;
    std::array<QString, 12> ShortMonthNames; // January first
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames; // Sunday first
    std::array<QString, 7> LongDayNames;
    // A two-digit year is put into the hundred years that start this many
    // years before the current one.
    int TwoDigitYearCenturyWindow = 50;
};

// The explicit defaults of a program that sets nothing: the Russian region's
// usual forms ("dd.mm.yyyy", "hh:nn:ss", decimal comma, nominative month names).
TFormatSettings DefaultFormatSettings();

// The program-wide settings. Set them at start; reading is safe from any thread.
TFormatSettings FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

// Long month names := MonthNames (genitive), short day names := DayNames,
// date separator ".", short date format "dd.mm.yy", time separator ":".
// Nothing else is changed.
void SetRussianFormat();

// A conversion of text to a date or time that failed.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An empty format means "c".
QString FormatDateTime(QStringView format, const QDateTime& value);
QString FormatDateTime(QStringView format, const QDateTime& value, const TFormatSettings& settings);
QString FormatDateTime(QStringView format, TDateTime value);
QString FormatDateTime(QStringView format, TDateTime value, const TFormatSettings& settings);

// The short date format, the long time format, and "c" for both.
QString DateToStr(QDate date);
QString TimeToStr(QTime time);
QString DateTimeToStr(const QDateTime& value);
QString DateToStr(QDate date, const TFormatSettings& settings);
QString TimeToStr(QTime time, const TFormatSettings& settings);
QString DateTimeToStr(const QDateTime& value, const TFormatSettings& settings);

// Reading follows the same format: a date by the short date format, a time by
// the long time format, a date and time by the two joined by a blank (the time
// may be left out, or the date, which then is 30 December 1899). Numbers may
// lack their leading zeros; a missing year is the current one, missing
// seconds are 0; a two-digit year goes into the century window. Blanks around
// the text are ignored; anything else that does not fit fails.
std::optional<QDate> TryStrToDate(QStringView text);
std::optional<QTime> TryStrToTime(QStringView text);
std::optional<QDateTime> TryStrToDateTime(QStringView text);
std::optional<QDate> TryStrToDate(QStringView text, const TFormatSettings& settings);
std::optional<QTime> TryStrToTime(QStringView text, const TFormatSettings& settings);
std::optional<QDateTime> TryStrToDateTime(QStringView text, const TFormatSettings& settings);
// The same, throwing EConvertError ("'<text>' is not a valid date" and so on).
QDate StrToDate(QStringView text);
QTime StrToTime(QStringView text);
QDateTime StrToDateTime(QStringView text);

// Between the day-count form and local date-times. An infinite or NaN value,
// or one beyond ten thousand years, gives an invalid QDateTime.
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);

} // namespace rudivi
