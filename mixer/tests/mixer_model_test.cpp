// The Mixer's model: the central unit's messages, the lists, the queue, the
// cards and colours, and the schemas, against a small hall.
#include "mixer/mixer_model.h"
#include "mixer/mixer_program.h"
#include "mixer/tests/mixer_fixture.h"
#include "runtime/datetime_format.h"
#include "runtime/myfuncs.h"
#include "runtime/myinifiles.h"
#include "runtime/numbers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QImage>

namespace rudivi::mixer {
namespace {

using testing::TModelFixture;
using testing::Words;
using link::TVariant;

// Gives a QString from UTF-8 literals, which hold the Cyrillic expected texts.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(MixerMemo, FramesEveryMessage)
{
    // The function id is printed as eight hex digits (14 gives 0000000e), followed by the count of
    // parameter words.
    EXPECT_EQ(MemoLine(4, 14, 1), S("4 >> 0000000e params=1"));
    EXPECT_EQ(UnitErrorText(6, 4), S("Ошибка. Микрофон уже активный или в записи"));
    EXPECT_EQ(UnitErrorText(9, 4), S("Ошибка. Микрофон не в списке"));
    EXPECT_EQ(UnitErrorText(24, 4), S("Ошибка. Нет места для записи"));
    // Code 34 inserts its second argument, here 4, into the text; 77 has no text of its own and
    // falls back to the bare code.
    EXPECT_EQ(UnitErrorText(34, 4), S("Ошибка. Уже включено 4 мик."));
    EXPECT_EQ(UnitErrorText(77, 4), S("DCN ошибка 77"));
}

// One row per incoming message: its FnId and words, as sent from unit 4, an optional setup, the
// expected last memo line, the whole log, the queued codes and the history lines, plus any extra
// checks.
struct MessageCase {
    const char* name;
    std::uint32_t FnId;
    std::initializer_list<int> values;
    std::function<void(TModelFixture&)> before;
    const char* memo;
    QStringList log;
    QList<int> queued;
    QStringList history;
    std::function<void(TModelFixture&)> check;
};

TEST(MixerDCNMessage, TableOfMessages)
{
    // Each history line reads card|name|state, so "-1|Место 4|1" is seat 4 with no card, in state
    // 1.
    const MessageCase cases[] = {
        {"switched on", 14, {5}, nullptr, "4 >> 0000000e params=1 5", {S("Включение микрофона 5")}, {5},
         {S("-1|Место 4|1")},
         [](TModelFixture& f) {
             // Microphone 5 is seat 4, because the fixture gives seat i microphone i+1. The seat's
             // Time takes the fixture's Tick of 1000.
             EXPECT_EQ(f.Plan.Seats[4].MicState, msOn);
             EXPECT_EQ(f.Plan.Seats[4].Time, 1000);
             EXPECT_EQ(f.Model.listActive.Texts(), QStringList{S("Место 4")});
             EXPECT_EQ(f.Model.listHist.Texts(), QStringList{S("Место 4")});
             EXPECT_EQ(f.Model.Label1, S("Микрофон №5"));
         }},
        {"switched off", 15, {5}, [](TModelFixture& f) { f.Plan.Seats[4].MicState = msOn; },
         "4 >> 0000000f params=1 5", {S("Выключение микрофона 5")}, {5}, {S("-1|Место 4|2")},
         [](TModelFixture& f) { EXPECT_EQ(f.Plan.Seats[4].MicState, msOff); }},
        {"black-listed switch-on is undone", 14, {5}, [](TModelFixture& f) { f.Plan.Seats[4].BlackList = true; },
         "4 >> 0000000e params=1 5", {S("Включение микрофона 5")}, {10}, {},
         [](TModelFixture& f) {
             // On a black-listed seat the switch-on is undone: the seat ends msAbsent, stays off
             // the list, and the first queued command, code 10, switches microphone seat 4 off.
             EXPECT_EQ(f.Plan.Seats[4].MicState, msAbsent);
             EXPECT_TRUE(f.Model.listActive.Empty());
             EXPECT_EQ(f.Model.Queue().Snapshot().front(), MakeCommand(cmdMicOff, {4}));
         }},
        {"microphone without a seat", 14, {77}, nullptr, "4 >> 0000000e params=1 77", {S("Включение микрофона 77")},
         {}, {}, nullptr},
        {"notebook button off on a seat outside the notebook", 1, {3, 2, 0}, nullptr, "4 >> 00000001 params=3 3", {},
         {10}, {}, [](TModelFixture& f) { EXPECT_EQ(f.Model.Label1, S("Выключение микрофона №3 кнопкой")); }},
        {"notebook switch state 3", 1, {3, 3, 1}, [](TModelFixture& f) { f.Plan.Seats[2].Notebook = true; },
         "4 >> 00000001 params=3 3", {S("Включение PRIO 3")}, {}, {},
         [](TModelFixture& f) { EXPECT_EQ(f.Model.Label1, S("Микрофон из блокнота №3")); }},
        {"notebook microphone on", 1, {3, 1, 0}, [](TModelFixture& f) { f.Plan.Seats[2].Notebook = true; },
         "4 >> 00000001 params=3 3", {S("Включение микр-блк 3")}, {5}, {S("-1|Место 2|1")},
         [](TModelFixture& f) { EXPECT_EQ(f.Plan.Seats[2].MicState, msOn); }},
        {"request added", 7, {2}, nullptr, "4 >> 00000007 params=1 2", {}, {7}, {S("-1|Место 1|3")},
         [](TModelFixture& f) {
             // Microphone 2 is seat 1. Its plan name puts it on listRequest2, and Label15 counts
             // the one request.
             EXPECT_EQ(f.Plan.Seats[1].MicState, msRequest);
             EXPECT_EQ(f.Model.listRequest2.Texts(), QStringList{S("Место 1")});
             EXPECT_EQ(f.Model.Label15, S("1"));
         }},
        {"request withdrawn", 6, {2}, [](TModelFixture& f) { f.Model.DCNMessage(4, 7, 0, Words({2})); f.R = {}; f.Model.CheckCmd(); },
         "4 >> 00000006 params=1 2", {}, {7}, {S("-1|Место 1|4")},
         [](TModelFixture& f) {
             // The setup adds the request, drains the queue with CheckCmd and clears R, so only
             // the withdrawal's effects are counted here.
             EXPECT_EQ(f.Plan.Seats[1].MicState, msOff);
             EXPECT_TRUE(f.Model.listRequest2.Empty());
         }},
        {"request list only adds", 37, {1, 3},
         [](TModelFixture& f) { f.Plan.Seats[5].MicState = msRequest; f.Plan.Seats[5].Rem = S("Депутат"); },
         "4 >> 00000025 params=2", {}, {6, 7}, {},
         [](TModelFixture& f) {
             // Seat 5 is not among microphones 1 and 3, yet keeps its request: the message only
             // adds seats. The memo lists no words after "params=2".
             EXPECT_EQ(f.Plan.Seats[5].MicState, msRequest);
             EXPECT_EQ(f.Model.listRequest.Texts(), QStringList{S("Депутат")});
             EXPECT_EQ(f.Model.listRequest2.Texts(), (QStringList{S("Место 0"), S("Место 2")}));
         }},
        {"request list cleared", 5, {}, [](TModelFixture& f) { f.Plan.Seats[1].MicState = msRequest; },
         "4 >> 00000005 params=0", {S("Список заявок очищен")}, {6, 7}, {},
         [](TModelFixture& f) {
             // Clearing the request list puts seat 1 back to msOff and sets Label14 to 0.
             EXPECT_EQ(f.Plan.Seats[1].MicState, msOff);
             EXPECT_EQ(f.Model.Label14, S("0"));
         }},
        {"active microphones", 46, {4, 2}, nullptr, "4 >> 0000002e params=2", {S("Активные микрофоны (2) : 4,2")},
         {0, 5}, {},
         [](TModelFixture& f) {
             // Microphones 4 and 2 are seats 3 and 1. Each Time becomes the microphone's position
             // in the message, 0 and 1, and the list shows seat 1 before seat 3. The queued 0 is a
             // cancelled command.
             EXPECT_EQ(f.Plan.Seats[3].Time, 0);
             EXPECT_EQ(f.Plan.Seats[1].Time, 1);
             EXPECT_EQ(f.Model.listActive.Texts(), (QStringList{S("Место 1"), S("Место 3")}));
         }},
        {"no active microphones", 46, {}, nullptr, "4 >> 0000002e params=0", {S("Активные микрофоны (0) : ")}, {0, 5},
         {}, nullptr},
        {"all switched off", 13, {},
         [](TModelFixture& f) { f.Plan.Seats[1].MicState = msOn; f.Plan.Seats[2].MicState = msOn; f.Plan.Seats[2].Notebook = true; },
         "4 >> 0000000d params=0", {S("Все микрофоны выключены")}, {5}, {S("0|Все микрофоны|2")},
         [](TModelFixture& f) {
             // Seat 2 is in the notebook, so "all off" leaves it on. The single history line uses
             // card 0 and the name "Все микрофоны".
             EXPECT_EQ(f.Plan.Seats[1].MicState, msOff);
             EXPECT_EQ(f.Plan.Seats[2].MicState, msOn);
         }},
        {"notebook list", 43, {}, nullptr, "4 >> 0000002b params=0", {S("Блокнот (0) : ")}, {}, {}, nullptr},
        {"notebook cleared", 10, {}, [](TModelFixture& f) { f.Plan.Seats[2].Notebook = true; }, "4 >> 0000000a params=0",
         {S("Блокнот очищен")}, {}, {}, [](TModelFixture& f) { EXPECT_FALSE(f.Plan.Seats[2].Notebook); }},
        {"removed from the notebook", 11, {3}, [](TModelFixture& f) { f.Plan.Seats[2].Notebook = true; },
         "4 >> 0000000b params=1 3", {S("Из блокнота 3")}, {}, {},
         [](TModelFixture& f) { EXPECT_FALSE(f.Plan.Seats[2].Notebook); }},
        {"skipped", 48, {}, nullptr, "4 >> 00000030 params=0 skip", {}, {}, {}, nullptr},
        {"handled by the link", 32, {}, nullptr, "4 >> 00000020 params=0", {}, {}, {}, nullptr},
        {"unknown", 0x1234, {}, nullptr, "Внимание!! Cобытие 1234h еще не обрабатывается", {}, {}, {}, nullptr},
    };
    // Each case gets a new fixture, so no state carries from one row to the next. SCOPED_TRACE
    // tags each failure with the case name.
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        TModelFixture f;
        if (c.before)
            c.before(f);
        f.Model.DCNMessage(4, c.FnId, 0, Words(c.values));
        // value() yields an empty string when the memo is empty, so a case that writes no memo
        // fails cleanly instead of reading out of range.
        EXPECT_EQ(f.R.memo.value(f.R.memo.size() - 1), S(c.memo));
        EXPECT_EQ(f.R.log, c.log);
        // The queue is read without CheckCmd, so every command the message queued is still
        // waiting.
        EXPECT_EQ(f.QueuedCodes(), c.queued);
        EXPECT_EQ(f.R.history, c.history);
        if (c.check)
            c.check(f);
    }
}

// Message 43 carries pairs of a microphone word and a flag. Microphone 3 (seat 2) with true joins
// the notebook, is coloured kColorNotebook, switched on and gets Time 10. Microphone 4, with
// false, is not switched on.
TEST(MixerDCNMessage, NotebookPairsAndConnectedMicrophones)
{
    TModelFixture f;
    TArrayOfVariant pairs{TVariant::Word(3), TVariant::Boolean(true), TVariant::Word(4), TVariant::Boolean(false)};
    f.Model.DCNMessage(4, 43, 0, pairs);
    EXPECT_EQ(f.R.log.back(), S("Блокнот (2) : 3,4,"));
    EXPECT_TRUE(f.Plan.Seats[2].Notebook);
    EXPECT_EQ(f.Plan.Seats[2].Color, kColorNotebook);
    EXPECT_EQ(f.Plan.Seats[2].MicState, msOn);
    EXPECT_EQ(f.Plan.Seats[2].Time, 10);
    EXPECT_NE(f.Plan.Seats[3].MicState, msOn);

    // 4147 is 0x1033, as the memo shows. The words come in pairs of microphone and byte, and two
    // microphones are counted. Seat 0 is found and goes msOff, seat 2 is not listed and goes
    // msAbsent, and microphone 300 matches no seat, so it lands in listLostMic.
    TArrayOfVariant connected{TVariant::Word(1), TVariant::Byte(0), TVariant::Word(300), TVariant::Byte(0)};
    f.Model.DCNMessage(4, 4147, 0, connected);
    EXPECT_EQ(f.R.memo.back(), S("4 >> 00001033 params=4 2"));
    EXPECT_EQ(f.Model.Label2, S("Всего 2"));
    EXPECT_EQ(f.R.log.back(), S("Подключено микрофонов: 2"));
    EXPECT_EQ(f.Plan.Seats[0].MicState, msOff);
    EXPECT_EQ(f.Plan.Seats[2].MicState, msAbsent);
    EXPECT_EQ(f.Model.listLostMic.Texts(), QStringList{S("300")});
}

TEST(MixerDCNMessage, AnErrorReplyOnlyLogs)
{
    TModelFixture f;
    // A nonzero error argument only logs its text, shown here with count 0. The memo shows the
    // parameter count without the words, and seat 4 stays as it was.
    f.Model.DCNMessage(4, 48, 34, Words({5}));
    EXPECT_EQ(f.R.log, QStringList{S("Ошибка. Уже включено 0 мик.")});
    EXPECT_EQ(f.R.memo, QStringList{S("4 >> 00000030 params=1")});
    EXPECT_EQ(f.Plan.Seats[4].MicState, msAbsent);
}

TEST(MixerDCNMessage, SeatWithoutMicrophoneIsNeverMatched)
{
    TModelFixture f;
    f.Plan.Seats[5].Mic = -1;
    // Microphone 0 is never matched, although seat 9 holds it. 0xFFFF does not reach seat 5, whose
    // microphone is -1. Microphone 11 finds seat 10.
    EXPECT_EQ(f.Model.PhisicToNum(0), -1);      // seat 9 has microphone 0
    EXPECT_EQ(f.Model.PhisicToNum(0xFFFF), -1); // seat 5 has -1
    EXPECT_EQ(f.Model.PhisicToNum(11), 10);
    f.Model.PlanDoubleClick(9); // no unit, no microphone: nothing happens, no crash
}

TEST(MixerLists, OnListIsSortedByTheSwitchOnTick)
{
    TModelFixture f;
    // Ticks 1280, 61440 and 65536 sort seats 3, 1 and 2. Because 65536 comes after 61440, the
    // ticks are compared beyond 16 bits.
    const std::pair<int, std::uint32_t> switched[] = {{2, 61440}, {3, 65536}, {4, 1280}};
    for (auto [mic, tick] : switched) {
        f.Tick = tick;
        f.Model.DCNMessage(4, 14, 0, Words({mic}));
    }
    EXPECT_EQ(f.Model.ActiveListSorted().Texts(), (QStringList{S("Место 3"), S("Место 1"), S("Место 2")}));
    f.Model.CheckCmd();
    // The three switch-ons leave one "on" send: names joined with CRLF in the sorted order, then
    // the packed seat numbers 3, 1 and 2.
    ASSERT_EQ(f.R.sent.size(), 1); // three events, one "on" per tick
    EXPECT_EQ(f.R.sent[0], S("on|Место 3\r\nМесто 1\r\nМесто 2\r\n|") +
                               QString::fromLatin1(PackInts({3, 1, 2}).toHex()));
}

TEST(MixerLists, SixteenthSwitchOnPushesTheOldestOut)
{
    TModelFixture f(20);
    // Microphone 10 is skipped because it belongs to no seat. With 17 added, 16 seats are switched
    // on: seats 0 to 8 and 10 to 16.
    for (int mic = 1; mic <= 16; ++mic)
        if (mic != 10)
            f.Model.DCNMessage(4, 14, 0, Words({mic}));
    f.Model.DCNMessage(4, 14, 0, Words({17}));
    // The newest entry goes to row 0 and seat 0, the oldest, is pushed out. Row 0 stays selected.
    EXPECT_EQ(f.Model.listActive.Count(), kListLimit);
    EXPECT_EQ(f.Model.listActive.TextAt(0), S("Место 16"));
    EXPECT_EQ(f.Model.listActive.IndexOf(S("Место 0")), -1);
    EXPECT_EQ(f.Model.listActive.TextAt(kListLimit - 1), S("Место 1"));
    EXPECT_EQ(f.Model.listActive.ItemIndex(), 0);
}

TEST(MixerLists, RequestsGoToTheirListOnce)
{
    TModelFixture f;
    f.Plan.Seats[1].Rem = S("Приглашенный");
    f.Plan.Seats[2].Rem = S("Депутат");
    // Microphone 2 is seat 1 and microphone 3 is seat 2. The list each request joins depends on
    // the seat's name: "Приглашенный" goes to listRequest2 and "Депутат" to listRequest.
    f.Model.DCNMessage(4, 7, 0, Words({2}));
    f.Model.DCNMessage(4, 7, 0, Words({3}));
    f.Model.DCNMessage(4, 7, 0, Words({2})); // repeated: listed once
    EXPECT_EQ(f.Model.listRequest2.Texts(), QStringList{S("Приглашенный")});
    EXPECT_EQ(f.Model.listRequest.Texts(), QStringList{S("Депутат")});
    f.Model.CheckCmd();
    // CheckCmd sends request2 before request, each with its CRLF-ended names and its packed seat
    // numbers.
    EXPECT_EQ(f.R.sent, (QStringList{S("request2|Приглашенный\r\n|") + QString::fromLatin1(PackInts({1}).toHex()),
                                     S("request|Депутат\r\n|") + QString::fromLatin1(PackInts({2}).toHex())}));

    f.R.sent.clear();
    f.Model.DCNMessage(4, 5, 0, {});
    f.Model.CheckCmd();
    // After message 5 clears the requests, both lists are sent empty, with no text and no bytes,
    // request first.
    EXPECT_EQ(f.R.sent, (QStringList{S("request||"), S("request2||")}));
}

// A selection names its seat: rows that come and go above it, a list built
// anew and a new name of the seat leave it on its seat; when the seat leaves
// the list nothing is selected, never the seat that took its row.
TEST(MixerLists, ASelectionStaysOnItsSeatOrGoesWithIt)
{
    TModelFixture f;
    for (int mic : {3, 6, 8})
        f.Model.DCNMessage(4, 7, 0, Words({mic}));
    TItemList& requests = f.Model.listRequest2;
    ASSERT_EQ(requests.Objects(), (QList<int>{2, 5, 7}));
    requests.Choose(1);
    auto selected = [&] { return requests.ObjectAt(requests.ItemIndex()); };

    // Seat 2 leaves row 0, so seat 5 moves to row 0 and the selection moves with it.
    f.Model.DCNMessage(4, 6, 0, Words({3})); // the row above goes
    EXPECT_EQ(selected(), 5);
    f.Model.DCNMessage(4, 7, 0, Words({1}));
    // Seat 0's request comes first and message 37 then rebuilds the list in table order, 0, 5, 7,
    // with seat 5 still selected.
    f.Model.DCNMessage(4, 37, 0, Words({1, 6, 8})); // the lists built anew, in table order
    ASSERT_EQ(requests.Objects(), (QList<int>{0, 5, 7}));
    EXPECT_EQ(selected(), 5);
    // The schema renames seat 5; the selected row shows the new name and stays on that seat.
    f.Model.ApplySchema({S("[Места]"), S("Количество=6"), S("R-5=Гость")});
    EXPECT_EQ(requests.TextAt(requests.ItemIndex()), S("Гость"));
    EXPECT_EQ(selected(), 5);

    f.Model.DCNMessage(4, 6, 0, Words({6})); // the selected seat withdraws
    EXPECT_EQ(requests.ItemIndex(), -1);
    f.Model.DCNMessage(4, 7, 0, Words({6}));
    EXPECT_EQ(requests.ItemIndex(), -1) << "a seat that comes back is not selected again";
}

// The switched-on list selects its newest entry, until the operator chooses
// one: that one stays chosen while it is listed.
TEST(MixerLists, TheOperatorsChoiceInTheSwitchedOnListStays)
{
    TModelFixture f;
    TItemList& on = f.Model.listActive;
    auto selected = [&] { return on.ObjectAt(on.ItemIndex()); };
    // Microphones 1 and 2 are seats 0 and 1. Row 0 holds the newest seat, and it is the one
    // selected until Choose.
    f.Model.DCNMessage(4, 14, 0, Words({1}));
    f.Model.DCNMessage(4, 14, 0, Words({2}));
    EXPECT_EQ(selected(), 1);
    on.Choose(1); // seat 0
    // Seat 2 takes row 0, but the chosen seat 0 stays selected; message 46's rebuild keeps it too.
    f.Model.DCNMessage(4, 14, 0, Words({3}));
    EXPECT_EQ(on.TextAt(0), S("Место 2"));
    EXPECT_EQ(selected(), 0);
    f.Model.DCNMessage(4, 46, 0, Words({1, 2, 3, 4}));
    EXPECT_EQ(selected(), 0);
    f.Model.DCNMessage(4, 13, 0, {}); // all off: the list emptied
    EXPECT_EQ(on.ItemIndex(), -1);
    f.Model.DCNMessage(4, 14, 0, Words({5}));
    EXPECT_EQ(selected(), 4) << "with no choice left the newest is selected again";
}

TEST(MixerHistory, LinesShowTheCardInNineDigits)
{
    // The Russian format is set before the history lines are built from the date.
    SetRussianFormat();
    const QDateTime when(QDate(2026, 3, 5), QTime(9, 7, 3));
    // Card 1234 is 0x4D2, padded to nine hex digits. Card -1 prints as 0FFFFFFFF, its 32-bit value
    // behind one leading zero. State 9 adds no words after the name.
    EXPECT_TRUE(MicHistoryLine(when, 1234, S("Иванов И.И."), 1).endsWith(S("0000004D2, Иванов И.И. - микрофон ВКЛЮЧЕН")));
    EXPECT_TRUE(MicHistoryLine(when, -1, S("x"), 4).endsWith(S("0FFFFFFFF, x - отмена записи для выступления")));
    EXPECT_TRUE(MicHistoryLine(when, 0, S("x"), 9).endsWith(S("000000000, x")));
    // With this format the line begins with the day, 5.
    EXPECT_TRUE(MicHistoryLine(when, 0, S("x"), 2).startsWith(S("5 ")));
    // Each word is packed as two bytes, low byte first: 12 gives 0c 00.
    EXPECT_EQ(PackWords({12, 3, 7}), QByteArray::fromHex("0c0003000700"));
}

TEST(MixerQueue, EqualCommandsLeaveOnlyTheLatest)
{
    // The first SetSchema "A.set" equals the third, so only the later one runs, after SendOn.
    // "B.set" differs in its argument and is kept.
    TCommandQueue q;
    q.QueueCommand(MakeCommand(cmdSetSchema, {S("A.set")}), true);
    q.QueueCommand(MakeCommand(cmdSendOn), true);
    q.QueueCommand(MakeCommand(cmdSetSchema, {S("A.set")}), true);
    q.QueueCommand(MakeCommand(cmdSetSchema, {S("B.set")}), true);
    QList<TCommand> ran;
    q.CheckCmd([&](const TCommand& c) { ran << c; });
    EXPECT_EQ(ran, (QList<TCommand>{MakeCommand(cmdSendOn), MakeCommand(cmdSetSchema, {S("A.set")}),
                                    MakeCommand(cmdSetSchema, {S("B.set")})}));
    EXPECT_EQ(q.Waiting(), 0);
}

TEST(MixerQueue, SecondaryTakesOnlyCardsAndSchemas)
{
    TCommandQueue q;
    // With false, QueueCommand accepts only codes 1, 2 and 11 or more, and returns whether it took
    // the command.
    for (int code : {1, 2, 5, 6, 7, 8, 9, 10, 11, 12})
        EXPECT_EQ(q.QueueCommand(MakeCommand(TCommandCode(code)), false), code == 1 || code == 2 || code >= 11) << code;
}

TEST(MixerQueue, CommandQueuedWhileRunningWaitsAndATickInsideRunsNothing)
{
    TCommandQueue q;
    QList<int> ran;
    q.QueueCommand(MakeCommand(cmdSendCards), true);
    q.QueueCommand(MakeCommand(cmdSendOn), true);
    bool innerRan = true;
    // While cmdSendCards (2) runs, a new request (6) is queued and a nested CheckCmd runs nothing
    // and returns false. The outer pass still runs SendOn (5), and the request waits for the next
    // CheckCmd.
    q.CheckCmd([&](const TCommand& c) {
        ran << c.front().toInt();
        if (c.front().toInt() == cmdSendCards) {
            q.QueueCommand(MakeCommand(cmdSendRequest), true);
            // A tick while the command processes events.
            innerRan = q.CheckCmd([&](const TCommand& inner) { ran << 100 + inner.front().toInt(); });
        }
    });
    EXPECT_FALSE(innerRan);
    EXPECT_EQ(ran, (QList<int>{2, 5}));
    EXPECT_EQ(q.Waiting(), 1);
    q.CheckCmd([&](const TCommand& c) { ran << c.front().toInt(); });
    EXPECT_EQ(ran, (QList<int>{2, 5, 6}));
}

TEST(MixerQueue, SecondaryMixerDropsTimingEvents)
{
    TModelFixture f;
    f.Model.Primary = false;
    // On a secondary model, a switch-on queues no command.
    f.Model.DCNMessage(4, 14, 0, Words({5}));
    EXPECT_TRUE(f.QueuedCodes().isEmpty());
}

// ---- cards and colours ----

class MixerCards : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cards 101, 102 and 103 are paired line by line with the three names in the second text.
        f.Model.FillDeputies(S("000000101\r\n000000102\r\n000000103\r\n"),
                             S("Яковлев Я.Я.\r\nАндреев А.А.\r\nИванов И.И.\r\n"));
    }
    // Builds a card list from pairs of card text and seat index, in the given order.
    TCardList Cards(std::initializer_list<std::pair<const char*, int>> items)
    {
        TCardList list;
        for (auto [text, seat] : items)
            list.Add(S(text), seat);
        return list;
    }
    TModelFixture f;
};

