/*
 * Tests date and time formatting and reading driven by TFormatSettings, which exist both as
 * process-wide current settings and as a value passed to each call. FormatDateTime expands format
 * letters, and DateToStr, TimeToStr and DateTimeToStr apply the short and long formats of the
 * settings. The Try readers return an empty optional for refused text, while the Str readers throw
 * EConvertError. Day counts held as doubles convert to and from QDateTime. Because the current
 * settings are global, tests reset them first instead of depending on test order.
 */
#include "runtime/datetime_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace rudivi {
namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Resetting to the defaults before SetRussianFormat keeps the result independent of what an
// earlier test left in the global settings. The returned copy is then passed to calls explicitly.
TFormatSettings Russian()
{
    SetFormatSettings(DefaultFormatSettings());
    SetRussianFormat();
    return FormatSettings();
}

// Its 42 milliseconds show as "42" under z and "042" under zzz. Its single-digit hour, minute and
// second show the difference between h and hh.
const QDateTime kMarch8(QDate(2026, 3, 8), QTime(9, 5, 7, 42)); // a Sunday

TEST(RussianFormat, GenitiveMonthsAndTheShortDate)
{
    SetFormatSettings(DefaultFormatSettings());
    SetRussianFormat();
    EXPECT_EQ(FormatDateTime(u"d mmmm yyyy", QDateTime(QDate(2026, 3, 8), QTime(0, 0))), U("8 марта 2026"));
    EXPECT_EQ(DateToStr(QDate(2026, 3, 8)), U("08.03.26"));
    EXPECT_EQ(FormatDateTime(u"d mmmm", QDateTime(QDate(2026, 3, 5), QTime(0, 0))), U("5 марта"));
    EXPECT_EQ(FormatDateTime(u"ddd", kMarch8), U("Вск"));
}

// SetRussianFormat is applied over custom settings to show it leaves the decimal separator, the
// long formats and the short month names as they were. It replaces the short date format and makes
// the long month names genitive.
TEST(RussianFormat, ChangesOnlyTheDateVocabulary)
{
    TFormatSettings before = DefaultFormatSettings();
    before.DecimalSeparator = u'#';
    before.LongDateFormat = QStringLiteral("yyyy");
    before.LongTimeFormat = QStringLiteral("h-n");
    SetFormatSettings(before);
    SetRussianFormat();
    const TFormatSettings after = FormatSettings();
    EXPECT_EQ(after.DecimalSeparator, QChar(u'#'));
    EXPECT_EQ(after.LongDateFormat, QStringLiteral("yyyy"));
    EXPECT_EQ(after.LongTimeFormat, QStringLiteral("h-n"));
    EXPECT_EQ(after.ShortMonthNames, before.ShortMonthNames);
    EXPECT_EQ(after.ShortDateFormat, QStringLiteral("dd.mm.yy"));
    EXPECT_EQ(after.LongMonthNames[0], U("января"));
}

