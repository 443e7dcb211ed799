/*
 * Tests the vocabulary helpers on three-part records (Russian, Velmor, aux): writing a record as
 * one line and reading it back, the trimming and line-break rules of the setters, the language
 * helpers, aux item counting, the Russian plural of the minutes word, card number padding, and the
 * fixed text tables with their index checks. Every record is built through Lang from UTF-8
 * literals.
 */
#include "runtime/vocabulary.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace rudivi {
namespace {

// Fields go in the order Russian, Velmor, aux, so a test can write non-ASCII text as plain UTF-8
// literals.
TLangString Lang(const char* russian, const char* velmor, const char* aux)
{
    return TLangString{QString::fromUtf8(russian), QString::fromUtf8(velmor), QString::fromUtf8(aux)};
}

// A TAB comes before Velmor only when Velmor is not empty, and a § comes before aux only when aux
// is not empty. An empty Russian part with a Velmor part still gives a leading TAB.
TEST(LangLine, WritesOnlyTheParts_ThatAreThere_AndReadsThemBack)
{
    struct Case {
        TLangString record;
        const char* line;
    } cases[] = {
        {Lang("Повестка", "", ""), "Повестка"},
        {Lang("Повестка", "Velmor", ""), "Повестка\tVelmor"},
        {Lang("Повестка", "", "a;b"), "Повестка§a;b"},
        {Lang("Повестка", "Velmor", "a;b"), "Повестка\tVelmor§a;b"},
        {Lang("", "Velmor", ""), "\tVelmor"},
    };
    // Each case is written, compared with its expected line, then read into a default record that
    // must equal the original.
    for (const auto& c : cases) {
        const QString line = LangStringToLine(c.record);
        EXPECT_EQ(line, QString::fromUtf8(c.line));
        TLangString back;
        LineToLangString(back, line);
        EXPECT_EQ(back, c.record) << c.line;
    }
}

// Only the first TAB splits Russian from Velmor, and only the first § starts aux. Later TABs stay
// inside Velmor ("ve \t more"), later § stay inside aux, and a TAB after the § belongs to aux.
TEST(LangLine, ReadingTrimsEachPart_AndSplitsAtTheFirstMarks)
{
    struct Case {
        const char* line;
        TLangString record;
    } cases[] = {
        {"  Только русский  ", Lang("Только русский", "", "")},
        {" ру \t ve \t more § x; y ", Lang("ру", "ve \t more", "x; y")},
        {"ру\tve§one§two", Lang("ру", "ve", "one§two")},
        {"ру§aux\tnot velmor", Lang("ру", "", "aux\tnot velmor")},
        {"", Lang("", "", "")},
    };
    for (const auto& c : cases) {
        // Every part starts as "old", so each case also proves that reading overwrites all three
        // parts, with empty text where the line has none.
        TLangString s = Lang("old", "old", "old");
        LineToLangString(s, QString::fromUtf8(c.line));
        EXPECT_EQ(s, c.record) << c.line;
    }
}

// A § inside the Velmor text is written as it is, so reading the line back treats it as the aux
// mark: "a§b" comes back as Velmor "a" and aux "b".
TEST(LangLine, ASectionMarkInTheVelmorText_EndsItOnReadingBack)
{
    TLangString back;
    LineToLangString(back, LangStringToLine(Lang("ру", "a§b", "")));
    EXPECT_EQ(back, Lang("ру", "a", "b"));
}

// Create trims TAB, blanks and CR LF from all three texts. DeleteFirstChar(true) shortens Velmor
// ("ve" to "e") and false shortens Russian ("ру" to "у"); aux is never touched. On an empty record
// it does nothing.
TEST(LangString, CreateTrimsEveryText_AndDeleteFirstCharPicksTheLanguage)
{
    TLangString s = TLangString::Create(u"\t ру ", u" ve\r\n", u" 1;2 ");
    EXPECT_EQ(s, Lang("ру", "ve", "1;2"));
    s.DeleteFirstChar(true);
    EXPECT_EQ(s, Lang("ру", "e", "1;2"));
    s.DeleteFirstChar(false);
    EXPECT_EQ(s, Lang("у", "e", "1;2"));
    TLangString empty;
    empty.DeleteFirstChar(false);
    empty.DeleteFirstChar(true);
    EXPECT_EQ(empty, TLangString{});
}

// The text is trimmed first. Each CR LF, lone CR, lone LF or U+2029 then counts as one break.
// Russian and Velmor drop the breaks; aux turns each one into ';', so "a\r\n\nb" has two breaks
// and gives "a;;b".
TEST(LangString, SettersTreatEveryLineBreakAlike)
{
    struct Case {
        const char16_t* text;
        const char16_t* joined;  // Russian and Velmor
        const char16_t* asItems; // aux
    } cases[] = {
        {u"a\r\nb", u"ab", u"a;b"},
        {u"a\nb", u"ab", u"a;b"},
        {u"a\rb", u"ab", u"a;b"},
        {u"a\u2029b", u"ab", u"a;b"},
        {u"a\r\n\nb", u"ab", u"a;;b"},
        {u"  a\nb\u2029\r\n ", u"ab", u"a;b"},
        {u"\u2029a b\u2029", u"a b", u"a b"},
        {u"", u"", u""},
    };
    for (const auto& c : cases) {
        TLangString s;
        SetRussian(s, c.text);
        SetVelmor(s, c.text);
        SetAux(s, c.text);
        // The source text goes into the failure message so that the failing case can be told
        // apart.
        EXPECT_EQ(s.sRussian, QString::fromUtf16(c.joined)) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(s.sVelmor, QString::fromUtf16(c.joined));
        EXPECT_EQ(s.sAux, QString::fromUtf16(c.asItems)) << QString::fromUtf16(c.text).toStdString();
    }
}

// GetLangText(true) picks Velmor. The max length is the longer of Russian and Velmor in characters
// ("русский" is 7). In the mask, bit 0 is a non-empty Russian part and bit 1 a non-empty Velmor
// part; aux never counts.
TEST(LangString, LanguageHelpers)
{
    const TLangString s = Lang("русский", "ve", "");
    EXPECT_EQ(GetLangText(s, false), QStringLiteral("русский"));
    EXPECT_EQ(GetLangText(s, true), QStringLiteral("ve"));
    EXPECT_EQ(GetLangMaxLength(s), 7);
    EXPECT_EQ(GetLangMaxLength(Lang("ab", "abcd", "")), 4);

    EXPECT_EQ(GetLangMask(Lang("", "", "x")), 0);
    EXPECT_EQ(GetLangMask(Lang("r", "", "")), 1);
    EXPECT_EQ(GetLangMask(Lang("", "v", "")), 2);
    EXPECT_EQ(GetLangMask(Lang("r", "v", "")), 3);
}

// The count is the number of ';' plus one, less one when the text ends with ';': ";;" gives 2+1-1
// = 2, and "a;;b;" gives 3+1-1 = 3. Empty aux gives 0.
TEST(LangString, AuxCount_ATrailingSemicolonStartsNoItem)
{
    struct Case {
        const char* aux;
        int count;
    } cases[] = {{"", 0}, {"a", 1}, {"a;b", 2}, {"a;", 1}, {";", 1}, {";;", 2}, {"a;;b;", 3}};
    for (const auto& c : cases)
        EXPECT_EQ(GetAuxCount(Lang("", "", c.aux)), c.count) << c.aux;
}

// In these cases 1 and 21 take "минута"; 2, 4 and 22 take "минуты"; 0, 5, 11, 14 and 111 take
// "минут". Velmor is always "минут" and aux is kept.
TEST(LangString, MinutesWordFollowsTheRussianPlural)
{
    struct Case {
        int n;
        const char* russian;
    } cases[] = {{1, "минута"},  {2, "минуты"}, {4, "минуты"},  {5, "минут"},  {0, "минут"},
                 {11, "минут"},  {14, "минут"}, {21, "минута"}, {22, "минуты"}, {111, "минут"}};
    for (const auto& c : cases) {
        TLangString s = Lang("old", "old", "aux");
        SetMinutesText(c.n, s);
        EXPECT_EQ(s.sRussian, QString::fromUtf8(c.russian)) << c.n;
        EXPECT_EQ(s.sVelmor, QStringLiteral("минут")) << c.n;
        EXPECT_EQ(s.sAux, QStringLiteral("aux"));
    }
}

// Non-negative numbers get leading zeros up to nine digits, and longer ones keep all their digits.
// PadCardText applies the same rule to text, and an empty text becomes "-1".
TEST(CardText, NineDigitsPaddedWithZeros_NoCardStaysMinusOne)
{
    EXPECT_EQ(CardToStr(123), QStringLiteral("000000123"));
    EXPECT_EQ(CardToStr(0), QStringLiteral("000000000"));
    EXPECT_EQ(CardToStr(-1), QStringLiteral("-1"));
    EXPECT_EQ(CardToStr(123456789), QStringLiteral("123456789"));
    EXPECT_EQ(CardToStr(1234567890), QStringLiteral("1234567890"));
    // A sign is never padded into the digits.
    EXPECT_EQ(CardToStr(-25), QStringLiteral("-25"));

    struct Case {
        const char* text;
        const char* padded;
    } cases[] = {{"", "-1"},         {"-1", "-1"},           {"7", "000000007"},
                 {"12345678", "012345678"}, {"123456789", "123456789"}, {"00000000012", "00000000012"}};
    for (const auto& c : cases)
        EXPECT_EQ(PadCardText(QString::fromUtf8(c.text)), QString::fromUtf8(c.padded)) << c.text;
}

// The tables are compared with literal texts. ModuleIndex inverts ModuleNames and is
// case-sensitive: "operator" and the empty text both give -1.
TEST(Vocabulary, TablesHoldTheTextsAsWritten)
{
    EXPECT_EQ(VoteTexts()[vtAbsent], QStringLiteral("отсутствует"));
    EXPECT_EQ(VoteTexts()[vtNone], QStringLiteral("не голосовал"));
    EXPECT_EQ(VoteTexts()[vtNeutral], QStringLiteral("ВОЗДЕРЖАЛСЯ"));

    const char* logins[] = {"Server", "Operator", "Chairman", "Boardex", "Mixer", "Call", "Report",
                            "Agenda", "Hall", "Member", "Guest", "Invite", "Editor", "Clone"};
    // 14 is the number of names in logins.
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(ModuleNames()[i], QString::fromUtf8(logins[i]));
        EXPECT_EQ(ModuleIndex(QString::fromUtf8(logins[i])), i);
    }
    EXPECT_EQ(ModuleIndex(u"operator"), -1);
    EXPECT_EQ(ModuleIndex(u""), -1);