TEST_F(MixerCards, NamesKeepTheirCardsWhenSorted)
{
    // The list is sorted by name while each name keeps its card: 101 is still Яковлев. An unknown
    // card gives "Не определен".
    EXPECT_EQ(f.Model.listDeputate.Texts(), (QStringList{S("Андреев А.А."), S("Иванов И.И."), S("Яковлев Я.Я.")}));
    EXPECT_EQ(f.Model.GetFIO(101), S("Яковлев Я.Я."));
    EXPECT_EQ(f.Model.GetFIO(102), S("Андреев А.А."));
    EXPECT_EQ(f.Model.GetFIO(999), S("Не определен"));
}

TEST_F(MixerCards, MinusOneGivesThePlanNameAndOrangeAfterLime)
{
    // Placing card 101 names seat 5 after the card's owner and colours it kColorCard.
    f.Model.UpdateCards(Cards({{"000000101", 5}}), false);
    EXPECT_EQ(f.Plan.Seats[5].Rem, S("Яковлев Я.Я."));
    EXPECT_EQ(f.Plan.Seats[5].Color, kColorCard);
    // Card text "-1" empties the seat: its plan name comes back, the card becomes -1 and the
    // colour free, so all three deputies count as absent.
    f.Model.UpdateCards(Cards({{"-1", 5}}), false);
    EXPECT_EQ(f.Plan.Seats[5].Rem, S("Место 5"));
    EXPECT_EQ(f.Plan.Seats[5].Card, -1);
    EXPECT_EQ(f.Plan.Seats[5].Color, kColorFree);
    EXPECT_EQ(f.Model.listAbsent.Count(), 3);
}

