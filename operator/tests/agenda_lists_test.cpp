/*
 * Tests TAgendaLists, which keeps several named lists filled one item per text line. The lists
 * remember the last chosen item, so each test chains calls in order and checks what each choice
 * sends and moves. The chosen item moves to the past list only when a later choice follows it, and
 * only if the stored past lines are known. Free functions for colour, drawn text and hints are
 * checked on fixed lines.
 */
#include "operator/agenda_lists.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace operator_desk;

namespace {

// An item line holds the Russian text, a tab, the velmor text, then "§" and speakers separated by
// ";", as the speaker check below splits them.
const QString kItem1 = QStringLiteral("1. О бюджете\t1. Budget§Иванов И.И.;Петров П.П.");
const QString kItem2 = QStringLiteral("2. О дорогах\t2. Roads");
// Has no tab and starts with digits that belong to a word, so it checks that number stripping
// keeps them and gives the colour of a line without velmor text.
const QString kItem3 = QStringLiteral("3D-печать в школах");

TAgendaLists WithMain()
{
    TAgendaLists lists;
    // Lines end in CRLF, including the last; the expected three lines show that the final break
    // adds no empty item.
    lists.Load(TListId::Main, TLoadReply::Ok(kItem1 + "\r\n" + kItem2 + "\r\n" + kItem3 + "\r\n"));
    return lists;
}

} // namespace

TEST(OperatorLists, TextFillsOneItemALineAndOnlyNoEmptiesIt)
{
    TAgendaLists lists = WithMain();
    EXPECT_EQ(lists.Lines(TListId::Main), QStringList({kItem1, kItem2, kItem3}));
    // None leaves the list and returns false, while No returns true and empties it.
    EXPECT_FALSE(lists.Load(TListId::Main, TLoadReply::None())) << "no reply keeps the list";
    EXPECT_EQ(lists.Lines(TListId::Main).size(), 3);
    EXPECT_TRUE(lists.Load(TListId::Main, TLoadReply::No()));
    EXPECT_TRUE(lists.Lines(TListId::Main).isEmpty());
}

TEST(OperatorLists, ChoosingAnItemSendsItWithoutItsNumber)
{
    TAgendaLists lists = WithMain();
    // The third argument is the stored past list. Nothing is moved on a first choice, so the empty
    // list is never used here.
    const auto choice = lists.ChooseItem(TListId::Main, 0, QStringList());
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->chapter.russian, QStringLiteral("О бюджете"));
    EXPECT_EQ(choice->chapter.velmor, QStringLiteral("Budget"));
    EXPECT_TRUE(choice->chapter.changed);
    // label3 keeps the leading "1. " that chapter.russian drops.
    EXPECT_EQ(choice->label3, QStringLiteral("1. О бюджете"));
    EXPECT_FALSE(choice->pastText) << "the first item moves nothing";
    EXPECT_EQ(lists.SpeakersOfItem(), QStringList({QStringLiteral("Иванов И.И."), QStringLiteral("Петров П.П.")}));

    const auto third = lists.ChooseItem(TListId::Main, 2, QStringList());
    ASSERT_TRUE(third);
    EXPECT_EQ(third->chapter.russian, kItem3) << "digits that belong to a word stay";
}

TEST(OperatorLists, SameItemTwiceIsSentUnchangedAndMovesNothing)
{
    TAgendaLists lists = WithMain();
    lists.ChooseItem(TListId::Main, 0, QStringList());
    const auto again = lists.ChooseItem(TListId::Main, 0, QStringList());
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->chapter.changed);
    EXPECT_FALSE(again->pastText);
    EXPECT_EQ(lists.Lines(TListId::Main).size(), 3);
}

TEST(OperatorLists, ATemplateAfterAnItemMovesTheItemButNeverItself)
{
    TAgendaLists lists = WithMain();
    lists.LoadTemplates(TLoadReply::Ok(QStringLiteral("Перерыв\r\n")));
    // LoadTemplates puts a "%" line ahead of the loaded templates, so index 1 is the first
    // template.
    EXPECT_EQ(lists.Lines(TListId::Pattern), QStringList({QStringLiteral("%"), QStringLiteral("Перерыв")}));
    lists.ChooseItem(TListId::Main, 1, QStringList());
    // Choosing a template after kItem2 moves kItem2: pastText is the past list text "kItem2\r\n",
    // and Main loses the line.
    const auto pause = lists.ChooseItem(TListId::Pattern, 1, QStringList());
    ASSERT_TRUE(pause);
    ASSERT_TRUE(pause->pastText);
    EXPECT_EQ(*pause->pastText, kItem2 + "\r\n");
    EXPECT_EQ(lists.Lines(TListId::Main), QStringList({kItem1, kItem3}));
    // The previous choice was a template, so this choice moves nothing.
    const auto next = lists.ChooseItem(TListId::Main, 0);
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->pastText) << "a template is never moved to the past list";
    EXPECT_EQ(lists.Lines(TListId::Past), QStringList({kItem2}));
}

