// One reading of the consoles into the seat table, and the console commands,
// over a console block laid out as Padmux keeps it.
#include <gtest/gtest.h>

#include <memory>

#include "server/meeting/console_control.h"
#include "server/meeting/meeting_model.h"
#include "server/tests/meeting_doubles.h"

namespace rudivi::server {
namespace {

using testing::RecordedCalls;

// The cases expect addresses whose last part is 100 to 243 to give that number minus 100 (112
// gives 12). Any other value, a sign, a non-digit, an empty last part or a bare number gives -1.
TEST(PanelIndex, AddressesEndingIn100To243AreConsoles)
{
    const std::pair<const char*, int> cases[] = {
        {"10.77.0.100", 0}, {"10.77.0.243", 143}, {"10.77.0.112", 12}, {"10.77.0.99", -1},
        {"10.77.0.50", -1}, {"10.77.0.244", -1},  {"10.77.0.1x0", -1}, {"10.77.0.", -1},
        {"", -1},           {"150", -1},          {"10.77.0.+150", -1}, {"10.77.0.-50", -1},
    };
    for (const auto& [ip, index] : cases)
        EXPECT_EQ(GetPanelIdx(QString::fromLatin1(ip)), index) << ip;
}

class ConsoleReading : public ::testing::Test {
protected:
    // The test writes console fields straight into this block and checks what ConsoleControl
    // writes back.
    std::unique_ptr<link::TPanelsBlock> block = std::make_unique<link::TPanelsBlock>();
    ConsoleControl consoles {block.get(), std::chrono::milliseconds(20)};
    MeetingState state;
    // Only cards 500 and 600 are deputies'; the other cards used below (999, 777, 900001) belong
    // to nobody in this snapshot.
    DeputySnapshot deputies {std::vector<ActiveDeputy> {
        {21, 500, QStringLiteral("Иванов И.И."), QString()},
        {22, 600, QStringLiteral("Петров П.П."), QString()},
    }};
    RecordedCalls calls;
    // One recorder takes all three kinds of output, so each test reads Log, Cards, CallLists and
    // the seat events from the same object.
    ReadingCalls out {calls, calls, calls};
    // The reading's clock in milliseconds; the lamp test moves it itself.
    std::int32_t nowMs = 100000;

    void SetUp() override
    {
        link::InitPanelsBlock(*block, link::NowValue());
        // Seats 0..3 on consoles 0..3, heard, in work mode, no card.
        for (int seat = 0; seat < 4; ++seat) {
            MeetingSeat s;
            s.IP = QStringLiteral("10.77.0.%1").arg(100 + seat);
            s.PlanName = s.Rem = QStringLiteral("Место %1").arg(seat);
            state.Seats.push_back(s);
            // Only consoles 0 to 3 are marked alive; the others keep the state InitPanelsBlock
            // gave them.
            Panel(seat).Alive = 1;
        }
    }

    link::TPanelState& Panel(int console) { return block->Panels[console]; }

