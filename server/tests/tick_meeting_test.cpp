// The tick over every mode: speech time with its pause, a registration and a
// vote to the end of their countdown, and a countdown that never ends.
#include <gtest/gtest.h>

#include <memory>

#include <QTemporaryDir>

#include "server/meeting/console_control.h"
#include "server/meeting/meeting_model.h"
#include "server/meeting/protocol_file.h"
#include "server/tests/meeting_doubles.h"
#include "server/meeting/tick_meeting.h"

namespace rudivi::server {
namespace {

using testing::RecordedCalls;

// The members are built in the order they are declared, and the code relies on that order:
// protocol reads dir and now, tickCalls takes protocol, and tick takes model, consoles and
// tickCalls. Moving a member above anything it uses would hand it an object that is not built yet.
class Tick : public ::testing::Test {
protected:
    // The block sits on the heap behind a unique_ptr, so the raw pointer given to consoles stays
    // fixed. The tests then play the consoles' side by writing block->Panels and block->Header
    // directly.
    std::unique_ptr<link::TPanelsBlock> block = std::make_unique<link::TPanelsBlock>();
    ConsoleControl consoles {block.get(), std::chrono::milliseconds(20)};
    MeetingModel model;
    RecordedCalls calls;
    QTemporaryDir dir;
    QDateTime now {QDate(2026, 12, 16), QTime(10, 20, 30)};
    ProtocolFile protocol {dir.path(), now};
    // One RecordedCalls object fills six of the roles, so calls.Order can show the order of calls
    // across all of them, as RegistrationWithoutAnItemRecordsATechnicalOne checks.
    TickCalls tickCalls {calls, calls, calls, calls, calls, calls, protocol};
    MeetingTick tick {model, consoles, tickCalls};

    void SetUp() override
    {
        // Three seats, indices 0 to 2, matching the Panels[0..2] the tests write.
        testing::SetUpHall(model, *block, 3);
        calls.Settings = {4, 7, false, false};
    }

