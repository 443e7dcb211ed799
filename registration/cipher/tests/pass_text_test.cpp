/*
 * Tests the pass-text checks, each of which returns an empty string for accepted text.
 * PassTextProblem wants seven fields led by two real dd.MM.yyyy dates. DecipheredTextProblem
 * accepts any structure and refuses only text that cannot be a deciphered pass: broken UTF-8,
 * control characters, double quotes, and empty or blank-only text. PassDate accepts only the
 * dd.MM.yyyy form.
 */
#include "registration/cipher/pass_text.h"

#include <gtest/gtest.h>

namespace rudivi::registration {
namespace {

TEST(PassTextProblem, SevenFieldsWithTwoValidDatesAndNothingAWrongKeyMakes)
{
    struct TCase {
        const char* what;
        QString plain;
        bool pass;
    };
    // Tab, newline, ":" and ";" all separate fields, and trailing blanks or CR LF are allowed.
    // 29.02.2026 is refused because 2026 is not a leap year. One-digit days and months are
    // refused. A replacement character stands for broken UTF-8.
    const TCase cases[] = {
        {"a pass", "01.02.2026;28.02.2027;Иванова;Мария;Петровна;Минздрав;паспорт 4510 123456", true},
        {"a separator after the seventh field", "01.02.2026;28.02.2027;Иванова;Мария;Петровна;Минздрав;паспорт;", true},
        {"every separator", "01.02.2026\t28.02.2027\nИванова:Мария;Петровна\tМинздрав\nпаспорт", true},
        {"no patronymic", "01.02.2026;28.02.2027;Smith;John;;Посольство;passport", true},
        {"blanks and a line end at the end", "01.02.2026;28.02.2027;И;М;П;О;Д  \r\n", true},
        {"six fields", "01.02.2026;28.02.2027;Иванова;Мария;Петровна;Минздрав", false},
        {"dates without a year", "01.02;28.02;Иванова;Мария;Петровна;Минздрав;паспорт", false},
        {"a day that does not exist", "29.02.2026;28.02.2027;Иванова;Мария;Петровна;Минздрав;паспорт", false},
        {"one-digit days", "1.2.2026;28.02.2027;Иванова;Мария;Петровна;Минздрав;паспорт", false},
        {"broken UTF-8", QString("01.02.2026;28.02.2027;И;М;П;О;") + QChar(QChar::ReplacementCharacter), false},
        {"a control character", QString("01.02.2026;28.02.2027;И;М;П;О;Д") + QChar(1) + "x", false},
        {"a double quote", "01.02.2026;28.02.2027;И;\"М;П\";О;Д;Е", false},
        {"empty", "", false},
    };
    // PassTextProblem is called a second time only to put its message into the failure output.
    for (const TCase& c : cases)
        EXPECT_EQ(PassTextProblem(c.plain).isEmpty(), c.pass) << c.what << ": " << PassTextProblem(c.plain).toStdString();
}

TEST(DecipheredTextProblem, AnyTextButWhatAWrongKeyMakes)
{
    struct TCase {
        const char* what;
        QString plain;
        bool deciphered;
    };
    // Unlike the pass check, six fields, a single field and dates without a year are all accepted
    // here. Only text a wrong key could produce is refused.
    const TCase cases[] = {
        {"a pass", "01.02.2026;28.02.2027;Иванова;Мария;Петровна;Минздрав;паспорт 4510 123456", true},
        {"six fields", "01.02.2026;28.02.2027;Иванова;Мария;Петровна;Минздрав", true},
        {"one field", "Иванова", true},
        {"dates without a year", "01.02;28.02;Иванова;Мария;Петровна;Минздрав;паспорт", true},
        {"broken UTF-8", QString("01.02.2026;28.02.2027;И;") + QChar(QChar::ReplacementCharacter), false},
        {"a control character", QString("01.02.2026;И") + QChar(1) + "x", false},
        {"a double quote", "01.02.2026;\"М;П\"", false},
        {"empty", "", false},
        {"blanks and a line end only", " \r\n", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(DecipheredTextProblem(c.plain).isEmpty(), c.deciphered)
            << c.what << ": " << DecipheredTextProblem(c.plain).toStdString();
}

TEST(PassDate, OnlyTheDesksFormat)
{
    // Only dd.MM.yyyy gives a valid date. ISO order, a two-digit year and an empty string all give
    // an invalid QDate.
    EXPECT_EQ(PassDate("28.02.2027"), QDate(2027, 2, 28));
    EXPECT_FALSE(PassDate("2027-02-28").isValid());
    EXPECT_FALSE(PassDate("28.02.27").isValid());
    EXPECT_FALSE(PassDate("").isValid());
}

} // namespace
} // namespace rudivi::registration