TEST_F(MixerCards, CardArrivingElsewhereTakesTheSchemaSeat)
{
    // Seat 3 holds card 103 under a schema name. When that card shows up at seat 7, seat 3 loses
    // both the card and the schema name, and seat 7 takes the card and its owner's name.
    f.Plan.Seats[3].SchemaRem = S("Иванов И.И.");
    f.Plan.Seats[3].Card = 103;
    f.Model.UpdateCards(Cards({{"000000103", 7}}), false);
    EXPECT_EQ(f.Plan.Seats[3].Card, -1);
    EXPECT_TRUE(f.Plan.Seats[3].SchemaRem.isEmpty());
    EXPECT_EQ(f.Plan.Seats[7].Card, 103);
    EXPECT_EQ(f.Plan.Seats[7].Rem, S("Иванов И.И."));
    EXPECT_EQ(f.Model.listPresent.Texts(), QStringList{S("Иванов И.И.")});
}

TEST_F(MixerCards, AnEmptyNameStripsNoOtherSeat)
{
    // Seat 4 has no name in the plan; seat 2 is a guest placed by no schema.
    f.Model.PlanText.removeAll(S("R-4=Место 4"));
    f.Plan.Seats[2].Card = 7;
    f.Plan.Seats[6].SchemaRem = S("Гость");
    f.Model.UpdateCards(Cards({{"-1", 4}}), false);
    EXPECT_EQ(f.Plan.Seats[4].Rem, QString());
    EXPECT_EQ(f.Plan.Seats[2].Card, 7);
    EXPECT_EQ(f.Plan.Seats[6].SchemaRem, S("Гость"));
}

