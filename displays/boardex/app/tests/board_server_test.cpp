// Boardex in this process on two offscreen screens against the real Server
// (a process of its own, with Padmux, Relayon and the real PostgreSQL) and
// 144 simulated consoles: a scripted Operator sends a speaker, an agenda item,
// a registration and a vote; the consoles vote; both board windows show each
// in their own language.
#include "displays/boardex/app/tests/board_program_fixture.h"

#include "controls/forms/unit_dbl.h"
#include "controls/forms/unit_zzz.h"
#include "testing/consolesim/console_sim.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/wsclient/ws_client.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QThread>

#include <iostream>

namespace rudivi::boardex {
namespace {

using board_tests::BoardItem;
using board_tests::ProcessUntil;
using board_tests::TBoardexHost;
using link::TVariant;
using rudivi::testing::TConsoleSim;
using rudivi::testing::TWsClient;
using server::testing::TServerFolder;
using server::testing::TServerRun;

// Consoles past the list of active cards get card -1 in SetKeys.
constexpr int kConsoles = 144;

class BoardServerTest : public rudivi::testing::TDisplayTest {
protected:
    void SetUp() override
    {
        TDisplayTest::SetUp();
        std::string connection;
        // The case's own scratch database; its connection string is used right away to read the
        // active cards.
        FFolder = board_tests::CaseServerFolder(&connection);
        ASSERT_NE(FFolder, nullptr);
        server::TDbQueue queue;
        server::TDatabase db(queue);
        db.Open(connection);
        // The active deputies' cards, in card order, become the first consoles' cards.
        for (const server::TDbRow& row : db.Exec(QStringLiteral("select card from vote.deputate where active order by card")).rows)
            FCards.push_back(row.Int("card"));
        db.Close();
        ASSERT_TRUE(FBoardDir.isValid());
        FBoardFolder = FBoardDir.path() + QLatin1Char('/');
        // The board's folder is a temporary directory; its Boardex.cfg points the clock at
        // loopback, where FNtp answers.
        board_tests::WriteBoardexCfg(FBoardFolder);
    }

    void TearDown() override
    {
        // The hall stops first, so no simulated console talks to a server that is going away. The
        // server's output and the board's log lines are printed only when the case failed.
        FHall.Stop();
        if (HasFailure() && FServer)
            std::cout << FServer->Output().toStdString() << std::endl;
        if (HasFailure() && FBoard)
            std::cout << FBoard->lines.join(QLatin1Char('\n')).toStdString() << std::endl;
        FBoard.reset();
        FOperator.reset();
        FServer.reset();
        TDisplayTest::TearDown();
    }

    void StartServer()
    {
        FServer = std::make_unique<TServerRun>(*FFolder);
        ASSERT_TRUE(FServer->WaitForLine(QStringLiteral("заседание"))) << FServer->Output().toStdString();
        // The operator connects by loopback on port 33000.
        FOperator = std::make_unique<TWsClient>(QStringLiteral("127.0.0.1"), 33000);
        QElapsedTimer waited;
        waited.start();
        // Logon is retried every 200 ms until it succeeds or the server patience runs out.
        while (!FOperator->LogIn(QStringLiteral("Operator")) && waited.elapsed() < server::testing::kPatienceMs)
            QThread::msleep(200);
        ASSERT_TRUE(FOperator->Connected());
    }

    // The consoles' keys: the first `forCount` press "for", the next
    // `againstCount` "against", the rest nothing.
    void SetKeys(int forCount, int againstCount)
    {
        FHall.With([&](TConsoleSim& sim) {
            for (int c = 0; c < kConsoles; ++c) {
                link::TPanelStatus& s = sim.Status(c);
                s.Card = c < int(FCards.size()) ? FCards[std::size_t(c)] : -1;
                // For example, SetKeys(60, 20) makes consoles 0–59 vote 1, consoles 60–79 vote 2
                // and the rest 0.
                s.Vote = c < forCount ? 1 : c < forCount + againstCount ? 2 : 0;
            }
        });
    }

    void Send(const QString& verb, const link::TArrayOfVariant& values)
    {
        // Every operator command must be answered with an "OK" header.
        ASSERT_EQ(FOperator->Send(verb, values).Header, "OK") << verb.toStdString();
    }