    // ModeKinds starts at index 1, as the range test below shows.
    EXPECT_EQ(ModeKinds()[1].sRussian, QStringLiteral("Время для выступления"));
    EXPECT_EQ(ModeKinds()[4].sRussian, QStringLiteral("Не менее 2/3 по Конституции (поименно)"));
    EXPECT_EQ(ModeKinds()[11].sRussian, QStringLiteral("Большинство от избранных (поименно)"));

    EXPECT_EQ(EventNames()[0], QStringLiteral("Пункт повестки дня"));
    EXPECT_EQ(EventNames()[6], QStringLiteral("Голосование не менее 2/3 голосов от  числа избранных депутатов"));
    EXPECT_EQ(EventNames()[13],
              QStringLiteral("Тайное голосование не менее 2/3 голосов от  числа избранных депутатов"));
    // These two event indexes hold the same text.
    EXPECT_EQ(EventNames()[22], EventNames()[38]);
    EXPECT_EQ(EventNames()[29], QStringLiteral("Неизвестная карта"));

    EXPECT_EQ(BoardTexts()[2].sRussian, QStringLiteral("ВНИМАНИЕ!\n \nИДЕТ  РЕГИСТРАЦИЯ"));
    EXPECT_EQ(BoardTexts()[12].sRussian, QStringLiteral("ЗАПИСЬ\n \nДЛЯ  ВЫСТУПЛЕНИЯ\n "));
    // Board captions contain line feeds; this one is checked by its third line.
    EXPECT_EQ(BoardTexts()[7].sRussian.split(u'\n').at(2), QStringLiteral("ЧИСЛА ДЕПУТАТОВ, ПРИНЯВШИХ"));
    EXPECT_EQ(BoardTexts()[24].sRussian, QStringLiteral("пауза"));