TEST_F(MixerCards, ColoursOfNamesWithoutCards)
{
    f.Plan.Seats[1].Rem = S("Депутат");
    f.Plan.Seats[2].Rem = S("Гость");
    // With no cards, the name "Депутат" gets kColorFree and "Гость" gets kColorGuest.
    f.Model.UpdateCards({}, false);
    EXPECT_EQ(f.Plan.Seats[1].Color, kColorFree);
    EXPECT_EQ(f.Plan.Seats[2].Color, kColorGuest);
    // kColorGuest is stored as BGR: converted, it reads red 0, green 0x80, blue 0xFF.
    EXPECT_EQ(ColorFromBGR(kColorGuest), QColor(0x00, 0x80, 0xFF));

    f.Plan.Seats[1].Color = kColorGuest;
    // SetZoneColor on a seat coloured as a guest gives back its plan name and the free colour.
    f.Model.SetZoneColor(1);
    EXPECT_EQ(f.Plan.Seats[1].Rem, S("Место 1"));
    EXPECT_EQ(f.Plan.Seats[1].Color, kColorFree);
}

TEST_F(MixerCards, LostDeputiesAreTheRegisteredAbsentOnes)
{
    // Card 102 is registered at the entrance but sits at no seat, so its owner, Андреев, is lost.
    f.Model.Entrance = {102};
    f.Model.UpdateCards({}, false);
    EXPECT_EQ(f.Model.ListLost.Texts(), QStringList{S("Андреев А.А.")});
}