    // The fields are set in the order ModeType, Seconds, Secret, Paused, CountdownSteps;
    // PausedSpeechTimeAtZeroStillEnds relies on this by passing Paused true and 0 steps. A started
    // mode is therefore unpaused, with its countdown equal to its seconds.
    void Start(int type, std::uint32_t seconds, bool secret = false)
    {
        model.With([&](MeetingState& s) { s.Mode = {type, seconds, secret, false, seconds}; });
    }
    ModeState Mode()
    {
        return model.With([](MeetingState& s) { return s.Mode; });
    }
    // i restarts at 0 on each call, so the second argument runs 0, 1000, 2000 and so on within one
    // call only. now never moves, which keeps the clock text and the technical item text fixed.
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            tick.Step(now, 1000 * i);
    }
    // Every text sent to the countdown panel, oldest first, including the empty text that clears
    // it.
    QStringList CountdownPanel() const
    {
        QStringList shown;
        for (const auto& [index, text] : calls.Panels)
            if (index == kPanelCountdown)
                shown << text;
        return shown;
    }
};

// With 60 seconds, 59 ticks show 59 down to 1 and leave the mode running. The 60th tick ends it,
// clears the microphones once, logs one event and clears the countdown panel.
TEST_F(Tick, SpeechTimeCountsDownAndSwitchesTheMicrophonesOff)
{
    Start(kModeSpeech, 60);
    Ticks(59);
    EXPECT_EQ(Mode().ModeType, kModeSpeech);
    EXPECT_EQ(calls.ClearMicsCount, 0);
    QStringList expected;
    for (int n = 59; n >= 1; --n)
        expected << QString::number(n);
    EXPECT_EQ(CountdownPanel(), expected);
    Ticks(1);
    EXPECT_EQ(Mode().ModeType, kModeNone);
    EXPECT_EQ(calls.ClearMicsCount, 1);
    EXPECT_EQ(calls.LogTexts(MeetingLogLevel::Event), (QStringList {"Выступление закончено"}));
    EXPECT_EQ(calls.LastPanel(kPanelCountdown), QString());
    EXPECT_EQ(block->Header.Command, link::cmdNone); // speech time sends no console command
}

// 12 seconds less 2 ticks leaves 10 steps. Five paused ticks keep those 10 and show nothing new,
// and one tick after the pause ends takes the count to 9 and shows "9".
TEST_F(Tick, PausedSpeechTimeKeepsItsSteps)
{
    Start(kModeSpeech, 12);
    Ticks(2);
    model.With([](MeetingState& s) { s.Mode.Paused = true; });
    const size_t shown = CountdownPanel().size();
    Ticks(5);
    EXPECT_EQ(Mode().CountdownSteps, 10u);
    EXPECT_EQ(CountdownPanel().size(), shown);
    model.With([](MeetingState& s) { s.Mode.Paused = false; });
    Ticks(1);
    EXPECT_EQ(Mode().CountdownSteps, 9u);
    EXPECT_EQ(calls.LastPanel(kPanelCountdown), QStringLiteral("9"));
}

// The steps are already 0 and the mode is paused, yet one tick still ends the mode, so a pause
// cannot hold a finished countdown open.
TEST_F(Tick, PausedSpeechTimeAtZeroStillEnds)
{
    Start(kModeSpeech, 1);
    model.With([](MeetingState& s) { s.Mode = {kModeSpeech, 1, false, true, 0}; });
    Ticks(1);
    EXPECT_EQ(Mode().ModeType, kModeNone);
    EXPECT_EQ(calls.ClearMicsCount, 1);
}

// Card 500 is set before the countdown but stays -1 in the seat for 29 ticks. The 30th tick reads
// both consoles: vote 1 counts for and vote 2 against. The panel gets 31 texts: 29 down to 0, then
// the empty text that clears it.
TEST_F(Tick, VoteReadsTheConsolesOnceAtZero)
{
    model.With([](MeetingState& s) { s.ItemRussian = QStringLiteral("О бюджете"); });
    for (int seat = 0; seat < 3; ++seat)
        block->Panels[seat].Mode = 2;
    Start(3, 30);
    block->Panels[0].Card = 500;
    block->Panels[0].Vote = 1;
    Ticks(29);
    EXPECT_EQ(model.With([](MeetingState& s) { return s.Seats[0].Card; }), -1); // not read during the countdown
    EXPECT_TRUE(calls.Votes.empty());
    block->Panels[1].Card = 600;
    block->Panels[1].Vote = 2;
    Ticks(1);
    const ModeState mode = Mode();
    EXPECT_EQ(mode.ModeType, kModeNone);
    EXPECT_FALSE(mode.Secret);
    EXPECT_EQ(block->Header.Command, link::cmdWorkMode);
    ASSERT_EQ(calls.Votes.size(), 1u);
    EXPECT_EQ(calls.Votes[0].For, 1);
    EXPECT_EQ(calls.Votes[0].Against, 1);
    ASSERT_EQ(calls.Rows.size(), 1u);
    EXPECT_EQ(calls.Rows[0].Votes, (std::vector<std::int16_t> {vtPositive, vtNegative}));
    EXPECT_TRUE(calls.Events.empty()); // an item was sent
    EXPECT_EQ(calls.LastPanel(kPanelCountdown), QString());
    const QStringList shown = CountdownPanel();
    ASSERT_EQ(shown.size(), 31);
    EXPECT_EQ(shown.first(), QStringLiteral("29"));
    EXPECT_EQ(shown[29], QStringLiteral("0"));
    // The next tick reads the consoles again and counts nothing.
    Ticks(1);
    // The mode has already ended, so the extra tick leaves CountdownSteps at 0 instead of taking
    // it below zero.
    EXPECT_EQ(Mode().CountdownSteps, 0u);
}

// With no item set, the tick records a technical item: "@" followed by now's time and date. It
// goes out as event 0 and becomes ItemRussian, before the board, store and protocol steps in that
// order.
TEST_F(Tick, RegistrationWithoutAnItemRecordsATechnicalOne)
{
    block->Panels[0].Card = 500;
    block->Panels[0].Vote = 1;
    Start(kModeRegistration, 2);
    Ticks(2);
    ASSERT_EQ(calls.Events.size(), 1u);
    EXPECT_EQ(calls.Events[0].first, 0);
    EXPECT_EQ(calls.Events[0].second, QStringLiteral("@10:20:30 16.12.2026"));
    EXPECT_EQ(model.With([](MeetingState& s) { return s.ItemRussian; }), QStringLiteral("@10:20:30 16.12.2026"));
    EXPECT_EQ(calls.Order, (std::vector<std::string> {"event", "board", "store", "protocol+1"}));
    ASSERT_EQ(calls.Regist.size(), 1u);
    EXPECT_EQ(calls.Regist[0].Registered, 1);
    EXPECT_EQ(calls.Regist[0].NotRegistered, 0);
    EXPECT_TRUE(QFile::exists(protocol.Path()));
}

// The store fails, yet the mode still ends, loses its secret flag, puts the consoles back in work
// mode and logs exactly one error. Later ticks neither wrap the count nor push a second vote.
TEST_F(Tick, FailedStoreStillEndsTheMode)
{
    calls.StoreFails = true;
    Start(8, 1, true);
    Ticks(1);
    EXPECT_EQ(Mode().ModeType, kModeNone);
    EXPECT_FALSE(Mode().Secret);
    EXPECT_EQ(block->Header.Command, link::cmdWorkMode);
    EXPECT_EQ(calls.LogTexts(MeetingLogLevel::Error).size(), 1);
    Ticks(3);
    EXPECT_EQ(Mode().CountdownSteps, 0u); // no wrap
    EXPECT_EQ(calls.Votes.size(), 1u);
}

// The unsigned count starts at 0 and each tick takes one off, so 0 - 3 wraps to 2^32 - 3 =
// 4294967293. The mode never reaches its end and no vote is counted.
TEST_F(Tick, ZeroSecondsWrapsAndNeverEndsByItself)
{
    Start(5, 0);
    Ticks(3);
    EXPECT_EQ(Mode().ModeType, 5);
    EXPECT_EQ(Mode().CountdownSteps, 4294967293u);
    EXPECT_TRUE(calls.Votes.empty());
}

// An idle tick still reads the consoles, which puts card 600 from panel 2 into seat 2. It shows
// the clock from now and a card count taken from Header.CardCount.
TEST_F(Tick, IdleTickReadsTheConsolesAndShowsTheClock)
{
    block->Panels[2].Card = 600;
    block->Header.CardCount = 1;
    Ticks(1);
    EXPECT_EQ(model.With([](MeetingState& s) { return s.Seats[2].Card; }), 600);
    EXPECT_EQ(calls.LastPanel(kPanelClock), QStringLiteral("10:20:30, 16.12.26"));
    EXPECT_EQ(calls.LastPanel(kPanelCards), QStringLiteral("Карты в зале: 1"));
}

} // namespace
} // namespace rudivi::server