    std::unique_ptr<TServerFolder> FFolder;
    std::vector<std::int32_t> FCards;
    QTemporaryDir FBoardDir;
    QString FBoardFolder;
    TConsoleSim FSim;
    rudivi::testing::TConsoleHall FHall{FSim, kConsoles};
    std::unique_ptr<TServerRun> FServer;
    std::unique_ptr<TWsClient> FOperator;
    std::unique_ptr<TBoardexHost> FBoard;
    // The loopback clock server that the Boardex.cfg written in SetUp points to.
    rudivi::testing::TLoopbackNtp FNtp;
};

TEST_F(BoardServerTest, SpeakerItemRegistrationAndVoteShowOnBothScreensInTheirLanguages)
{
    // At least 100 cards, so that 90 registrations, and 60 plus 20 votes, fit among the active
    // deputies.
    ASSERT_GE(FCards.size(), 100u);
    // Keys are cleared before the server starts, so that no console presses anything early.
    SetKeys(0, 0);
    ASSERT_NO_FATAL_FAILURE(StartServer());
    FHall.Start();

    FBoard = std::make_unique<TBoardexHost>(FBoardFolder);
    ASSERT_TRUE(FBoard->Start()) << FBoard->lines.join(QLatin1Char('\n')).toStdString();
    TBoardexProgram& program = *FBoard->program;
    // The start: found by discovery, the clock from loopback, two windows.
    EXPECT_EQ(FBoard->lines.filter(QStringLiteral("Найден сервер по адресу ")).size(), 1);
    // The clock's line comes when its request ends.
    EXPECT_TRUE(ProcessUntil([&] { return FBoard->lines.contains(QStringLiteral("Время получено от 127.0.0.1")); }));
    // The test display has two screens, so the second window must exist.
    ASSERT_NE(program.Dbl(), nullptr);
    EXPECT_EQ(program.Main()->geometry(), QRect(0, 0, 1920, 1080));
    // The second window lies right of the first, on the second 1920 x 1080 screen.
    EXPECT_EQ(program.Dbl()->geometry(), QRect(1920, 0, 1920, 1080));
    EXPECT_TRUE(program.Main()->windowTitle().startsWith(QStringLiteral("Boardex (v")));
    // The clock label is empty until the first tick sets it; the " г." comes from the Russian
    // date.
    EXPECT_TRUE(ProcessUntil([&] { return !program.Main()->Label1()->text().isEmpty(); }));
    EXPECT_TRUE(program.Main()->Label1()->text().contains(QStringLiteral(" г.")));
    QFile log(FBoardFolder + QStringLiteral("Log/boardex.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The run log in the board's folder must hold the start line.
    EXPECT_TRUE(log.readAll().contains("Запуск модуля"));

    // The speaker: surname on the first line, each window in its language.
    Send(QStringLiteral("SPEAKER"), {TVariant::Text(QStringLiteral("Абрамов Александр Александрович")),
                                     TVariant::Text(QStringLiteral("Abramov Aleksandr"))});
    // Both windows must show the speaker before the case goes on; each checks its own drawn list.
    ASSERT_TRUE(ProcessUntil([&] {
        return FBoard->Drew(false, QStringLiteral("Абрамов\nАлександр Александрович")) &&
               FBoard->Drew(true, QStringLiteral("Abramov\nAleksandr"));
    }));

    // The agenda item replaces the speaker.
    Send(QStringLiteral("CHAPTER"), {TVariant::Text(QStringLiteral("О бюджете области")),
                                     TVariant::Text(QStringLiteral("Budgetta oblasti"))});
    ASSERT_TRUE(ProcessUntil([&] {
        return FBoard->Drew(false, QStringLiteral("О бюджете области")) &&
               FBoard->Drew(true, QStringLiteral("Budgetta oblasti"));
    }));
    // The speaker must no longer be drawn once the item arrives.
    EXPECT_FALSE(FBoard->DrewContaining(false, QStringLiteral("Абрамов")));

    // A registration of 10 s: 90 deputies press a key.
    Send(QStringLiteral("RUN"), {TVariant::Integer(2), TVariant::Integer(10), TVariant::Boolean(false)});
    // RUN 2 starts the registration; the board must reach bsRegistration before any key is set.
    ASSERT_TRUE(ProcessUntil([&] { return FBoard->State() == bsRegistration; }));
    EXPECT_TRUE(ProcessUntil([&] { return FBoard->Drew(false, BoardItem(2, 1, false)) != nullptr; }));
    SetKeys(90, 0);
    // The 90 presses stand until the 10 s run ends and the board shows the result.
    ASSERT_TRUE(ProcessUntil([&] { return FBoard->State() == bsRegistResult; }));
    // The count of those who didn't register; for example, 120 active cards give "30".
    const QString notRegistered = QString::number(int(FCards.size()) - 90);
    for (const bool second : {false, true}) {
        ASSERT_TRUE(ProcessUntil([&] { return FBoard->Drew(second, BoardItem(13, 1, second)) != nullptr; }));
        const TDrawnText* registered = FBoard->Drew(second, QStringLiteral("90"));
        ASSERT_NE(registered, nullptr);
        // The registered count ends at x 1536 in board coordinates, on both windows.
        EXPECT_EQ(registered->rect.right() + 1, 1536);
        EXPECT_NE(FBoard->Drew(second, notRegistered), nullptr);
        EXPECT_NE(FBoard->Drew(second, BoardItem(19, 1, second)), nullptr); // quorum reached, in lime
    }

    // An open vote of 10 s: 60 for, 20 against.
    SetKeys(0, 0);
    Send(QStringLiteral("RUN"), {TVariant::Integer(3), TVariant::Integer(10), TVariant::Boolean(false)});
    // The board state 3 is awaited before any key is set, so the votes come only after the run has
    // begun.
    ASSERT_TRUE(ProcessUntil([&] { return FBoard->State() == 3; }));
    SetKeys(60, 20);
    ASSERT_TRUE(ProcessUntil([&] { return FBoard->State() == bsVoteResult; }));
    for (const bool second : {false, true}) {
        ASSERT_TRUE(ProcessUntil([&] { return FBoard->Drew(second, BoardItem(15, 1, second)) != nullptr; }));
        EXPECT_NE(FBoard->Drew(second, QStringLiteral("60")), nullptr);
        EXPECT_NE(FBoard->Drew(second, QStringLiteral("20")), nullptr);
        const TDrawnText* decision = FBoard->Drew(second, BoardItem(21, 1, second));
        ASSERT_NE(decision, nullptr);
        // The decision text must be drawn in lime on both windows.
        EXPECT_EQ(decision->color, BoardColors::Lime);
    }
    // A picture of each window after each result.
    ASSERT_TRUE(ProcessUntil([&] { return program.Grabs().size() == 4; }));
    // Two results times two windows make four grabs; the last is the second window after the vote.
    const QImage grab(program.Grabs().last());
    // The grab has the window's full 1920 x 1080 size.
    EXPECT_EQ(grab.size(), QSize(1920, 1080));
    EXPECT_EQ(grab.pixelColor(960, 792), BoardColors::Yellow); // the separator line
    EXPECT_TRUE(FBoard->lines.contains(QStringLiteral("VOTE 9")));
    EXPECT_TRUE(FBoard->lines.contains(QStringLiteral("REGIST 5")));
}

// A board started while an item is discussed, and again once a deputy
// speaks on it: the Server tells it the item and the speaker at its logon,
// each window in its language.
TEST_F(BoardServerTest, ABoardStartedLaterShowsTheItemAndTheSpeaker)
{
    SetKeys(0, 0);
    ASSERT_NO_FATAL_FAILURE(StartServer());
    FHall.Start();
    // The item is sent before any board exists, so the board can learn it only at its logon.
    Send(QStringLiteral("CHAPTER"), {TVariant::Text(QStringLiteral("О бюджете области")),
                                     TVariant::Text(QStringLiteral("Budgetta oblasti"))});
    FBoard = std::make_unique<TBoardexHost>(FBoardFolder);
    ASSERT_TRUE(FBoard->Start()) << FBoard->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ProcessUntil([&] {
        return FBoard->Drew(false, QStringLiteral("О бюджете области")) &&
               FBoard->Drew(true, QStringLiteral("Budgetta oblasti"));
    }));

    // The first board is destroyed before the speaker is sent, so the second board gets both item
    // and speaker only at its logon.
    FBoard.reset();
    Send(QStringLiteral("SPEAKER"), {TVariant::Text(QStringLiteral("Абрамов Александр Александрович")),
                                     TVariant::Text(QStringLiteral("Abramov Aleksandr"))});
    FBoard = std::make_unique<TBoardexHost>(FBoardFolder);
    ASSERT_TRUE(FBoard->Start()) << FBoard->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ProcessUntil([&] {
        return FBoard->Drew(false, QStringLiteral("Абрамов\nАлександр Александрович")) &&
               FBoard->Drew(true, QStringLiteral("Abramov\nAleksandr"));
    }));
}

TEST_F(BoardServerTest, ALostLinkShowsTheSmallDialogAndTheBoardStays)
{
    // The hall isn't started here; this case needs no consoles.
    ASSERT_NO_FATAL_FAILURE(StartServer());
    FBoard = std::make_unique<TBoardexHost>(FBoardFolder);
    ASSERT_TRUE(FBoard->Start());
    TBoardexProgram& program = *FBoard->program;
    Send(QStringLiteral("CHAPTER"), {TVariant::Text(QStringLiteral("Разное")), TVariant::Text(QStringLiteral("Varia"))});
    ASSERT_TRUE(ProcessUntil([&] { return FBoard->Drew(false, QStringLiteral("Разное")) != nullptr; }));
    // Dropping the operator and then the Server cuts the board's link, which it must notice on its
    // own.
    FOperator.reset();
    FServer.reset();
    ASSERT_TRUE(ProcessUntil([&] { return program.Tiny()->isVisible(); }));
    EXPECT_TRUE(FBoard->lines.contains(QString::fromUtf8(kLinkLostText)));
    // The 56 x 28 dialog stands 4 pixels from the top right of monitor 0: x = 1920 - 4 - 56 =
    // 1860.
    EXPECT_EQ(program.Tiny()->geometry(), QRect(1920 - 4 - 56, 4, 56, 28));
    EXPECT_EQ(program.Tiny()->palette().color(QPalette::Window), QColor(Qt::black));
    // A forced repaint after the loss still draws the last item, so the board keeps its content.
    program.Main()->repaint();
    EXPECT_NE(FBoard->Drew(false, QStringLiteral("Разное")), nullptr);
}

} // namespace
} // namespace rudivi::boardex