TEST_F(MixerCards, BadItemsAreSkippedAndLoggedTheRestApplies)
{
    // A card text that is no number, seat 500 beyond 20 seats, and seat -3 are each logged with
    // their place out of 4. The fourth item still applies.
    f.Model.UpdateCards(Cards({{"abc", 1}, {"000000101", 500}, {"000000101", -3}, {"000000102", 2}}), false);
    EXPECT_EQ(f.R.log, (QStringList{S("E:UpdateCards (строка 1 из 4) abc/1"), S("E:UpdateCards (строка 2 из 4) 000000101/500"),
                                    S("E:UpdateCards (строка 3 из 4) 000000101/-3")}));
    EXPECT_EQ(f.Plan.Seats[2].Rem, S("Андреев А.А."));

    QString problem;
    // Two card lines but one packed seat: the second item gets seat -1 and problem is set.
    const TCardList list = TMixerModel::CardListFrom(S("000000101\r\n000000102\r\n"), PackInts({4}), &problem);
    EXPECT_EQ(list.Objects(), (QList<int>{4, -1}));
    EXPECT_FALSE(problem.isEmpty());
}

TEST_F(MixerCards, CardChangeOfASwitchedOnSeatResendsOn)
{
    f.Plan.Seats[2].MicState = msOn;
    // Changing the card on a switched-on seat queues only code 5, the resend of the "on" list.
    f.Model.UpdateCards(Cards({{"000000101", 2}}), false);
    EXPECT_EQ(f.QueuedCodes(), QList<int>{5});
}