    // One reading pass with the current deputies and clock; the returned status text is what
    // several tests compare.
    QString Read()
    {
        ReadingContext context {deputies, nowMs};
        return consoles.GetPanelState(state, context, out);
    }
};

TEST_F(ConsoleReading, SeatWithoutConsoleTurnsWhiteForGood)
{
    state.Seats[1].IP = QStringLiteral("10.77.0.99");
    Read();
    EXPECT_EQ(state.Seats[1].Color, kSeatNoConsole);
    EXPECT_EQ(state.Seats[0].Color, kSeatNoCard);
    // A new address does not bring a white seat back.
    state.Seats[1].IP = QStringLiteral("10.77.0.101");
    Panel(1).Card = 500;
    Read();
    EXPECT_EQ(state.Seats[1].Color, kSeatNoConsole);
    EXPECT_EQ(state.Seats[1].Card, -1);
}

TEST_F(ConsoleReading, LostAndFoundAreLoggedOnceEach)
{
    // The sequence is: lost at the first reading (not logged), found at the third, lost again at
    // the fifth. Each change is logged once even though it is read twice.
    Panel(2).Alive = 0;
    Read(); // first reading after start: no line
    EXPECT_TRUE(calls.Log.empty());
    EXPECT_EQ(state.Seats[2].Color, kSeatNotHeard);
    Read();
    EXPECT_TRUE(calls.Log.empty());
    Panel(2).Alive = 1;
    Read();
    Read();
    Panel(2).Alive = 0;
    Read();
    Read();
    ASSERT_EQ(calls.Log.size(), 2u);
    EXPECT_EQ(calls.Log[0].Level, MeetingLogLevel::Success);
    EXPECT_EQ(calls.Log[0].Text, QStringLiteral("Пульт №%d найден"));
    EXPECT_EQ(calls.Log[0].Params, (MeetingLogParams {2}));
    EXPECT_EQ(calls.Log[1].Level, MeetingLogLevel::Error);
    EXPECT_EQ(calls.Log[1].Text, QStringLiteral("Пульт №%d потерян"));
}

TEST_F(ConsoleReading, ErrorIsReportedOnceUntilCleared)
{
    // Example: peMessagesLost with detail 3 is logged as a warning with "3 сообщения", and
    // peNoMessages with 1000 gives "1000 мсек". Repeating an error without clearing it logs
    // nothing more.
    Panel(3).Error = link::peMessagesLost;
    Panel(3).ErrorDetail = 3;
    Read();
    Read();
    EXPECT_EQ(state.Seats[3].Color, kSeatError);
    Panel(3).Error = 0;
    Panel(3).ErrorDetail = 0;
    Read();
    Panel(3).Error = link::peNoMessages;
    Panel(3).ErrorDetail = 1000;
    Read();
    ASSERT_EQ(calls.Log.size(), 2u);
    EXPECT_EQ(calls.Log[0].Level, MeetingLogLevel::Warning);
    EXPECT_EQ(calls.Log[0].Text, QStringLiteral("От пульта №%d пропали сообщения"));
    EXPECT_EQ(calls.Log[0].Params, (MeetingLogParams {3, QStringLiteral("3 сообщения")}));
    EXPECT_EQ(calls.Log[1].Text, QStringLiteral("От пульта №%d нет сообщений"));
    EXPECT_EQ(calls.Log[1].Params, (MeetingLogParams {3, QStringLiteral("1000 мсек")}));
}

TEST_F(ConsoleReading, ErrorTexts)
{
    const std::pair<std::uint8_t, const char*> cases[] = {
        {link::peRestarted, "Пульт №%d сбросился"},
        {link::peCorrupt, "Пульт №%d отправил сбойное сообщение"},
    };
    // Clearing the error and reading first makes the code new on the next reading, so each case
    // logs exactly once.
    for (const auto& [code, text] : cases) {
        calls.Log.clear();
        Panel(0).Error = 0;
        Read();
        Panel(0).Error = code;
        Read();
        ASSERT_EQ(calls.Log.size(), 1u) << text;
        EXPECT_EQ(calls.Log[0].Text, QString::fromUtf8(text));
    }
    // Lost and found codes of the console are shown on the grid, not logged.
    calls.Log.clear();
    Panel(0).Error = 0;
    Read();
    // A lost code raised by the console itself produces no log line.
    Panel(0).Error = link::peLost;
    Read();
    EXPECT_TRUE(calls.Log.empty());
}

TEST_F(ConsoleReading, LampTestRunsOneStepPerSecondAfterAllThreeKeys)
{
    link::TPanelState& p = Panel(1);
    p.Mode = kConsoleTestMode;
    p.HeldFor = p.HeldAgainst = p.HeldAbstain = 1;
    std::vector<int> commands;
    // The command is cleared before each reading, so only commands issued by that reading are
    // recorded.
    auto readAt = [&](std::int32_t ms) {
        nowMs = ms;
        p.Command = link::cmdNone; // as Padmux clears it after sending
        Read();
        if (p.Command != link::cmdNone)
            commands.push_back(p.Command);
    };
    readAt(0);
    // Readings every 600 ms from 0 to 12000 while all three keys are held. The expected run is
    // black, green, yellow, red twice and a final black: nine steps.
    for (std::int32_t t = 600; t <= 12000; t += 600)
        readAt(t);
    EXPECT_EQ(commands, (std::vector<int> {link::cmdBlack1, link::cmdGreen1, link::cmdYellow1, link::cmdRed1,
                                           link::cmdBlack1, link::cmdGreen1, link::cmdYellow1, link::cmdRed1,
                                           link::cmdBlack1}));
    // Still held: nothing starts again until the keys are released.
    commands.clear();
    readAt(20000);
    EXPECT_TRUE(commands.empty());
    // Releasing the keys and pressing them again restarts the test at its first step, black.
    p.HeldFor = p.HeldAgainst = p.HeldAbstain = 0;
    readAt(21000);
    p.HeldFor = p.HeldAgainst = p.HeldAbstain = 1;
    readAt(22000);
    EXPECT_EQ(commands, (std::vector<int> {link::cmdBlack1}));
}

TEST_F(ConsoleReading, CardOfADeputyNamesTheSeatAndGoesToTheMixer)
{
    Panel(1).Card = 500;
    Panel(2).Card = 600;
    // Seat 0's card 999 is nobody's, so the seat keeps Card -1 and no vote, and only two cards
    // reach the mixer.
    Panel(0).Card = 999; // nobody's card
    EXPECT_EQ(Read(), QStringLiteral("Карты 2 (0)"));
    EXPECT_EQ(state.Seats[1].Card, 500);
    EXPECT_EQ(state.Seats[1].Rem, QStringLiteral("Иванов И.И."));
    EXPECT_EQ(state.Seats[0].Card, -1);
    EXPECT_EQ(state.Seats[0].Vote, vtNone);
    EXPECT_EQ(state.Seats[1].Color, kSeatWithCard);
    ASSERT_EQ(calls.Cards.size(), 1u);
    // Cards go out as nine-digit zero-padded texts with their seat numbers, in seat order.
    EXPECT_EQ(calls.Cards[0].first, (QStringList {"000000500", "000000600"}));
    EXPECT_EQ(calls.Cards[0].second, (std::vector<std::int32_t> {1, 2}));

    // Taken out: the seat falls back to its plan name.
    block->Header.CardCount = 1;
    Panel(1).Card = -1;
    EXPECT_EQ(Read(), QStringLiteral("Карты в зале: 1"));
    EXPECT_EQ(state.Seats[1].Card, -1);
    EXPECT_EQ(state.Seats[1].Vote, vtNone);
    EXPECT_EQ(state.Seats[1].Rem, QStringLiteral("Место 1"));
    ASSERT_EQ(calls.Cards.size(), 2u);
    EXPECT_EQ(calls.Cards[1].first, (QStringList {"-1"}));
}

TEST_F(ConsoleReading, CardChangesWaitWhileSendingIsStoppedOrAModeRuns)
{
    // While sending is stopped, and then while a mode runs, changes are held. Seat 1's two changes
    // collapse into its last card, 600, and the pending list is empty once the changes are sent.
    state.StopSend = true;
    Panel(1).Card = 500;
    Read();
    Panel(1).Card = 600; // the same seat again: one entry
    Panel(2).Card = 500;
    Read();
    EXPECT_TRUE(calls.Cards.empty());
    state.StopSend = false;
    state.Mode.ModeType = kModeRegistration;
    Read();
    EXPECT_TRUE(calls.Cards.empty());
    state.Mode.ModeType = kModeNone;
    Read();
    ASSERT_EQ(calls.Cards.size(), 1u);
    EXPECT_EQ(calls.Cards[0].first, (QStringList {"000000600", "000000500"}));
    EXPECT_EQ(calls.Cards[0].second, (std::vector<std::int32_t> {1, 2}));
    EXPECT_TRUE(consoles.PendingCardChanges().empty());
}

TEST_F(ConsoleReading, VotesByMode)
{
    Panel(0).Card = 500;
    Panel(1).Card = 600;
    Read();
    state.Mode.ModeType = kModeRegistration;
    Panel(0).Vote = 1;
    Panel(1).Vote = 0;
    Read();
    EXPECT_EQ(state.Seats[0].Vote, vtRegistered);
    EXPECT_EQ(state.Seats[1].Vote, vtNotRegistered);

    // In this mode keys 1, 2 and 3 give positive, negative and neutral; key 0 leaves the previous
    // vote as it was.
    state.Mode.ModeType = 8;
    for (const auto& [key, vote] : {std::pair{1, vtPositive}, std::pair{2, vtNegative}, std::pair{3, vtNeutral}}) {
        Panel(0).Vote = std::uint8_t(key);
        Read();
        EXPECT_EQ(state.Seats[0].Vote, vote) << key;
    }
    Panel(0).Vote = 0; // no key: the vote stays
    Read();
    EXPECT_EQ(state.Seats[0].Vote, vtNeutral);
}

TEST_F(ConsoleReading, UnknownCardInAnOpenVote)
{
    Panel(0).Card = 500;
    Read();
    state.Mode.ModeType = 3;
    state.Seats[0].Vote = vtPositive;
    // Card 500 is now unknown, so seat 0 loses its card and its vote. Seat 1 keeps its stored card
    // 600 against the console's unknown 777 but has no vote.
    deputies = DeputySnapshot(); // the card is no longer a deputy's
    Read();
    EXPECT_EQ(state.Seats[0].Vote, vtNone);
    EXPECT_EQ(state.Seats[0].Card, -1);
    Panel(1).Card = 777;
    state.Seats[1].Card = 600;
    Read();
    EXPECT_EQ(state.Seats[1].Vote, vtNone);
    EXPECT_EQ(state.Seats[1].Card, 600);
}

TEST_F(ConsoleReading, SecretVoteCountsBlankCardsAndKeepsTheSeat)
{
    Panel(0).Card = 500;
    Read();
    // Blank card 900001 votes on seat 0 while the seat keeps deputy card 500 and its name; the
    // deputy card on seat 1 gets no vote.
    state.Mode = {3, 30, true, false, 30};
    state.BlankCards = {900001};
    Panel(0).Card = 900001;
    Panel(0).Vote = 2;
    Panel(1).Card = 600; // a deputy's own card is not accepted in a secret vote
    Panel(1).Vote = 1;
    block->Header.CardCount = 2;
    EXPECT_EQ(Read(), QStringLiteral("Карты 1 (2)"));
    EXPECT_EQ(state.Seats[0].Vote, vtNegative);
    EXPECT_EQ(state.Seats[0].Card, 500);
    EXPECT_EQ(state.Seats[0].Rem, QStringLiteral("Иванов И.И."));
    EXPECT_EQ(state.Seats[1].Vote, vtNone);
}

TEST_F(ConsoleReading, CourierCallsInWorkMode)
{
    Panel(1).Card = 500;
    Read();
    Panel(1).Lamp = link::LampGreen;
    Panel(3).Lamp = link::LampGreen;
    Read();
    Read();
    ASSERT_EQ(calls.CallLists.size(), 1u);
    // Each entry is the card in eight hex digits (500 is 000001F4) followed by the name; seat 3,
    // which has no card, shows FFFFFFFF and its plan name. A repeated reading with the same lamps
    // sends no second list.
    EXPECT_EQ(calls.CallLists[0].first,
              (QStringList {QStringLiteral("000001F4Иванов И.И."), QStringLiteral("FFFFFFFFМесто 3")}));
    EXPECT_EQ(calls.CallLists[0].second, (std::vector<std::int32_t> {1, 3}));
    Panel(1).Lamp = link::LampRed;
    Read();
    ASSERT_EQ(calls.CallLists.size(), 2u);
    EXPECT_EQ(calls.CallLists[1].second, (std::vector<std::int32_t> {3}));
    // One seat event for each of the two calls, and one more when seat 1's lamp turns red.
    EXPECT_EQ(calls.SeatEvents, (std::vector<std::pair<std::uint16_t, int>> {{24, 1}, {24, 3}, {25, 1}}));
    // Each row is under the name the call list shows.
    EXPECT_EQ(calls.SeatEventNames, (QStringList {QStringLiteral("Иванов И.И."), QStringLiteral("Место 3"),
                                                  QStringLiteral("Иванов И.И.")}));
    // In vote mode the lamp is not read as a call.
    Panel(2).Mode = 2;
    Panel(2).Lamp = link::LampGreen;
    Read();
    EXPECT_FALSE(state.Seats[2].Call);
}

TEST_F(ConsoleReading, ConsoleWhoseLockIsHeldIsSkippedAndLoggedOnce)
{
    // A lock value of 0 counts as taken. Once it is released the card is read; taking the lock
    // again logs a second warning.
    Panel(1).Lock = 0; // left taken by a process that died
    Panel(1).Card = 500;
    Read();
    Read();
    EXPECT_EQ(state.Seats[1].Card, -1);
    EXPECT_EQ(state.Seats[0].Color, kSeatNoCard); // the others were read
    ASSERT_EQ(calls.Log.size(), 1u);
    EXPECT_EQ(calls.Log[0].Level, MeetingLogLevel::Warning);
    EXPECT_EQ(calls.Log[0].Params, (MeetingLogParams {1}));
    link::ReleaseLock(Panel(1).Lock);
    Read();
    EXPECT_EQ(state.Seats[1].Card, 500);
    Panel(1).Lock = 0;
    Read();
    EXPECT_EQ(calls.Log.size(), 2u);
}

TEST_F(ConsoleReading, Commands)
{
    EXPECT_TRUE(consoles.PanelsSetMode(link::cmdVoteMode));
    EXPECT_EQ(block->Header.Command, link::cmdVoteMode);
    // After the command the header lock reads 1 again, the value that lets the next command
    // through.
    EXPECT_EQ(block->Header.Lock, 1);

    const std::pair<int, int> lamps[] = {{0, link::cmdBlack1}, {4, link::cmdYellow1}, {16, link::cmdRed1},
                                         {64, link::cmdGreen1}};
    for (const auto& [lamp, command] : lamps) {
        EXPECT_TRUE(consoles.PanelLedCourier(5, lamp));
        EXPECT_EQ(Panel(5).Command, command);
        EXPECT_EQ(Panel(5).Lock, 1);
    }
    Panel(5).Command = link::cmdNone;
    // Lamp values 0, 4, 16 and 64 map to the four lamp commands. The value 8 is refused and leaves
    // the command as it was, and consoles 144 and -1 are out of range.
    EXPECT_FALSE(consoles.PanelLedCourier(5, 8));
    EXPECT_EQ(Panel(5).Command, link::cmdNone);
    EXPECT_FALSE(consoles.PanelLedCourier(144, 16));
    EXPECT_FALSE(consoles.PanelLedCourier(-1, 16));

    // Every console below ConsoleCount gets black, and the entry at index 144 stays 0.
    consoles.PanelsLed(0);
    for (int i = 0; i < link::ConsoleCount; ++i)
        ASSERT_EQ(Panel(i).Command, link::cmdBlack1) << i;
    EXPECT_EQ(block->Panels[144].Command, 0);

    // With the header lock taken, the mode command fails and the earlier command stays.
    block->Header.Lock = 0;
    EXPECT_FALSE(consoles.PanelsSetMode(link::cmdWorkMode));
    EXPECT_EQ(block->Header.Command, link::cmdVoteMode);
}

TEST(ConsoleReadingWithoutBlock, DoesNothing)
{
    // Without a block, reading returns an empty text and every command returns false.
    ConsoleControl consoles(nullptr);
    MeetingState state;
    state.Seats.resize(3);
    RecordedCalls calls;
    ReadingCalls out {calls, calls, calls};
    const DeputySnapshot none;
    EXPECT_EQ(consoles.GetPanelState(state, {none, 0}, out), QString());
    EXPECT_FALSE(consoles.PanelsSetMode(link::cmdWorkMode));
    EXPECT_FALSE(consoles.PanelLedCourier(0, 16));
}

} // namespace
} // namespace rudivi::server
