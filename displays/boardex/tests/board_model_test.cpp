// The board's model: what each push and each tick does to the board state.
#include "displays/boardex/board_model.h"

#include "runtime/datetime_format.h"
#include "server/forms/tests/picture_bytes.h"
#include "runtime/myinifiles.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>

namespace rudivi::boardex {
namespace {

using link::TArrayOfVariant;
using link::TVariant;

// Short builders for the variant values a push carries, so each case table stays on a few lines.
TVariant I(int v) { return TVariant::Integer(v); }
TVariant B(bool v) { return TVariant::Boolean(v); }
TVariant T(const char* v) { return TVariant::Text(QString::fromUtf8(v)); }

// A model together with everything it logs: each line the model reports is appended to log, so
// tests can count and search the complaints.
struct TBoard {
    QStringList log;
    // log is declared before model, so the list already exists when the model is built with a sink
    // that appends to it.
    BoardModel model{kTimerIntervalMs, [this](const QString& line) { log << line; }};

    // The model put into a state by a push.
    void Enter(int state)
    {
        // The result states are reached through their own pushes (REGIST, VOTE); any other state
        // but idle through RUN with the state as its type, 60 seconds and not secret. Idle needs
        // no push.
        if (state == bsRegistResult)
            model.NewMessage("REGIST", {I(100), I(67), I(80), I(20), B(true)});
        else if (state == bsVoteResult)
            model.NewMessage("VOTE", {I(100), I(70), I(20), I(10), I(0), I(100), B(true), I(15), B(false)});
        else if (state != bsIdle)
            model.NewMessage("RUN", {I(state), TVariant::Cardinal(60), B(false)});
    }
};

// One row of the push table: the state to start from, the verb and its values, the state expected
// after it and whether both windows must be repainted.
struct TVerbCase {
    const char* name;
    int startState;
    const char* verb;
    TArrayOfVariant params;
    int state;
    bool repaint; // both windows
};

// Runs StateAndRepaint once for each TVerbCase row below.
class BoardVerbs : public ::testing::TestWithParam<TVerbCase> {};

// Checks the start state first, so a failing row points at the push under test and not at Enter;
// no push may ever answer with a bar-only update.
TEST_P(BoardVerbs, StateAndRepaint)
{
    const TVerbCase& c = GetParam();
    TBoard board;
    board.Enter(c.startState);
    ASSERT_EQ(board.model.BoardState(), c.startState);
    const TBoardUpdate update = board.model.NewMessage(c.verb, c.params);
    EXPECT_EQ(board.model.BoardState(), c.state);
    EXPECT_EQ(update.repaintMain, c.repaint);
    EXPECT_EQ(update.repaintSecond, c.repaint);
    EXPECT_FALSE(update.barOnly);
}

// SPEAKER repaints only while idle or in a speech; in a result or in countdown 3 the state stays
// and nothing is repainted. RUN with type 12, type 0 or no values, STOP, CLEAR, CHAPTER, STOPPHOTO
// and an unknown verb all end in idle. The case name becomes the test's name, so each must be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Pushes, BoardVerbs,
    ::testing::Values(
        TVerbCase{"SpeakerWhileIdle", bsIdle, "SPEAKER", {T("Иванов Иван"), T("Ivanov Ivan")}, bsIdle, true},
        TVerbCase{"SpeakerDuringSpeech", bsSpeech, "SPEAKER", {T("Иванов"), T("Ivanov")}, bsSpeech, true},
        TVerbCase{"SpeakerDuringVoteResult", bsVoteResult, "SPEAKER", {T("Иванов"), T("Ivanov")}, bsVoteResult, false},
        TVerbCase{"SpeakerDuringCountdown", 3, "SPEAKER", {T("Иванов"), T("Ivanov")}, 3, false},
        TVerbCase{"PauseKeepsTheCountdown", bsSpeech, "PAUSE", {B(true)}, bsSpeech, true},
        TVerbCase{"RunSpeech", bsIdle, "RUN", {I(1), TVariant::Cardinal(45), B(false)}, bsSpeech, true},
        TVerbCase{"RunVoteOverResult", bsVoteResult, "RUN", {I(9), TVariant::Cardinal(30), B(true)}, 9, true},
        TVerbCase{"RunUnknownTypeOnlyClears", bsVoteResult, "RUN", {I(12), TVariant::Cardinal(30), B(false)}, bsIdle, true},
        TVerbCase{"RunTypeZeroOnlyClears", bsSpeech, "RUN", {I(0), TVariant::Cardinal(30), B(false)}, bsIdle, true},
        TVerbCase{"RunWithoutValuesOnlyClears", bsIdle, "RUN", {}, bsIdle, true},
        TVerbCase{"Stop", 5, "STOP", {TVariant::Null()}, bsIdle, true},
        TVerbCase{"Clear", bsRegistResult, "CLEAR", {TVariant::Null()}, bsIdle, true},
        TVerbCase{"VoteFromTheServer", 9, "VOTE",
                  {I(100), I(70), I(20), I(10), I(0), I(100), B(true), I(15), B(false)}, bsVoteResult, true},
        // The test page sends eight values and the kind as a Byte.
        TVerbCase{"VoteFromTheTestPage", bsIdle, "VOTE",
                  {I(100), I(70), I(20), I(10), I(0), I(100), B(true), TVariant::Byte(15)}, bsVoteResult, true},
        TVerbCase{"VoteWithShortList", bsIdle, "VOTE", {I(5)}, bsVoteResult, true},
        TVerbCase{"RegistFromTheServer", 2, "REGIST", {TVariant::Byte(100), I(67), I(80), I(20), B(true)},
                  bsRegistResult, true},
        TVerbCase{"RegistFromTheTestPage", bsIdle, "REGIST", {I(90), I(60), I(50), I(40), B(false)}, bsRegistResult,
                  true},
        TVerbCase{"Chapter", bsSpeech, "CHAPTER", {I(15), T("Пункт"), T("Item")}, bsIdle, true},
        TVerbCase{"StopPhoto", bsVoteResult, "STOPPHOTO", {}, bsIdle, true},
        TVerbCase{"StopVideo", bsIdle, "STOPVIDEO", {}, bsIdle, true},
        TVerbCase{"UnknownVerbOnlyClears", bsRegistResult, "WHATEVER", {I(1)}, bsIdle, true}),
    [](const auto& info) { return std::string(info.param.name); });

// STOP after a vote result keeps the first text (the total, "100") and empties the other four,
// clears the decision and sets the mode seconds to 0.
TEST(BoardModel, AllHideKeepsTheTotalAndClearsTheRest)
{
    TBoard board;
    board.Enter(bsVoteResult);
    board.model.NewMessage("STOP", {});
    EXPECT_EQ(board.model.ResultTexts()[0], "100");
    // Indices 1 to 4 of the five result texts.
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_TRUE(board.model.ResultTexts()[i].isEmpty()) << i;
    EXPECT_FALSE(board.model.Passed());
    EXPECT_EQ(board.model.ModeSeconds(), 0);
}

// In VOTE the first five integers become the five texts, then come the base (97), the decision,
// the kind (16) and whether the not-voted row is shown. REGIST always sets kind 13 and turns a
// Byte total into the same text as an integer.
TEST(BoardModel, ResultValuesAreKeptAsText)
{
    TBoard board;
    board.model.NewMessage("VOTE", {I(100), I(70), I(20), I(10), I(3), I(97), B(true), I(16), B(true)});
    EXPECT_EQ(board.model.ResultTexts(), (std::array<QString, 5>{"100", "70", "20", "10", "3"}));
    EXPECT_EQ(board.model.Base(), 97);
    EXPECT_TRUE(board.model.Passed());
    EXPECT_EQ(board.model.ResultKind(), 16);
    EXPECT_TRUE(board.model.ShowNotVoted());

    // The decision of REGIST is its fifth value, here false.
    board.model.NewMessage("REGIST", {TVariant::Byte(100), I(67), I(80), I(20), B(false)});
    EXPECT_EQ(board.model.ResultKind(), 13);
    EXPECT_EQ(board.model.ResultTexts()[0], "100");
    EXPECT_EQ(board.model.ResultTexts()[3], "20");
    EXPECT_FALSE(board.model.Passed());
}

// RUN type 12 and VOTE kind 14 each log one line that names the number; the third push, kind 100,
// adds no line, so exactly two are expected.
TEST(BoardModel, UnknownModeAndResultKindsAreLogged)
{
    TBoard board;
    board.model.NewMessage("RUN", {I(12), I(30), B(false)});
    board.model.NewMessage("VOTE", {I(100), I(70), I(20), I(10), I(0), I(100), B(true), I(14)});
    board.model.NewMessage("VOTE", {I(100), I(70), I(20), I(10), I(0), I(100), B(true), I(100)});
    // The log is joined into the failure message to show what was logged.
    ASSERT_EQ(board.log.size(), 2) << board.log.join('\n').toStdString();
    EXPECT_TRUE(board.log[0].contains("12"));
    EXPECT_TRUE(board.log[1].contains("14"));
}

// Names are trimmed, blanks and CR LF included, and only the first blank between words becomes a
// line feed. A CR LF pair inside is removed ("ПетровПётр"), a lone line feed is kept, an empty
// name stays empty. Both languages are handled alike.
TEST(BoardModel, SpeakerNameSplitsAtTheFirstBlank)
{
    const struct {
        const char* sent;
        const char* shown;
    } cases[] = {
        {"Иванов", "Иванов"},
        {"  Иванов Иван Иванович \r\n", "Иванов\nИван Иванович"},
        {"Петров\r\nПётр", "ПетровПётр"},
        {"Сидоров\nС.", "Сидоров\nС."},
        {"", ""},
    };
    // A fresh board for each case, so one name cannot leak into the next.
    for (const auto& c : cases) {
        TBoard board;
        board.model.NewMessage("SPEAKER", {T(c.sent), T(c.sent)});
        EXPECT_EQ(board.model.Speaker().sRussian, QString::fromUtf8(c.shown)) << c.sent;
        EXPECT_EQ(board.model.Speaker().sVelmor, QString::fromUtf8(c.shown)) << c.sent;
    }
}

// Per the cases, a Russian chapter of 301 letters drops the size from 30 to 26, a Velmor one of
// 351 to 22, both at 401 to 18; empty texts keep 30.
TEST(BoardModel, ChapterSizeDropsWithLength)
{
    const struct {
        int russianLength, velmorLength, size;
    } cases[] = {
        {300, 10, 30},
        {301, 10, 26},
        {10, 351, 22},
        {401, 401, 18},
        {0, 0, 30},
    };
    // The speaker is set first to show that CHAPTER empties it.
    for (const auto& c : cases) {
        TBoard board;
        board.model.NewMessage("SPEAKER", {T("Иванов"), T("Ivanov")});
        // QString(n, letter) builds a text of exactly n letters.
        board.model.NewMessage("CHAPTER", {I(15), TVariant::Text(QString(c.russianLength, u'а')),
                                           TVariant::Text(QString(c.velmorLength, u'b'))});
        EXPECT_EQ(board.model.ChapterFontSize(), c.size) << c.russianLength << " " << c.velmorLength;
        EXPECT_TRUE(board.model.Speaker().sRussian.isEmpty());
    }
}

// The chapter is trimmed and its CR LF pair removed (" \nПункт\r\n первый " gives "Пункт первый"),
// while the Velmor lone line feed stays. CLEAR empties both texts.
TEST(BoardModel, ChapterKeepsALoneLineFeed)
{
    TBoard board;
    board.model.NewMessage("CHAPTER", {I(15), T(" \nПункт\r\n первый "), T("Item\none")});
    EXPECT_EQ(board.model.Chapter().sRussian, QString::fromUtf8("Пункт первый"));
    EXPECT_EQ(board.model.Chapter().sVelmor, QString::fromUtf8("Item\none"));
    board.model.NewMessage("CLEAR", {});
    EXPECT_EQ(board.model.Chapter(), TLangString());
}

// Two seconds give 20 ticks. Ticks 1 to 20 each count one and repaint the bar only; tick 21 moves
// to bsTimeOver with a full repaint of both windows, and a tick after that repaints nothing.
TEST(BoardModel, SpeechCountsDownToTimeOver)
{
    TBoard board;
    board.model.NewMessage("RUN", {I(1), TVariant::Cardinal(2), B(false)});
    EXPECT_EQ(board.model.TotalTicks(), 20);
    for (int i = 1; i <= 20; ++i) {
        const TBoardUpdate update = board.model.Tick();
        EXPECT_TRUE(update.barOnly);
        EXPECT_EQ(board.model.ElapsedTicks(), i);
    }
    const TBoardUpdate over = board.model.Tick();
    EXPECT_EQ(board.model.BoardState(), bsTimeOver);
    EXPECT_FALSE(over.barOnly);
    EXPECT_TRUE(over.repaintMain && over.repaintSecond);
    EXPECT_FALSE(board.model.Tick().repaintMain);
}

// While paused a tick still repaints the bar but does not count, so elapsed stays at 1 after five
// of them. A new RUN unpauses and restarts from zero: one tick gives 1 again.
TEST(BoardModel, PauseHoldsTheTicksAndRunClearsIt)
{
    TBoard board;
    board.model.NewMessage("RUN", {I(1), TVariant::Cardinal(60), B(false)});
    board.model.Tick();
    board.model.NewMessage("PAUSE", {B(true)});
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(board.model.Tick().barOnly);
    EXPECT_EQ(board.model.ElapsedTicks(), 1);
    board.model.NewMessage("RUN", {I(1), TVariant::Cardinal(60), B(false)});
    EXPECT_FALSE(board.model.Paused());
    board.model.Tick();
    EXPECT_EQ(board.model.ElapsedTicks(), 1);
}

// Countdown 3 of 1 second has 10 ticks; after 15 the count stops at 10 and the state stays 3
// instead of moving to time over.
TEST(BoardModel, ModeCountdownStaysFullUntilTheResult)
{
    TBoard board;
    board.model.NewMessage("RUN", {I(3), TVariant::Cardinal(1), B(false)});
    for (int i = 0; i < 15; ++i)
        board.model.Tick();
    EXPECT_EQ(board.model.BoardState(), 3);
    EXPECT_EQ(board.model.ElapsedTicks(), 10);
}

// RUN with 0 seconds has no ticks and moves to time over at the first tick. Idle and the two
// result states ask for no repaint on a tick.
TEST(BoardModel, ZeroSecondsAndResultsDoNotTick)
{
    TBoard board;
    board.model.NewMessage("RUN", {I(1), TVariant::Cardinal(0), B(false)});
    EXPECT_EQ(board.model.TotalTicks(), 0);
    board.model.Tick();
    EXPECT_EQ(board.model.BoardState(), bsTimeOver);
    for (const int state : {bsIdle, bsRegistResult, bsVoteResult}) {
        TBoard other;
        other.Enter(state);
        const TBoardUpdate update = other.model.Tick();
        EXPECT_FALSE(update.repaintMain || update.repaintSecond) << state;
    }
}

// 4000000000 does not fit a signed 32-bit value, so the seconds are held at INT32_MAX, and the
// ticks, ten per second, are counted in 64 bits.
TEST(BoardModel, CardinalSecondsBeyondIntegerAreKeptInRange)
{
    TBoard board;
    board.model.NewMessage("RUN", {I(2), TVariant::Cardinal(4000000000u), B(false)});
    EXPECT_EQ(board.model.ModeSeconds(), INT32_MAX);
    EXPECT_EQ(board.model.TotalTicks(), std::int64_t(INT32_MAX) * 10);
}

// A PNG of the given size filled with blue.
QByteArray PngBytes(int w, int h)
{
    return server::testing::PngPicture(w, h, Qt::blue);
}

// CARD&PHOTO carries a card number, the caption and the picture bytes. STOP keeps the photo, and
// only STOPPHOTO removes it.
TEST(BoardModel, PhotoAndItsCaption)
{
    TBoard board;
    board.model.NewMessage("CARD&PHOTO", {T("000000123"), T("Иванов И.И."), TVariant::Bytes(PngBytes(40, 50))});
    EXPECT_EQ(board.model.Photo().size(), QSize(40, 50));
    EXPECT_EQ(board.model.PhotoCaption(), QString::fromUtf8("Иванов И.И."));
    // The photo stays across states until it is removed.
    board.model.NewMessage("STOP", {});
    EXPECT_FALSE(board.model.Photo().isNull());
    board.model.NewMessage("STOPPHOTO", {});
    EXPECT_TRUE(board.model.Photo().isNull());
}

// Each broken picture replaces a good one: the photo becomes null, the caption is still taken from
// the push and one line is logged.
TEST(BoardModel, UndecodablePhotoEmptiesThePhoto)
{
    // The truncated PNG is given with its length, 11, so the byte array holds exactly those bytes.
    for (const QByteArray& bytes : {QByteArray("not a picture"), QByteArray("\x89PNG broken", 11), QByteArray()}) {
        TBoard board;
        board.model.NewMessage("CARD&PHOTO", {T("1"), T("Первый"), TVariant::Bytes(PngBytes(10, 10))});
        board.model.NewMessage("CARD&PHOTO", {T("2"), T("Второй"), TVariant::Bytes(bytes)});
        EXPECT_TRUE(board.model.Photo().isNull());
        EXPECT_EQ(board.model.PhotoCaption(), QString::fromUtf8("Второй"));
        EXPECT_EQ(board.log.size(), 1);
    }
}

// VIDEO carries the address, x, y, width and height. The cases accept 320x240 and 4096x4096 and
// refuse zero, negative or above 4096; a refusal logs one line.
TEST(BoardModel, VideoRectangleIsChecked)
{
    const struct {
        int w, h;
        bool starts;
    } cases[] = {{320, 240, true}, {0, 240, false}, {320, -1, false}, {4096, 4096, true}, {4097, 10, false},
                 {10, 5000, false}};
    for (const auto& c : cases) {
        TBoard board;
        const TBoardUpdate update =
            board.model.NewMessage("VIDEO", {T("udp://@127.0.0.1:5004"), I(100), I(50), I(c.w), I(c.h)});
        // A refused rectangle still ends the video that plays.
        EXPECT_EQ(update.video, c.starts ? TBoardUpdate::TVideo::Start : TBoardUpdate::TVideo::Stop) << c.w << "x" << c.h;
        EXPECT_EQ(board.log.isEmpty(), c.starts);
        if (c.starts) {
            EXPECT_EQ(update.videoRect, QRect(100, 50, c.w, c.h));
            EXPECT_EQ(update.videoAddress, "udp://@127.0.0.1:5004");
        }
    }
    // STOPVIDEO always answers Stop.
    TBoard board;
    EXPECT_EQ(board.model.NewMessage("STOPVIDEO", {}).video, TBoardUpdate::TVideo::Stop);
}

// With no file the first screen is Russian and the second Velmor, and clock and result are shown.
// Screen keys are read from [Main] and the time server from [NTP]. LanguageIsVelmor takes a screen
// number, so swapping the numbers swaps the languages.
TEST(BoardSettings, DefaultsAndKeys)
{
    QStringList empty;
    TMyIniFile none(&empty);
    const TBoardSettings d = ReadBoardSettings(none);
    EXPECT_EQ(d.screenRussian, 1);
    EXPECT_EQ(d.screenVelmor, 2);
    EXPECT_EQ(d.clockFormat.sRussian, QString::fromUtf8("hh:nn, d mmmm yyyy г."));
    EXPECT_TRUE(d.clockFormat.sVelmor.startsWith("hh:nn, yyyy "));
    EXPECT_TRUE(d.clockFormat.sVelmor.endsWith(" d mmmm"));
    EXPECT_TRUE(d.showClock && d.showResult);
    EXPECT_FALSE(LanguageIsVelmor(d.screenRussian));
    EXPECT_TRUE(LanguageIsVelmor(d.screenVelmor));

    QStringList lines{"[Main]", "ScreenRussian=2", "ScreenVelmor=1", "ShowClock=0", "ShowResult=0",
                      "FormatRussian=hh:nn", "[NTP]", "Server=127.0.0.1"};
    TMyIniFile file(&lines);
    const TBoardSettings s = ReadBoardSettings(file);
    EXPECT_TRUE(LanguageIsVelmor(s.screenRussian));
    EXPECT_FALSE(LanguageIsVelmor(s.screenVelmor));
    EXPECT_FALSE(s.showClock || s.showResult);
    EXPECT_EQ(s.clockFormat.sRussian, "hh:nn");
    EXPECT_EQ(s.ntpServer, "127.0.0.1");
}

} // namespace
} // namespace rudivi::boardex

namespace rudivi::boardex {
namespace {

// March 8 at 9:05: the Russian text gives the genitive month and the year mark. The Velmor text
// puts the year first and ends with day and month name, taken from VelmorMonthNames at index 2 for
// March. A format of "mmmm" alone yields just that name.
TEST(BoardClock, EachWindowInItsLanguage)
{
    SetRussianFormat();
    TBoardSettings settings = DefaultBoardSettings();
    const QDateTime at(QDate(2026, 3, 8), QTime(9, 5));
    EXPECT_EQ(ClockText(settings, false, at), QString::fromUtf8("09:05, 8 марта 2026 г."));
    const QString velmor = ClockText(settings, true, at);
    EXPECT_TRUE(velmor.startsWith("09:05, 2026 ")) << velmor.toStdString();
    EXPECT_TRUE(velmor.endsWith(QStringLiteral(" 8 ") + VelmorMonthNames()[2])) << velmor.toStdString();
    settings.clockFormat.sVelmor = "mmmm";
    EXPECT_EQ(ClockText(settings, true, at), VelmorMonthNames()[2]);
}

} // namespace
} // namespace rudivi::boardex