TEST_F(MixerCards, SearchFoldsCyrillicCase)
{
    f.Model.UpdateCards(Cards({{"000000101", 1}, {"000000103", 2}}), false);
    // Present names sort as Иванов then Яковлев. Prefixes match either case of Cyrillic letters,
    // and an empty prefix finds nothing.
    EXPECT_EQ(IndexOfPrefix(f.Model.listPresent, S("ИВ")), 0);
    EXPECT_EQ(IndexOfPrefix(f.Model.listPresent, S("ив")), 0);
    EXPECT_EQ(IndexOfPrefix(f.Model.listPresent, S("я")), 1);
    EXPECT_EQ(IndexOfPrefix(f.Model.listPresent, QString()), -1);
}

// ---- schemas ----

TEST(MixerSchema, TextKeepsItsKeyOrder)
{
    TModelFixture f(2);
    f.Plan.Seats[1].Card = 101;
    f.Plan.Seats[1].Rem = S("Имя\r\nA-5=x\\");
    // Keys are written seat by seat, R then C; seat 0 writes card -1. In seat 1's name, CR and LF
    // each become a space and the trailing backslash is dropped, so "A-5=x" stays inside the value
    // and never forms its own key.
    const QStringList text = f.Model.SchemaText();
    EXPECT_EQ(text, (QStringList{S("[Места]"), S("Количество=2"), S("R-0=Место 0"), S("C-0=-1"), S("R-1=Имя  A-5=x"),
                                 S("C-1=101")}));
}

