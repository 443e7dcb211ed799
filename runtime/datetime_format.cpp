/*
 * Writes and reads dates and times by format letters. A format is first compiled into a flat list
 * of Elements, and that one list drives both Format (writing) and Scanner (reading). Composite
 * letters compile the settings' own format strings in their place. The program-wide settings sit
 * in a shared_ptr guarded by a mutex; each call copies the pointer, so a concurrent
 * SetFormatSettings never changes the settings while a call is using them. Day-count values are
 * split into a date and a time of day counted from 30 December 1899 before they are formatted.
 */
#include "runtime/datetime_format.h"

#include "runtime/vocabulary.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace rudivi {
namespace {

constexpr qint64 kMSecsPerDay = 86400000;
// Ten thousand years of days either side of the zero date.
constexpr double kMaxDays = 3652500.0;

QDate ZeroDate()
{
    // Day 0 of TDateTime. SplitDayCount and QDateTimeToDateTime count from it, and a time read
    // without a date is placed on it.
    return QDate(1899, 12, 30);
}

// ---------------------------------------------------------------------------
// The program-wide settings

std::mutex& SettingsMutex()
{
    // Function-local statics are initialised once, thread-safely, on first use.
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const TFormatSettings>& CurrentSettings()
{
    // Starts as DefaultFormatSettings, so a program that never sets anything still formats with
    // those.
    static std::shared_ptr<const TFormatSettings> current =
        std::make_shared<const TFormatSettings>(DefaultFormatSettings());
    return current;
}

std::shared_ptr<const TFormatSettings> Current()
{
    // Only the pointer copy happens under the lock; the returned copy keeps these settings alive
    // even if they are replaced meanwhile.
    std::lock_guard lock(SettingsMutex());
    return CurrentSettings();
}

// ---------------------------------------------------------------------------
// A format, compiled into the elements that formatting and reading share

enum class Kind { Literal, Day, DayName, Month, MonthName, Year, Hour, Minute, Second, MSec, AmPm, DateSep, TimeSep };

// am/pm and a/p show the format's own letters; ampm the settings' strings.
enum class AmPmStyle { TwoLetters, OneLetter, Strings };

struct Element {
    Kind kind;
    int count = 0; // digits, or 3 for a short and 4 for a long name
    QString text = {}; // a literal, or the am/pm letters as written
    AmPmStyle style = AmPmStyle::Strings;
};

using Elements = std::vector<Element>;

// Composite letters (c, ddddd, t...) expand one level deep, no further, so a
// format that names itself cannot recurse.
constexpr int kMaxLevel = 1;

// Only ASCII a..z are raised, so Cyrillic and other letters never count as format letters and are
// copied as literals.
char16_t UpperAscii(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') ? static_cast<char16_t>(u - 32) : u;
}

bool IsAsciiLetter(char16_t upper)
{
    return upper >= u'A' && upper <= u'Z';
}

void AddLiteral(Elements& out, QStringView text)
{
    if (text.isEmpty())
        return;
    // Adjacent literal pieces merge into one element, so Scanner matches them as one run of text.
    if (!out.empty() && out.back().kind == Kind::Literal)
        out.back().text += text;
    else
        out.push_back({Kind::Literal, 0, text.toString()});
}

bool StartsWithNoCase(QStringView text, qsizetype at, QStringView prefix)
{
    return text.mid(at).startsWith(prefix, Qt::CaseInsensitive);
}

void Compile(QStringView format, const TFormatSettings& s, bool withTime, int level, Elements& out);

// The length of the run of the very character at i.
qsizetype RunAt(QStringView format, qsizetype i)
{
    // For example, "yyyy" starting at i gives 4.
    qsizetype end = i + 1;
    while (end < format.size() && format[end] == format[i])
        ++end;
    return end - i;
}

void Compile(QStringView format, const TFormatSettings& s, bool withTime, int level, Elements& out)
{
    // Level 0 is the caller's format and level 1 an expanded one; a composite letter inside an
    // expansion produces nothing.
    if (level > kMaxLevel)
        return;
    // An m run that directly follows an h, with only non-letters such as ':' between them, means
    // minutes: in "hh:mm" it is minutes, in "dd.mm" it is the month. The tracker restarts in each
    // expanded format.
    char16_t lastLetter = u' ';
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        char16_t token = UpperAscii(c);
        if (IsAsciiLetter(token)) {
            if (token == u'M' && lastLetter == u'H')
                token = u'N';
            lastLetter = token;
        }
        const qsizetype run = RunAt(format, i);
        // The count is capped at 6, but i still skips the whole run, so seven d's act as dddddd.
        const int count = static_cast<int>(std::min<qsizetype>(run, 6));
        switch (token) {
        case u'Y':
            // y or yy gives two digits; three or more give four.
            out.push_back({Kind::Year, count <= 2 ? 2 : 4});
            i += run;
            break;
        case u'M':
            if (count <= 2)
                out.push_back({Kind::Month, count});
            else
                out.push_back({Kind::MonthName, count == 3 ? 3 : 4});
            i += run;
            break;
        case u'D':
            if (count <= 2)
                out.push_back({Kind::Day, count});
            else if (count <= 4)
                out.push_back({Kind::DayName, count});
            else
                Compile(count == 5 ? s.ShortDateFormat : s.LongDateFormat, s, withTime, level + 1, out);
            i += run;
            break;
        case u'H':
            out.push_back({Kind::Hour, std::min(count, 2)});
            i += run;
            break;
        case u'N':
            out.push_back({Kind::Minute, std::min(count, 2)});
            i += run;
            break;
        case u'S':
            out.push_back({Kind::Second, std::min(count, 2)});
            i += run;
            break;
        case u'Z':
            out.push_back({Kind::MSec, std::min(count, 3)});
            i += run;
            break;
        case u'T':
            // t expands the short time format; tt and longer the long one.
            Compile(count == 1 ? s.ShortTimeFormat : s.LongTimeFormat, s, withTime, level + 1, out);
            i += run;
            break;
        case u'C':
            Compile(s.ShortDateFormat, s, withTime, level + 1, out);
            // When formatting, withTime is true only if the time is not midnight; reading always
            // passes true, so "c" then expects the time too.
            if (withTime) {
                AddLiteral(out, u" ");
                Compile(s.LongTimeFormat, s, withTime, level + 1, out);
            }
            i += run;
            break;
        case u'A':
            // The letters are kept as written, so "AM/PM" prints "AM"/"PM" and "am/pm" prints
            // "am"/"pm". An 'a' matching none of the three forms is copied as a literal.
            if (StartsWithNoCase(format, i, u"am/pm")) {
                out.push_back({Kind::AmPm, 0, format.mid(i, 5).toString(), AmPmStyle::TwoLetters});
                i += 5;
            } else if (StartsWithNoCase(format, i, u"a/p")) {
                out.push_back({Kind::AmPm, 0, format.mid(i, 3).toString(), AmPmStyle::OneLetter});
                i += 3;
            } else if (StartsWithNoCase(format, i, u"ampm")) {
                out.push_back({Kind::AmPm, 0, {}, AmPmStyle::Strings});
                i += 4;
            } else {
                AddLiteral(out, format.mid(i, 1));
                ++i;
            }
            break;
        case u'/':
            out.push_back({Kind::DateSep});
            ++i;
            break;
        case u':':
            out.push_back({Kind::TimeSep});
            ++i;
            break;
        case u'\'':
        case u'"': {
            // An unclosed quote takes the rest of the format as literal text. The quote marks
            // themselves are never output.
            const qsizetype close = format.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? format.size() : close;
            AddLiteral(out, format.mid(i + 1, end - i - 1));
            i = close < 0 ? format.size() : close + 1;
            break;
        }
        default:
            // Every other character, including unknown ASCII letters, is copied as it stands, one
            // at a time.
            AddLiteral(out, format.mid(i, 1));
            ++i;
            break;
        }
    }
}

bool HasAmPm(const Elements& elements)
{
    for (const Element& e : elements)
        if (e.kind == Kind::AmPm)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Formatting

struct Parts {
    QDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

Parts PartsOf(const QDateTime& value)
{
    const QTime time = value.time();
    return {value.date(), time.hour(), time.minute(), time.second(), time.msec()};
}

Parts PartsOf(QDate date, QTime time)
{
    return {date, time.hour(), time.minute(), time.second(), time.msec()};
}

// A day count as a calendar date and a time of day, without any time zone
// (a wall-clock time never falls into a daylight-saving gap here).
std::optional<std::pair<QDate, QTime>> SplitDayCount(TDateTime value)
{
    // The bound keeps the millisecond total far inside qint64 before llround is applied.
    if (!std::isfinite(value) || std::fabs(value) > kMaxDays)
        return std::nullopt;
    qint64 days = 0;
    qint64 msecs = 0;
    if (value >= 0) {
        // The whole value is rounded to milliseconds first, so a fraction just below one day
        // carries into the next day. For example, 1.5 gives 129600000 ms, which is day 1 and
        // 43200000 ms: 31 December 1899, 12:00.
        const qint64 total = std::llround(value * kMSecsPerDay);
        days = total / kMSecsPerDay;
        msecs = total % kMSecsPerDay;
    } else {
        // For a negative value the integer part is the day and the fraction counts forward from
        // midnight: -1.25 gives day -1 and 21600000 ms, 29 December 1899, 06:00.
        const double whole = std::trunc(value);
        days = static_cast<qint64>(whole);
        msecs = std::llround((whole - value) * kMSecsPerDay);
        // A fraction that rounds up to a whole day moves to the next day further back at midnight;
        // -1.9999999999 becomes day -2.
        if (msecs >= kMSecsPerDay) {
            days -= 1;
            msecs = 0;
        }
    }
    return std::pair(ZeroDate().addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

QString Number(int value, int digits)
{
    // Pads with zeros to at least the given number of digits; a longer number is never cut.
    return QStringLiteral("%1").arg(value, digits, 10, QChar(u'0'));
}

template <std::size_t N>
const QString& Name(const std::array<QString, N>& names, int index)
{
    static const QString none;
    // An index out of range gives an empty string.
    return (index >= 0 && static_cast<std::size_t>(index) < N) ? names[static_cast<std::size_t>(index)] : none;
}

QString Format(QStringView format, const Parts& p, const TFormatSettings& s)
{
    if (!p.date.isValid())
        return {};
    Elements elements;
    // Milliseconds are ignored here, so a value at exactly midnight prints "c" as the date alone.
    const bool withTime = p.hour != 0 || p.minute != 0 || p.second != 0;
    Compile(format.isEmpty() ? QStringView(u"c") : format, s, withTime, 0, elements);
    // A single am/pm element anywhere in the format switches every hour element to the twelve-hour
    // clock.
    const bool twelveHour = HasAmPm(elements);
    const bool afternoon = p.hour >= 12;
    // Qt numbers Monday 1 to Sunday 7; taking it modulo 7 makes Sunday 0, matching the
    // Sunday-first name arrays.
    const int dayOfWeek = p.date.dayOfWeek() % 7; // Sunday 0

    QString out;
    for (const Element& e : elements) {
        switch (e.kind) {
        case Kind::Literal: out += e.text; break;
        case Kind::Day: out += Number(p.date.day(), e.count); break;
        case Kind::DayName: out += Name(e.count == 3 ? s.ShortDayNames : s.LongDayNames, dayOfWeek); break;
        case Kind::Month: out += Number(p.date.month(), e.count); break;
        case Kind::MonthName:
            out += Name(e.count == 3 ? s.ShortMonthNames : s.LongMonthNames, p.date.month() - 1);
            break;
        case Kind::Year:
            // yy takes the absolute year modulo 100 (2024 gives "24"); yyyy pads to four digits
            // (year 5 gives "0005").
            out += e.count == 2 ? Number(std::abs(p.date.year()) % 100, 2) : Number(p.date.year(), 4);
            break;
        case Kind::Hour: {
            int hour = p.hour;
            if (twelveHour) {
                // 0 becomes 12, 13 becomes 1, and 12 stays 12.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += Number(hour, e.count);
            break;
        }
        case Kind::Minute: out += Number(p.minute, e.count); break;
        case Kind::Second: out += Number(p.second, e.count); break;
        case Kind::MSec: out += Number(p.msec, e.count); break;
        case Kind::AmPm:
            if (e.style == AmPmStyle::TwoLetters)
                out += e.text.mid(afternoon ? 3 : 0, 2);
            else if (e.style == AmPmStyle::OneLetter)
                out += e.text.mid(afternoon ? 2 : 0, 1);
            else
                out += afternoon ? s.TimePMString : s.TimeAMString;
            break;
        case Kind::DateSep: out += s.DateSeparator; break;
        case Kind::TimeSep: out += s.TimeSeparator; break;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Reading

struct Scanned {
    std::optional<int> day, month, year, hour, minute, second, msec;
    int yearDigits = 0;
    std::optional<bool> afternoon;
    bool dayNameSeen = false;
};

class Scanner {
public:
    Scanner(QStringView text, const TFormatSettings& s) : text_(text), s_(s) {}

    // Walks the elements; when the text ends at an element's border, the rest
    // of the format is left out. False when the text does not fit.
    bool Scan(const Elements& elements, Scanned& got)
    {
        // Reading stops once the text runs out, which lets trailing parts be left out: with
        // "dd.mm.yyyy", the text "5.3" gives day 5 and month 3 with no year.
        for (const Element& e : elements) {
            if (AtEnd())
                break;
            if (!ScanElement(e, got))
                return false;
        }
        // Any text left over after all the elements makes the scan fail.
        SkipBlanks();
        return AtEnd();
    }

private:
    bool AtEnd() const { return pos_ >= text_.size(); }

    void SkipBlanks()
    {
        while (!AtEnd() && text_[pos_].isSpace())
            ++pos_;
    }

    bool Char(QChar expected)
    {
        if (AtEnd() || text_[pos_].toCaseFolded() != expected.toCaseFolded())
            return false;
        ++pos_;
        return true;
    }

    bool Literal(QStringView literal)
    {
        for (QChar c : literal) {
            // A blank in the literal matches any number of blanks in the text, including none.
            if (c.isSpace())
                SkipBlanks();
            else if (AtEnd())
                return true; // the text ends inside the literal: the rest is left out
            else if (!Char(c))
                return false;
        }
        return true;
    }

    std::optional<int> Digits(int maxDigits, int* digitsRead = nullptr)
    {
        int value = 0;
        int n = 0;
        // Reads at most maxDigits ASCII digits, and fewer are allowed. With a limit of 2, "123"
        // gives 12 and leaves "3" for the next element.
        while (n < maxDigits && !AtEnd() && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
            value = value * 10 + (text_[pos_].unicode() - u'0');
            ++pos_;
            ++n;
        }
        if (digitsRead)
            *digitsRead = n;
        return n == 0 ? std::nullopt : std::optional<int>(value);
    }

    // The longest of the names that the text starts with; its index or -1.
    template <std::size_t N>
    int LongestName(const std::array<QString, N>& a, const std::array<QString, N>& b)
    {
        int best = -1;
        qsizetype bestLength = 0;
        // Both name arrays are searched and the longest match wins; "Январь" beats its prefix
        // "янв" under the case-insensitive compare. On equal lengths the first match found is
        // kept, and an empty name never matches.
        for (const auto* names : {&a, &b})
            for (std::size_t k = 0; k < N; ++k) {
                const QString& name = (*names)[k];
                if (name.size() > bestLength && StartsWithNoCase(text_, pos_, name)) {
                    best = static_cast<int>(k);
                    bestLength = name.size();
                }
            }
        pos_ += bestLength;
        return best;
    }

    bool AmPm(const Element& e, Scanned& got)
    {
        QString am, pm;
        if (e.style == AmPmStyle::TwoLetters) {
            am = e.text.mid(0, 2);
            pm = e.text.mid(3, 2);
        } else if (e.style == AmPmStyle::OneLetter) {
            am = e.text.mid(0, 1);
            pm = e.text.mid(2, 1);
        } else {
            am = s_.TimeAMString;
            pm = s_.TimePMString;
        }
        // Morning is tried first. An empty word is skipped, so an empty settings string cannot
        // match every text.
        for (bool afternoon : {false, true}) {
            const QString& word = afternoon ? pm : am;
            if (!word.isEmpty() && StartsWithNoCase(text_, pos_, word)) {
                pos_ += word.size();
                got.afternoon = afternoon;
                return true;
            }
        }
        return false;
    }

    bool ScanElement(const Element& e, Scanned& got)
    {
        switch (e.kind) {
        case Kind::Literal: return Literal(e.text);
        case Kind::DateSep: return Char(s_.DateSeparator);
        case Kind::TimeSep: return Char(s_.TimeSeparator);
        case Kind::Day: return Assign(got.day, Digits(2));
        case Kind::Month: return Assign(got.month, Digits(2));
        case Kind::Year: return Assign(got.year, Digits(4, &got.yearDigits));
        case Kind::Hour: return Assign(got.hour, Digits(2));
        case Kind::Minute: return Assign(got.minute, Digits(2));
        case Kind::Second: return Assign(got.second, Digits(2));
        case Kind::MSec: return Assign(got.msec, Digits(3));
        case Kind::MonthName: {
            const int month = LongestName(s_.ShortMonthNames, s_.LongMonthNames);
            return Assign(got.month, month < 0 ? std::nullopt : std::optional<int>(month + 1));
        }
        case Kind::DayName:
            // The day name is only required to be present; it is never checked against the date.
            got.dayNameSeen = LongestName(s_.ShortDayNames, s_.LongDayNames) >= 0;
            return got.dayNameSeen;
        case Kind::AmPm: return AmPm(e, got);
        }
        return false;
    }

    static bool Assign(std::optional<int>& field, std::optional<int> value)
    {
        if (!value)
            return false;
        field = value;
        return true;
    }

    QStringView text_;
    const TFormatSettings& s_;
    qsizetype pos_ = 0;
};

int ExpandYear(const Scanned& got, const TFormatSettings& s)
{
    if (!got.year)
        return QDate::currentDate().year();
    int year = *got.year;
    // One or two digits go into the window. If the current year were 2030 with a window of 50, the
    // pivot would be 1980: "75" gives 1975, below the pivot, so it becomes 2075, while "85" stays
    // 1985. A window of 0 keeps the current century.
    if (got.yearDigits <= 2) {
        const int pivot = QDate::currentDate().year() - s.TwoDigitYearCenturyWindow;
        year += pivot / 100 * 100;
        if (s.TwoDigitYearCenturyWindow > 0 && year < pivot)
            year += 100;
    }
    return year;
}

std::optional<QDate> DateOf(const Scanned& got, const TFormatSettings& s)
{
    if (!got.day || !got.month)
        return std::nullopt;
    const QDate date(ExpandYear(got, s), *got.month, *got.day);
    // An impossible day such as 31.02 makes QDate invalid, and the read fails.
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

std::optional<QTime> TimeOf(const Scanned& got)
{
    // With no hour, the time is midnight, so a date-and-time text that carries only the date still
    // gives a result.
    if (!got.hour)
        return QTime(0, 0);
    int hour = *got.hour;
    if (got.afternoon) {
        if (hour > 12)
            return std::nullopt;
        // 12 am gives 0, 12 pm gives 12, 1 pm gives 13, and 0 pm gives 12.
        hour = hour % 12 + (*got.afternoon ? 12 : 0);
    }
    const QTime time(hour, got.minute.value_or(0), got.second.value_or(0), got.msec.value_or(0));
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

std::optional<Scanned> ScanWith(QStringView text, QStringView format, const TFormatSettings& s)
{
    // Blanks around the text are dropped, and a blank text fails at once.
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    Elements elements;
    Compile(format, s, true, 0, elements);
    Scanned got;
    if (!Scanner(trimmed, s).Scan(elements, got))
        return std::nullopt;
    return got;
}

template <typename T>
T OrThrow(std::optional<T> value, QStringView text, const char* what)
{
    // The text goes into the message as UTF-8.
    if (!value)
        throw EConvertError("'" + text.toString().toStdString() + "' is not a valid " + what);
    return *value;
}

} // namespace

// ---------------------------------------------------------------------------

TFormatSettings DefaultFormatSettings()
{
    TFormatSettings s;
    s.DateSeparator = u'.';
    s.TimeSeparator = u':';
    s.DecimalSeparator = u',';
    s.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    s.LongDateFormat = QStringLiteral("d mmmm yyyy 'г.'");
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    s.TimeAMString = QStringLiteral("AM");
    s.TimePMString = QStringLiteral("PM");
    s.ShortMonthNames = {QStringLiteral("янв"), QStringLiteral("фев"), QStringLiteral("мар"),
                         QStringLiteral("апр"), QStringLiteral("май"), QStringLiteral("июн"),
                         QStringLiteral("июл"), QStringLiteral("авг"), QStringLiteral("сен"),
                         QStringLiteral("окт"), QStringLiteral("ноя"), QStringLiteral("дек")};
    s.LongMonthNames = {QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
                        QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"),
                        QStringLiteral("Июль"), QStringLiteral("Август"), QStringLiteral("Сентябрь"),
                        QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")};
    s.ShortDayNames = {QStringLiteral("Вс"), QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"),
                       QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб")};
    s.LongDayNames = {QStringLiteral("воскресенье"), QStringLiteral("понедельник"), QStringLiteral("вторник"),
                      QStringLiteral("среда"), QStringLiteral("четверг"), QStringLiteral("пятница"),
                      QStringLiteral("суббота")};
    return s;
}

TFormatSettings FormatSettings()
{
    return *Current();
}

void SetFormatSettings(const TFormatSettings& settings)
{
    // The new settings are allocated before the lock is taken; the old ones are freed when their
    // last reader lets go.
    auto replacement = std::make_shared<const TFormatSettings>(settings);
    std::lock_guard lock(SettingsMutex());
    CurrentSettings() = std::move(replacement);
}

void SetRussianFormat()
{
    // Starts from the current settings, so only the listed fields change.
    TFormatSettings s = FormatSettings();
    s.LongMonthNames = MonthNames();
    s.ShortDayNames = DayNames();
    s.DateSeparator = u'.';
    s.ShortDateFormat = QStringLiteral("dd.mm.yy");
    s.TimeSeparator = u':';
    SetFormatSettings(s);
}

QString FormatDateTime(QStringView format, const QDateTime& value)
{
    return FormatDateTime(format, value, *Current());
}

QString FormatDateTime(QStringView format, const QDateTime& value, const TFormatSettings& settings)
{
    return Format(format, PartsOf(value), settings);
}

QString FormatDateTime(QStringView format, TDateTime value)
{
    return FormatDateTime(format, value, *Current());
}

QString FormatDateTime(QStringView format, TDateTime value, const TFormatSettings& settings)
{
    const auto split = SplitDayCount(value);
    // An out-of-range or non-finite value gives an empty string.
    return split ? Format(format, PartsOf(split->first, split->second), settings) : QString();
}

QString DateToStr(QDate date)
{
    return DateToStr(date, *Current());
}

QString TimeToStr(QTime time)
{
    return TimeToStr(time, *Current());
}

QString DateTimeToStr(const QDateTime& value)
{
    return DateTimeToStr(value, *Current());
}

QString DateToStr(QDate date, const TFormatSettings& settings)
{
    // The time parts stay zero, so any time letters in the short date format print as midnight.
    return Format(settings.ShortDateFormat, Parts{date}, settings);
}

QString TimeToStr(QTime time, const TFormatSettings& settings)
{
    // The zero date is used only because Format gives an empty string for an invalid date.
    return Format(settings.LongTimeFormat, PartsOf(ZeroDate(), time), settings);
}

QString DateTimeToStr(const QDateTime& value, const TFormatSettings& settings)
{
    return Format(u"c", PartsOf(value), settings);
}

std::optional<QDate> TryStrToDate(QStringView text)
{
    return TryStrToDate(text, *Current());
}

std::optional<QTime> TryStrToTime(QStringView text)
{
    return TryStrToTime(text, *Current());
}

std::optional<QDateTime> TryStrToDateTime(QStringView text)
{
    return TryStrToDateTime(text, *Current());
}

std::optional<QDate> TryStrToDate(QStringView text, const TFormatSettings& settings)
{
    const auto got = ScanWith(text, settings.ShortDateFormat, settings);
    return got ? DateOf(*got, settings) : std::nullopt;
}

std::optional<QTime> TryStrToTime(QStringView text, const TFormatSettings& settings)
{
    const auto got = ScanWith(text, settings.LongTimeFormat, settings);
    // A text that ends before any hour has been read is not accepted as a time.
    if (!got || !got->hour)
        return std::nullopt;
    return TimeOf(*got);
}

std::optional<QDateTime> TryStrToDateTime(QStringView text, const TFormatSettings& settings)
{
    // First tries the date, a blank and the time together, so a date alone gives midnight through
    // TimeOf. Only if that fails is the text read as a time alone, placed on the zero date.
    if (const auto got = ScanWith(text, settings.ShortDateFormat + u' ' + settings.LongTimeFormat, settings)) {
        const auto date = DateOf(*got, settings);
        const auto time = TimeOf(*got);
        if (date && time)
            return QDateTime(*date, *time);
    }
    if (const auto time = TryStrToTime(text, settings))
        return QDateTime(ZeroDate(), *time);
    return std::nullopt;
}

QDate StrToDate(QStringView text)
{
    return OrThrow(TryStrToDate(text), text, "date");
}

QTime StrToTime(QStringView text)
{
    return OrThrow(TryStrToTime(text), text, "time");
}

QDateTime StrToDateTime(QStringView text)
{
    return OrThrow(TryStrToDateTime(text), text, "date and time");
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    const auto split = SplitDayCount(value);
    return split ? QDateTime(split->first, split->second) : QDateTime();
}

TDateTime QDateTimeToDateTime(const QDateTime& value)
{
    const double days = static_cast<double>(ZeroDate().daysTo(value.date()));
    const double fraction = static_cast<double>(value.time().msecsSinceStartOfDay()) / kMSecsPerDay;
    // Before the zero date the fraction is subtracted, mirroring SplitDayCount: 29 December 1899,
    // 06:00 is day -1 with fraction 0.25, which gives -1.25.
    return days < 0 ? days - fraction : days + fraction;
}

} // namespace rudivi
