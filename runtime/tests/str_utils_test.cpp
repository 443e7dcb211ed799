/*
 * Checks the string helpers from runtime/str_utils.h against fixed inputs: trimming, one-based
 * positions and slices, integer parsing in decimal and hexadecimal, and cutting a leading item
 * number. Each test compares results with EXPECT_EQ, and the table-driven tests print the input on
 * failure so the failing case can be found.
 */
#include "runtime/str_utils.h"

#include <gtest/gtest.h>

using namespace rudivi;

TEST(StrUtils, TrimDropsEveryControlCharacterAndBlankAtTheEnds)
{
    // The literal is split in two so that \x01 is not read together with the following "a" as one
    // longer hex escape. Every character at or below U+0020 at either end is removed, while inner
    // blanks stay.
    EXPECT_EQ(Trim(u" \t\x01" "a b\r\n\x1f "_qs), u"a b"_qs);
    EXPECT_EQ(Trim(u"\u00A0a\u00A0"_qs), u"\u00A0a\u00A0"_qs); // above U+0020: kept
    EXPECT_EQ(Trim(u"   "_qs), QString());
    EXPECT_EQ(TrimLeft(u"  a  "_qs), u"a  "_qs);
    EXPECT_EQ(TrimRight(u"  a  "_qs), u"  a"_qs);
}

TEST(StrUtils, OneBasedPositions)
{
    // Pos returns the 1-based index of the first match, so "=" in "a=b=c" is at 2. No match and an
    // empty needle both give 0.
    EXPECT_EQ(Pos(u"="_qs, u"a=b=c"_qs), 2);
    EXPECT_EQ(Pos(u"x"_qs, u"abc"_qs), 0);
    EXPECT_EQ(Pos(u""_qs, u"abc"_qs), 0);
    // Copy takes a 1-based start and a count, so start 2 and count 3 of "abcdef" give "bcd". A
    // start of 0 acts as 1 and a count past the end is clipped. A start past the end or a negative
    // count yields an empty string.
    EXPECT_EQ(Copy(u"abcdef"_qs, 2, 3), u"bcd"_qs);
    EXPECT_EQ(Copy(u"abcdef"_qs, 0, 2), u"ab"_qs);
    EXPECT_EQ(Copy(u"abcdef"_qs, 5, 100), u"ef"_qs);
    EXPECT_EQ(Copy(u"abcdef"_qs, 7, 1), QString());
    EXPECT_EQ(Copy(u"abcdef"_qs, 2, -1), QString());
    QString s = u"abcdef"_qs;
    // Delete edits in place with the same 1-based rules: removing 2 characters from position 2
    // turns "abcdef" into "adef". A count that runs past the end removes just the tail.
    Delete(s, 2, 2);
    EXPECT_EQ(s, u"adef"_qs);
    Delete(s, 3, 100);
    EXPECT_EQ(s, u"ad"_qs);
    // Position 0, a position past the end ("ad" has length 2, so 3) and a zero count all leave the
    // string untouched.
    Delete(s, 0, 1);
    Delete(s, 3, 1);
    Delete(s, 1, 0);
    EXPECT_EQ(s, u"ad"_qs);
}

TEST(StrUtils, IntegerConversion)
{
    struct Case {
        QString text;
        bool ok;
        int value;
    };
    // Leading blanks are accepted and trailing ones rejected, and the exact int limits parse.
    // Hexadecimal takes a $, 0x or x prefix; up to 32 bits wraps into the signed range, so
    // $FFFFFFFF gives -1, while 33 bits fail. The lowest int is written as -2147483647 - 1 because
    // the literal 2147483648 does not fit an int.
    const Case cases[] = {
        {u"0"_qs, true, 0},
        {u"-17"_qs, true, -17},
        {u"+5"_qs, true, 5},
        {u"  42"_qs, true, 42},
        {u"42 "_qs, false, 0},
        {u"2147483647"_qs, true, 2147483647},
        {u"-2147483648"_qs, true, -2147483647 - 1},
        {u"2147483648"_qs, false, 0},
        {u"$FF"_qs, true, 255},
        {u"$ff"_qs, true, 255},
        {u"0x1A"_qs, true, 26},
        {u"x10"_qs, true, 16},
        {u"$FFFFFFFF"_qs, true, -1},
        {u"$100000000"_qs, false, 0},
        {u"-$10"_qs, true, -16},
        {u"$"_qs, false, 0},
        {u""_qs, false, 0},
        {u"-"_qs, false, 0},
        {u"1.5"_qs, false, 0},
        {u"abc"_qs, false, 0},
        {u"\u0661"_qs, false, 0}, // a digit of another script
    };
    for (const Case& c : cases) {
        // v is seeded with a value no case expects, so a success that forgets to store its result
        // fails the check.
        int v = 12345;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text.toStdString();
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text.toStdString();
        }
    }
    // StrToIntDef returns the fallback only when parsing fails.
    EXPECT_EQ(StrToIntDef(u"zz"_qs, 7), 7);
    EXPECT_EQ(StrToIntDef(u"8"_qs, 7), 8);
}

// A leading run of digits and dots is cut only when a blank or the end follows it, and then one
// blank goes with it. A number glued to a letter, hyphen or word stays. Of two leading blanks only
// one is removed.
TEST(StrUtils, ItemNumberIsCutOnlyBeforeABlankOrTheEnd)
{
    const struct {
        const char16_t* text;
        const char16_t* shown;
    } cases[] = {
        {u"5.1. О бюджете области", u"О бюджете области"},
        {u" О бюджете", u"О бюджете"},
        {u"2024 год итогов", u"год итогов"},
        {u"12", u""},
        {u"1.2.", u""},
        {u"3D-печать в школах", u"3D-печать в школах"},
        {u"1990-е годы", u"1990-е годы"},
        {u"5.1.Закон", u"5.1.Закон"},
        {u"Закон 5", u"Закон 5"},
        {u"", u""},
        {u"  два пробела", u" два пробела"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutItemNumber(QString::fromUtf16(c.text)), QString::fromUtf16(c.shown))
            << QString::fromUtf16(c.text).toStdString();
}