TEST(MixerSchema, ApplyReadsOnlyAsFarAsTheTableGoes)
{
    TModelFixture f(10);
    QStringList text{S("[Места]"), S("Количество=120"), S("R-0=Петров П.П."), S("C-0=55"), S("C-1=xx"), S("R-119=Z")};
    // The text claims 120 seats, but only the table's 10 are read, so R-119 is ignored. Seat 0
    // takes its name and card 55 and is coloured kColorSchema.
    f.Model.ApplySchema(text);
    EXPECT_EQ(f.Plan.Seats[0].SchemaRem, S("Петров П.П."));
    EXPECT_EQ(f.Plan.Seats[0].Card, 55);
    EXPECT_EQ(f.Plan.Seats[0].Color, kColorSchema);
    // Seat 1 has no R key and a card that is no number; it keeps its plan name and card -1, and
    // only that bad card is logged.
    EXPECT_EQ(f.Plan.Seats[1].SchemaRem, S("Место 1")); // keys missing: its own name and card
    EXPECT_EQ(f.Plan.Seats[1].Card, -1);
    EXPECT_EQ(f.R.log.size(), 1); // C-1 no number: logged, the rest applied

    TModelFixture g(10);
    g.Plan.Seats[0].SchemaRem = S("old");
    // A seat count that is no number clears the seats' schema names and logs once.
    g.Model.ApplySchema({S("[Места]"), S("Количество=много"), S("R-0=X")});
    EXPECT_TRUE(g.Plan.Seats[0].SchemaRem.isEmpty());
    EXPECT_EQ(g.R.log.size(), 1);
}

// A schema text with a line past the settings reader's bound is refused
// whole: the seats keep their schema names, the refusal is logged.
TEST(MixerSchema, ATextThatDoesNotReadChangesNothing)
{
    TModelFixture f(2);
    f.Plan.Seats[0].SchemaRem = S("old");
    f.Model.ApplySchema({S("[Места]"), S("Количество=2"), S("R-0=") + QString(70000, u'x')});
    // After the refusal, seat 0's schema name is still "old", and one log line starts with the
    // reader's error.
    EXPECT_EQ(f.Plan.Seats[0].SchemaRem, S("old"));
    ASSERT_EQ(f.R.log.size(), 1);
    EXPECT_TRUE(f.R.log.front().startsWith(S("E:SetSchema Read error MyINI in line"))) << f.R.log.front().toStdString();
}

