/*
 * Tests the single-byte code page conversions. FromCp1251 turns each byte into one character, and
 * ToCp1251 turns text back into bytes. FitsCp1251 tells whether text holds only characters the
 * page has. The checks cover the whole byte range as a one-to-one mapping, a table of known pairs,
 * and the rule that anything else becomes one question mark per character, with a surrogate pair
 * counting as one.
 */
#include "runtime/cp1251.h"

#include <gtest/gtest.h>

#include <set>

using rudivi::FitsCp1251;
using rudivi::FromCp1251;
using rudivi::ToCp1251;

// A set holding fewer than 256 entries would mean two bytes decode to the same character, so the
// size check proves the decoding is one-to-one before the reverse conversion is compared.
TEST(Cp1251, EveryByteRoundTripsToADistinctCharacter)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = FromCp1251(all);
    ASSERT_EQ(text.size(), 256);
    std::set<char16_t> seen;
    for (const QChar c : text)
        seen.insert(c.unicode());
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_EQ(ToCp1251(text), all);
    EXPECT_TRUE(FitsCp1251(text));
}

TEST(Cp1251, KnownCharacters)
{
    struct Case {
        unsigned char byte;
        char16_t ch;
    };
    const Case cases[] = {
        {0x41, u'A'},      {0xC0, u'А'},      {0xDF, u'Я'},      {0xE0, u'а'},
        {0xFF, u'я'},      {0xA8, u'Ё'},      {0xB8, u'ё'},      {0xB9, u'№'},
        {0x88, u'€'},      {0x96, u'–'},      {0x97, u'—'},      {0xAB, u'«'},
        {0xBB, u'»'},      {0xA7, u'§'},      {0xA0, u'\u00A0'}, {0xB2, u'І'},
        {0xA5, u'Ґ'},      {0x98, rudivi::kCp1251Undefined98},
    };
    for (const Case& c : cases) {
        const char byte = static_cast<char>(c.byte);
        EXPECT_EQ(FromCp1251(QByteArrayView(&byte, 1)), QString(QChar(c.ch))) << int(c.byte);
        EXPECT_EQ(ToCp1251(QString(QChar(c.ch))), QByteArray(1, byte)) << int(c.byte);
    }
    EXPECT_EQ(ToCp1251(u"Места"_qs), QByteArray("\xCC\xE5\xF1\xF2\xE0"));
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach)
{
    EXPECT_EQ(ToCp1251(u"aΩb"_qs), QByteArray("a?b"));
    EXPECT_EQ(ToCp1251(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y")); // a surrogate pair
    EXPECT_FALSE(FitsCp1251(u"Ω"_qs));
    // A lone high surrogate is not a character of the page, so it is refused and written as a
    // single question mark.
    EXPECT_FALSE(FitsCp1251(QString(QChar(0xD800)))); // a lone surrogate
    EXPECT_EQ(ToCp1251(QString(QChar(0xD800))), QByteArray("?"));
    EXPECT_TRUE(FitsCp1251(u"Зал"_qs));
}