    EXPECT_EQ(SecretPrefix().sRussian, QStringLiteral("ТАЙНОЕ "));
    EXPECT_EQ(DeputyWords()[1], QStringLiteral(" депутата"));
    EXPECT_EQ(MonthNames()[2], QStringLiteral("марта"));
    EXPECT_EQ(MonthNames()[11], QStringLiteral("декабря"));
    EXPECT_EQ(DayNames()[0], QStringLiteral("Вск"));
    EXPECT_EQ(DayNames()[6], QStringLiteral("Сбт"));
}

// Every bilingual table entry must carry non-empty Velmor text, and so must every Velmor month
// name.
TEST(Vocabulary, EveryBilingualEntryHasASecondText)
{
    for (const auto& kind : ModeKinds())
        EXPECT_FALSE(kind.sVelmor.isEmpty()) << kind.sRussian.toStdString();
    for (const auto& caption : BoardTexts())
        EXPECT_FALSE(caption.sVelmor.isEmpty()) << caption.sRussian.toStdString();
    EXPECT_FALSE(SecretPrefix().sVelmor.isEmpty());
    for (const auto& month : VelmorMonthNames())
        EXPECT_FALSE(month.isEmpty());
}

// InRange and operator[] agree: ModeKinds takes 1 to 11, EventNames ends at 38, BoardTexts ends at
// 24, and VoteTexts refuses negatives. A bad index throws std::out_of_range.
TEST(Vocabulary, AnIndexOutsideATableIsRefused)
{
    EXPECT_FALSE(ModeKinds().InRange(0));
    EXPECT_TRUE(ModeKinds().InRange(11));
    EXPECT_THROW(ModeKinds()[0], std::out_of_range);
    EXPECT_THROW(ModeKinds()[12], std::out_of_range);
    EXPECT_THROW(EventNames()[39], std::out_of_range);
    EXPECT_THROW(VoteTexts()[-1], std::out_of_range);
    EXPECT_THROW(BoardTexts()[25], std::out_of_range);
}

} // namespace
} // namespace rudivi