TEST(MixerSchema, TypedNamesBecomeTheNamesStored)
{
    const QDate day(2026, 3, 5);
    const struct {
        const char* typed;
        QString stored;
    } cases[] = {
        {"a/b:c", S("a-b-c")},
        {"Сессия\\", S("Сессия-")},
        {"  *y*  ", S("-y-")},
        {"a\nb", S("a b")},
        {"", FormatDateTime(u"dddd-mm-dd", QDateTime(day, QTime(0, 0)))},
    };
    // '/' and ':' become '-', and so do a trailing backslash and the stars once the spaces are
    // trimmed. A newline becomes a space. An empty name takes the day, formatted by the pattern
    // shown.
    for (const auto& c : cases)
        EXPECT_EQ(TMixerProgram::SchemaNameFrom(S(c.typed), day), c.stored) << c.typed;
}

TEST(MixerSchema, ClearTakesEveryCard)
{
    TModelFixture f(5);
    f.Plan.Seats[1].Card = 7;
    f.Plan.Seats[1].SchemaRem = S("X");
    // ClearSchema takes both the card and the schema name from the seat.
    f.Model.ClearSchema();
    EXPECT_EQ(f.Plan.Seats[1].Card, -1);
    EXPECT_TRUE(f.Plan.Seats[1].SchemaRem.isEmpty());
}

TEST(MixerSchema, SetSchemaLoadsTheTextFromTheServer)
{
    TModelFixture f(5);
    // Only LOADTEXT for "A.set" gets a schema text; every other ask gets an empty reply.
    f.Answer = [](const QString& verb, const TArrayOfVariant& values) -> std::optional<TArrayOfVariant> {
        if (verb == QLatin1String("LOADTEXT") && values[0].AsText() == QLatin1String("A.set"))
            return TArrayOfVariant{TVariant::Text(S("[Места]\r\nКоличество=1\r\nR-0=Петров\r\nC-0=9\r\n"))};
        return TArrayOfVariant{};
    };
    // The queued cmdSetSchema runs in CheckCmd, loads the text through the ask hook and applies
    // it, so SeatName(0) returns the schema name.
    f.Model.QueueCommand(MakeCommand(cmdSetSchema, {S("A.set")}));
    f.Model.CheckCmd();
    EXPECT_EQ(f.Plan.Seats[0].SchemaRem, S("Петров"));
    EXPECT_EQ(f.Model.SeatName(0), S("Петров"));
}

TEST(MixerNames, ControlCharactersAndTrailingBackslashes)
{
    // CR and LF each become a space, giving two spaces here, and the trailing backslashes are
    // dropped.
    EXPECT_EQ(CleanSeatName(S("Иванов\r\nИ.И.\\\\")), S("Иванов  И.И."));
    // A tab becomes a space; a trailing backslash followed by a space is dropped along with the
    // space.
    EXPECT_EQ(CleanSeatName(S("a\tb\\ ")), S("a b"));
    EXPECT_EQ(CleanSeatName(S("Петров")), S("Петров"));
}

TEST(MixerState, SaveAndLoadTheSwitchedOnAndRequestingSeats)
{
    TModelFixture f(10);
    f.Plan.Seats[1].MicState = msOn;
    f.Plan.Seats[3].MicState = msRequest;
    QStringList lines;
    TMyIniFile cfg(&lines);
    // SaveState writes the switched-on seats under State/On and the requesting seats under
    // State/Request.
    f.Model.SaveState(cfg);
    EXPECT_EQ(cfg.ReadList(S("State"), S("On"), {}), QList<int>{1});
    EXPECT_EQ(cfg.ReadList(S("State"), S("Request"), {}), QList<int>{3});
    cfg.WriteList(S("State"), S("On"), {1, 300});
    cfg.WriteList(S("State"), S("Request"), {9});
    // Seat 300 lies beyond the 10 seats and seat 9 has no microphone; each is logged with its key
    // and skipped.
    f.Model.LoadState(cfg); // the seat outside the table and the seat without a microphone are skipped
    EXPECT_EQ(f.R.log, (QStringList{S("E:State On 300"), S("E:State Request 9")}));
}

TEST(MixerNotebook, ThisSeatFirstThenTheNotebookInTableOrder)
{
    TModelFixture f(20);
    f.Plan.Seats[11].Mic = 12;
    f.Plan.Seats[2].Notebook = true;
    f.Plan.Seats[6].Notebook = true;
    f.Plan.Seats[6].Mic = 7;
    // Seat 11's own microphone, 12, comes first, then the notebook seats in table order: seat 2
    // (3) and seat 6 (7).
    EXPECT_EQ(f.Model.NotebookWith(11), (QList<std::uint16_t>{12, 3, 7}));
    EXPECT_EQ(PackWords(f.Model.NotebookWith(11)), QByteArray::fromHex("0c0003000700"));
    // Seat 9 has no microphone, so its list is empty.
    EXPECT_TRUE(f.Model.NotebookWith(9).isEmpty());
}

} // namespace
} // namespace rudivi::mixer

namespace rudivi::mixer {
namespace {

TEST(MixerPhoto, BytesThatDoNotDecodeShowNoFace)
{
    // Empty bytes and bytes that do not decode give a null image.
    EXPECT_TRUE(TMixerProgram::PhotoFromBytes({}).isNull());
    EXPECT_TRUE(TMixerProgram::PhotoFromBytes("\xFF\xD8 not a picture").isNull());
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    // A 4 by 4 picture saved as PNG decodes back to the same size.
    picture.save(&out, "PNG");
    EXPECT_EQ(TMixerProgram::PhotoFromBytes(png).size(), QSize(4, 4));
}

} // namespace
} // namespace rudivi::mixer