TEST(DateTimeFormat, TheLettersOfTheFormat)
{
    const TFormatSettings s = Russian();
    const QDateTime afternoon(QDate(2026, 11, 21), QTime(15, 4, 0)); // a Saturday
    // The cases pin the letter rules. The letter before an "m" decides whether it is a minute or a
    // month. Quoted text is copied, and an unclosed quote runs to the end. "/" becomes the date
    // separator. "c" drops the time at midnight, and an empty format acts as "c".
    struct Case {
        const char* format;
        QDateTime value;
        const char* text;
    } cases[] = {
        {"dd.mm.yyyy hh:nn:ss", kMarch8, "08.03.2026 09:05:07"},
        {"hh:nn:ss, dd.mm.yy", kMarch8, "09:05:07, 08.03.26"},
        {"hh:nn, d mmmm yyyy г.", kMarch8, "09:05, 8 марта 2026 г."},
        {"d mmm yyyy, hh:nn:ss, ", kMarch8, "8 мар 2026, 09:05:07, "},
        {"hh:nn, d.mm.yy", kMarch8, "09:05, 8.03.26"},
        {"h:n:s.z", kMarch8, "9:5:7.42"},
        {"zzz", kMarch8, "042"},
        {"hh:mm", kMarch8, "09:05"},  // m after an hour is the minute
        {"mm", kMarch8, "03"},        // elsewhere the month
        {"h d m", kMarch8, "9 8 3"},  // the letter just before decides
        {"DD.MM.YYYY", kMarch8, "08.03.2026"},
        {"dddd, ddd", afternoon, "суббота, Сбт"},
        {"mmmm mmm m", afternoon, "ноября ноя 11"},
        {"\"yyyy\" yyyy 'd' d", kMarch8, "yyyy 2026 d 8"},
        {"'unclosed d", kMarch8, "unclosed d"},
        {"dd/mm/yy", kMarch8, "08.03.26"},
        {"h:nn am/pm", afternoon, "3:04 pm"},
        {"h:nn AM/PM", kMarch8, "9:05 AM"},
        {"h a/p", afternoon, "3 p"},
        {"hh ampm", QDateTime(QDate(2026, 1, 1), QTime(0, 30)), "12 AM"},
        {"ddddd", kMarch8, "08.03.26"},
        {"t|tt", kMarch8, "09:05|09:05:07"},
        {"c", kMarch8, "08.03.26 09:05:07"},
        {"c", QDateTime(QDate(2026, 3, 8), QTime(0, 0)), "08.03.26"},
        {"", kMarch8, "08.03.26 09:05:07"},
        {"yy", QDateTime(QDate(2005, 1, 1), QTime(0, 0)), "05"},
        {"x#", kMarch8, "x#"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(U(c.format), c.value, s), U(c.text)) << c.format;
}

// "/" and ":" are placeholders for DateSeparator and TimeSeparator, but a quoted "/" is copied as
// written.
TEST(DateTimeFormat, SeparatorPlaceholdersFollowTheSettings)
{
    TFormatSettings s = Russian();
    s.DateSeparator = u'-';
    s.TimeSeparator = u'.';
    EXPECT_EQ(FormatDateTime(u"dd/mm/yy hh:nn", kMarch8, s), U("08-03-26 09.05"));
    EXPECT_EQ(FormatDateTime(u"dd'/'mm", kMarch8, s), U("08/03"));
}

// The defaults are fixed values: four-digit years, a comma as decimal separator and nominative
// month names such as "Март".
TEST(DateTimeFormat, ExplicitDefaults_NotTheCLocale)
{
    const TFormatSettings s = DefaultFormatSettings();
    EXPECT_EQ(DateToStr(QDate(2026, 3, 8), s), U("08.03.2026"));
    EXPECT_EQ(TimeToStr(QTime(9, 5, 7), s), U("09:05:07"));
    EXPECT_EQ(FormatDateTime(u"d mmmm", kMarch8, s), U("8 Март"));
    EXPECT_EQ(s.DecimalSeparator, QChar(u','));
}

// A named format that reaches itself is cut off instead of being expanded again, so the expansion
// ends. Only its literal parts and plain letters come out.
TEST(DateTimeFormat, AFormatThatNamesItselfEnds)
{
    TFormatSettings s = Russian();
    s.ShortDateFormat = QStringLiteral("ddddd|d");
    EXPECT_EQ(FormatDateTime(u"ddddd", kMarch8, s), U("|8"));
    s.LongTimeFormat = QStringLiteral("c");
    EXPECT_EQ(FormatDateTime(u"tt", kMarch8, s), U(" "));
}

// Dates are read in the order of the short format. Day and month may lack leading zeros. The year
// may have two or four digits or be left out, in which case the current year is used. Blanks
// around the text are trimmed. Another separator, trailing text, an empty field or an impossible
// day is refused.
TEST(DateTimeRead, DatesByTheShortFormat)
{
    const TFormatSettings s = Russian();
    const int year = QDate::currentDate().year();
    struct Case {
        const char* text;
        QDate date; // invalid: the text is refused
    } cases[] = {
        {"08.03.26", QDate(2026, 3, 8)},
        {"8.3.26", QDate(2026, 3, 8)},
        {" 08.03.2026 ", QDate(2026, 3, 8)},
        {"29.02.2024", QDate(2024, 2, 29)},
        {"08.03", QDate(year, 3, 8)},
        {"29.02.2025", QDate()},
        {"32.01.26", QDate()},
        {"08-03-26", QDate()},
        {"08.03.26x", QDate()},
        {"08..26", QDate()},
        {"abc", QDate()},
        {"", QDate()},
        {"   ", QDate()},
    };
    for (const auto& c : cases) {
        const auto got = TryStrToDate(U(c.text), s);
        if (c.date.isValid()) {
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(*got, c.date) << c.text;
        } else {
            EXPECT_FALSE(got) << c.text;
        }
    }
}

// Two-digit years land within 49 years either side of the current year. For example, in 2026
// "01.01.77" reads as 1977 (offset -49) and "01.01.75" as 2075 (offset 49).
TEST(DateTimeRead, TwoDigitYearsFallIntoTheCenturyWindow)
{
    const TFormatSettings s = Russian();
    const int year = QDate::currentDate().year();
    for (int offset : {-49, -40, 0, 10, 49}) {
        const int expected = year + offset;
        const QString text = QStringLiteral("01.01.%1").arg(expected % 100, 2, 10, QChar(u'0'));
        const auto got = TryStrToDate(text, s);
        ASSERT_TRUE(got) << text.toStdString();
        EXPECT_EQ(got->year(), expected) << text.toStdString();
    }
}

// Times follow the long format, with seconds optional. Hours stop at 23 and minutes at 59, and any
// separator other than the time separator is refused.
TEST(DateTimeRead, TimesByTheLongFormat)
{
    const TFormatSettings s = Russian();
    struct Case {
        const char* text;
        QTime time;
    } cases[] = {
        {"12:30:45", QTime(12, 30, 45)}, {"7:05:00", QTime(7, 5)}, {"12:30", QTime(12, 30)},
        {"23:59:59", QTime(23, 59, 59)}, {"24:00:00", QTime()},    {"12:60", QTime()},
        {"12.30", QTime()},              {"", QTime()},            {"noon", QTime()},
    };
    for (const auto& c : cases) {
        const auto got = TryStrToTime(U(c.text), s);
        if (c.time.isValid()) {
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(*got, c.time) << c.text;
        } else {
            EXPECT_FALSE(got) << c.text;
        }
    }
}

TEST(DateTimeRead, DateAndTimeJoinedByABlank_EitherMayBeMissing)
{
    const TFormatSettings s = Russian();
    EXPECT_EQ(TryStrToDateTime(u"08.03.26 12:30:45", s), QDateTime(QDate(2026, 3, 8), QTime(12, 30, 45)));
    EXPECT_EQ(TryStrToDateTime(u"08.03.26", s), QDateTime(QDate(2026, 3, 8), QTime(0, 0)));
    // A time alone gets day zero of the day count as its date.
    EXPECT_EQ(TryStrToDateTime(u"12:30:45", s), QDateTime(QDate(1899, 12, 30), QTime(12, 30, 45)));
    EXPECT_FALSE(TryStrToDateTime(u"08.03.26 25:00:00", s));
    EXPECT_FALSE(TryStrToDateTime(u"08.03.26 and more", s));
}

// Each writer's output must read back through the matching reader to the same value, which keeps
// formats and readers in step.
TEST(DateTimeRead, WhatIsWrittenReadsBack)
{
    const TFormatSettings s = Russian();
    for (const QDateTime& value : {QDateTime(QDate(2026, 3, 8), QTime(9, 5, 7)),
                                   QDateTime(QDate(2001, 12, 31), QTime(23, 59, 59)),
                                   QDateTime(QDate(2030, 1, 1), QTime(0, 0, 1))}) {
        EXPECT_EQ(TryStrToDateTime(DateTimeToStr(value, s), s), value);
        EXPECT_EQ(TryStrToDate(DateToStr(value.date(), s), s), value.date());
        EXPECT_EQ(TryStrToTime(TimeToStr(value.time(), s), s), value.time());
    }
}

// With names in the format, the reader accepts long or short month names in any letter case and
// refuses unknown ones. It maps 12 am to midnight and 12 pm to noon, and refuses hours above 12.
TEST(DateTimeRead, NamesAndTwelveHourClocks)
{
    TFormatSettings s = Russian();
    s.ShortDateFormat = QStringLiteral("d mmmm yyyy");
    s.LongTimeFormat = QStringLiteral("h:nn am/pm");
    EXPECT_EQ(TryStrToDate(U("8 марта 2026"), s), QDate(2026, 3, 8));
    EXPECT_EQ(TryStrToDate(U("8 МАР 2026"), s), QDate(2026, 3, 8));
    EXPECT_FALSE(TryStrToDate(U("8 мартобря 2026"), s));
    EXPECT_EQ(TryStrToTime(u"3:04 pm", s), QTime(15, 4));
    EXPECT_EQ(TryStrToTime(u"12:00 am", s), QTime(0, 0));
    EXPECT_EQ(TryStrToTime(u"12:00 PM", s), QTime(12, 0));
    EXPECT_FALSE(TryStrToTime(u"13:00 pm", s));
}

TEST(DateTimeRead, TheThrowingFormsNameTheText)
{
    Russian();
    EXPECT_EQ(StrToDate(u"08.03.26"), QDate(2026, 3, 8));
    try {
        StrToDate(u"31.02.26");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'31.02.26' is not a valid date");
    }
    EXPECT_THROW(StrToTime(u"x"), EConvertError);
    EXPECT_THROW(StrToDateTime(u""), EConvertError);
}

// Day counts are days since 30 December 1899, with the fraction as the time of day counted forward
// from midnight even on negative days. So 46089.5 is noon on 8 March 2026, and -1.25 is 06:00 on
// 29 December 1899. NaN or an oversized count gives an invalid QDateTime, which formats as empty
// text.
TEST(DayCount, ConvertsBothWays)
{
    EXPECT_EQ(DateTimeToQDateTime(0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_EQ(DateTimeToQDateTime(46089.5), QDateTime(QDate(2026, 3, 8), QTime(12, 0)));
    EXPECT_EQ(DateTimeToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_EQ(DateTimeToQDateTime(1.0 - 1e-12), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(QDateTime(QDate(2026, 3, 8), QTime(18, 0))), 46089.75);
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    EXPECT_FALSE(DateTimeToQDateTime(std::numeric_limits<double>::quiet_NaN()).isValid());
    EXPECT_FALSE(DateTimeToQDateTime(1e300).isValid());
    EXPECT_EQ(FormatDateTime(u"dd.mm.yyyy hh:nn", 46089.75, Russian()), U("08.03.2026 18:00"));
    EXPECT_EQ(FormatDateTime(u"dd.mm.yyyy", std::nan(""), Russian()), U(""));
}

} // namespace
} // namespace rudivi