TEST(OperatorLists, TheFirstMoveKeepsTheStoredPastListAhead)
{
    TAgendaLists lists = WithMain();
    lists.ChooseItem(TListId::Main, 0);
    // No past list has been loaded, so the next move needs the stored past lines passed in.
    EXPECT_TRUE(lists.PastNeedsStoredCopy());
    const QStringList stored{QStringLiteral("Прошлый вопрос"), kItem1.toUpper()};
    const auto choice = lists.ChooseItem(TListId::Main, 1, stored);
    ASSERT_TRUE(choice && choice->pastText);
    // Worked: the two stored lines come first, and the moved kItem1 is appended after them. The
    // uppercase copy of kItem1 in the stored lines is kept rather than merged.
    EXPECT_EQ(*choice->pastText, QStringLiteral("Прошлый вопрос\r\n") + kItem1.toUpper() + "\r\n" + kItem1 + "\r\n")
        << "stored lines first; the moved item is appended";
    EXPECT_FALSE(lists.PastNeedsStoredCopy());
}

TEST(OperatorLists, WithoutTheStoredPastListTheItemStaysAndNothingIsSaved)
{
    TAgendaLists lists = WithMain();
    lists.ChooseItem(TListId::Main, 0);
    // nullopt stands for stored past lines that could not be had. The move is skipped and nothing
    // is saved, but the chapter is still sent as changed.
    const auto choice = lists.ChooseItem(TListId::Main, 1, std::nullopt);
    ASSERT_TRUE(choice);
    EXPECT_FALSE(choice->pastText);
    EXPECT_EQ(lists.Lines(TListId::Main).size(), 3) << "the line stays on screen";
    EXPECT_TRUE(choice->chapter.changed);
}

TEST(OperatorLists, PastLinesAreDroppedOnLoadIgnoringCase)
{
    TAgendaLists lists;
    // Lines loaded into the past list filter later loads of Main, ignoring case, so the lowercased
    // kItem2 removes kItem2.
    EXPECT_TRUE(lists.LoadPast(TLoadReply::Ok(kItem2.toLower() + "\r\n")));
    lists.Load(TListId::Main, TLoadReply::Ok(kItem1 + "\r\n" + kItem2 + "\r\n"));
    EXPECT_EQ(lists.Lines(TListId::Main), QStringList({kItem1}));
}

TEST(OperatorLists, SpeakersSearchAndChoice)
{
    TAgendaLists lists;
    lists.Load(TListId::Speech, TLoadReply::Ok(QStringLiteral("Иванов И.И.\tIvanov\r\nИгнатов\r\n  Петров\tPetrov \r\n")));
    // The lowercase "и" finds "Иванов" at 0 and "Игнатов" at 1. FindNext searches after the given
    // index, and -1 means no further match.
    EXPECT_EQ(lists.FindFirst(TListId::Speech, QStringLiteral("и")), 0);
    EXPECT_EQ(lists.FindNext(TListId::Speech, QStringLiteral("и"), 0), 1);
    EXPECT_EQ(lists.FindNext(TListId::Speech, QStringLiteral("и"), 1), -1);
    EXPECT_EQ(lists.FindFirst(TListId::Speech, QStringLiteral("Я")), -1);
    // The spaces around "Петров" and "Petrov " are trimmed off; index 3 is past the end and gives
    // no speaker.
    const auto speaker = lists.ChooseSpeaker(TListId::Speech, 2);
    ASSERT_TRUE(speaker);
    EXPECT_EQ(speaker->sRussian, QStringLiteral("Петров"));
    EXPECT_EQ(speaker->sVelmor, QStringLiteral("Petrov"));
    EXPECT_EQ(SpeakerCaption(*speaker), QStringLiteral("Выступает Петров"));
    EXPECT_FALSE(lists.ChooseSpeaker(TListId::Speech, 3));
}

TEST(OperatorLists, ColoursTextsAndTheTemplateStamp)
{
    // The second argument true gives 0xA0FFA0 whatever the text; with false, a line with a tab
    // gives 0xF0F0F0 and one without gives 0xF0F0FF.
    EXPECT_EQ(ItemBaseColour(kItem2, true), 0xA0FFA0u);
    EXPECT_EQ(ItemBaseColour(kItem2, false), 0xF0F0F0u);
    EXPECT_EQ(ItemBaseColour(kItem3, false), 0xF0F0FFu) << "no Velmor text: light red";
    // DrawnText shows only the part before the tab, with a leading tab when its flag is true;
    // ItemHint joins both parts with a blank line.
    EXPECT_EQ(DrawnText(kItem1, true), QStringLiteral("\t1. О бюджете"));
    EXPECT_EQ(DrawnText(kItem1, false), QStringLiteral("1. О бюджете"));
    EXPECT_EQ(ItemHint(kItem2), QStringLiteral("2. О дорогах\n\n2. Roads"));

    TAgendaLists lists;
    lists.LoadTemplates(TLoadReply::No());
    lists.StampTemplates(QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7)));
    EXPECT_EQ(lists.Lines(TListId::Pattern).value(0), QStringLiteral("@09:05:07 16.12.2026"));
}
