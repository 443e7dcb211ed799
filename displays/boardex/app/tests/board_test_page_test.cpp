// The Server's test page drives Boardex: the Server program is hosted in
// this process with its window offscreen (as master, with the real Padmux,
// Relayon and PostgreSQL), Boardex beside it on the two test screens, and
// the page's handlers are called as its buttons call them. The photo, the
// video and the test results come only from this page.
#include "displays/boardex/app/tests/board_program_fixture.h"

#include "controls/forms/unit_dbl.h"
#include "server/app/server_program.h"
#include "testing/serverfixture/hosted_server.h"
#include "server/forms/test_tab.h"
#include "testing/serverfixture/server_fixture.h"

#include "runtime/questions.h"

#include <QComboBox>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QUrl>

namespace rudivi::boardex {
namespace {

using board_tests::BoardItem;
using board_tests::ProcessUntil;
using board_tests::TBoardexHost;
using server::testing::TServerFolder;

// A card of the demo data whose deputy has a photo.
constexpr std::int32_t kPhotoCard = 13912528;

bool NearRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// A red clip of 5 s made by ffmpeg into dir.
QString RedClip(const QTemporaryDir& dir)
{
    const QString clip = dir.filePath(QStringLiteral("red.ts"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                            "color=red:size=320x240:rate=25", "-t", "5", "-an", "-f", "mpegts", clip});
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    return clip;
}

class BoardTestPage : public rudivi::testing::TDisplayTest {
protected:
    void SetUp() override
    {
        TDisplayTest::SetUp();
        FFolder = board_tests::CaseServerFolder();
        ASSERT_NE(FFolder, nullptr);
        server::testing::StartHostedServer(*FFolder, FOldQuestions, FServer);
        if (HasFatalFailure())
            return;
        FPage = FServer->Window()->tabTest;
        ASSERT_NE(FPage, nullptr);

        ASSERT_TRUE(FBoardDir.isValid());
        const QString folder = FBoardDir.path() + QLatin1Char('/');
        board_tests::WriteBoardexCfg(folder);
        FBoard = std::make_unique<TBoardexHost>(folder);
        ASSERT_TRUE(FBoard->Start()) << FBoard->lines.join(QLatin1Char('\n')).toStdString();
    }
    void TearDown() override
    {
        FBoard.reset();
        FServer.reset();
        if (FOldQuestions)
            SetQuestions(std::move(FOldQuestions));
        FFolder.reset();
        TDisplayTest::TearDown();
    }

    TBoardexProgram& Program() { return *FBoard->program; }
    QImage MainPicture() { return Program().Main()->grab().toImage(); }

    // "видео" with the clip in the 320 x 240 rectangle at (200, 100), until
    // its red shows at the rectangle's centre, which this returns.
    QPoint PlayRedClip(const QString& clip)
    {
        FPage->Edit2->setText(QUrl::fromLocalFile(clip).toString());
        FPage->SpinEdit4->setValue(200);
        FPage->SpinEdit8->setValue(100);
        FPage->SpinEdit9->setValue(320);
        FPage->SpinEdit10->setValue(240);
        FPage->Button1Click();
        const QPoint centre(200 + 160, 100 + 120);
        EXPECT_TRUE(ProcessUntil([&] { return NearRed(MainPicture().pixelColor(centre)); }))
            << FBoard->lines.join(QLatin1Char('\n')).toStdString();
        return centre;
    }

    std::unique_ptr<TServerFolder> FFolder;
    std::unique_ptr<TQuestions> FOldQuestions;
    std::unique_ptr<server::TServerProgram> FServer;
    server::TTestTab* FPage = nullptr;
    QTemporaryDir FBoardDir;
    std::unique_ptr<TBoardexHost> FBoard;
    rudivi::testing::TLoopbackNtp FNtp;
};

TEST_F(BoardTestPage, ThePhotoShowsWithItsCaptionUntilStopped)
{
    FPage->MaskEdit1->setText(QString::number(kPhotoCard));
    FPage->SpeedButton6Click();
    ASSERT_TRUE(ProcessUntil([&] { return !Program().Controller().Model().Photo().isNull(); }));
    const QImage photo = Program().Controller().Model().Photo();
    const QString caption = Program().Controller().Model().PhotoCaption();
    EXPECT_FALSE(caption.isEmpty());
    ASSERT_TRUE(ProcessUntil([&] { return FBoard->Drew(false, caption) && FBoard->Drew(true, caption); }));
    EXPECT_EQ(FBoard->Drew(false, caption)->rect.top(), 702);
    // The photo stands at (48, 252) on both screens.
    const QImage board = MainPicture();
    const QPoint inside(48 + photo.width() / 2, 252 + photo.height() / 2);
    EXPECT_EQ(board.pixelColor(inside), photo.pixelColor(photo.width() / 2, photo.height() / 2));
    EXPECT_EQ(board.pixelColor(47, 252), QColor(Qt::black));

    FPage->Button3Click(); // "стоп"
    ASSERT_TRUE(ProcessUntil([&] { return Program().Controller().Model().Photo().isNull(); }));
    ASSERT_TRUE(ProcessUntil([&] { return !FBoard->Drew(false, caption); }));
    EXPECT_EQ(MainPicture().pixelColor(inside), QColor(Qt::black));
}

TEST_F(BoardTestPage, AVideoPlaysInItsRectangleUntilStopped)
{
    QTemporaryDir clips;
    const QString clip = RedClip(clips);
    ASSERT_FALSE(HasFailure());

    // "видео" with an empty address sends nothing.
    FPage->Edit2->clear();
    FPage->Button1Click();
    const QPoint centre = PlayRedClip(clip);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(MainPicture().pixelColor(199, 100), QColor(Qt::black));
    EXPECT_TRUE(NearRed(Program().Dbl()->grab().toImage().pixelColor(centre)));
    // A result shows over the video, which stays.
    FPage->btnRegistClick();
    ASSERT_TRUE(ProcessUntil([&] { return FBoard->State() == bsRegistResult; }));
    EXPECT_TRUE(NearRed(MainPicture().pixelColor(centre)));

    FPage->Button2Click(); // "стоп"
    ASSERT_TRUE(ProcessUntil([&] { return MainPicture().pixelColor(centre) == QColor(Qt::black); }));
    EXPECT_TRUE(FBoard->lines.contains(QStringLiteral("STOPVIDEO 0")));
    // "VIDEO" came once: the empty address sent nothing.
    EXPECT_EQ(FBoard->lines.filter(QStringLiteral("VIDEO 5")).size(), 1);
}

// A "VIDEO" whose rectangle the board refuses starts nothing and stops the
// video that plays, as every "VIDEO" does first.
TEST_F(BoardTestPage, ARefusedVideoStopsTheOnePlaying)
{
    QTemporaryDir clips;
    const QString clip = RedClip(clips);
    ASSERT_FALSE(HasFailure());
    const QPoint centre = PlayRedClip(clip);
    ASSERT_FALSE(HasFailure());

    FPage->SpinEdit9->setValue(0); // no width
    FPage->Button1Click();
    ASSERT_TRUE(ProcessUntil([&] { return FBoard->lines.filter(QStringLiteral("VIDEO 5")).size() == 2; }));
    ASSERT_TRUE(ProcessUntil([&] { return !Program().Controller().Video().HasPlayer(); }));
    EXPECT_FALSE(Program().Controller().Video().FrameReady());
    EXPECT_EQ(MainPicture().pixelColor(centre), QColor(Qt::black));
    EXPECT_EQ(Program().Dbl()->grab().toImage().pixelColor(centre), QColor(Qt::black));
    EXPECT_TRUE(FBoard->lines.contains(QStringLiteral("VIDEO: недопустимый размер 0 x 240")));
}

// The page's results come with its shorter lists: "VOTE" with 8 values and
// the kind as a Byte, "REGIST" with Integers only; "GO" starts a countdown.
TEST_F(BoardTestPage, TheTestResultsAndGoShowOnTheBoard)
{
    FPage->SpinEdit2->setValue(100);
    FPage->SpinEdit3->setValue(70);
    FPage->SpinEdit6->setValue(20);
    FPage->SpinEdit7->setValue(10);
    FPage->SpinEdit11->setValue(0);
    FPage->CheckBox1->setChecked(true);
    FPage->btnVoteClick();
    ASSERT_TRUE(ProcessUntil([&] { return FBoard->State() == bsVoteResult; }));
    for (const bool second : {false, true}) {
        ASSERT_TRUE(ProcessUntil([&] { return FBoard->Drew(second, BoardItem(15, 1, second)) != nullptr; }));
        EXPECT_NE(FBoard->Drew(second, QStringLiteral("70")), nullptr);
        ASSERT_NE(FBoard->Drew(second, BoardItem(21, 1, second)), nullptr);
        EXPECT_EQ(FBoard->Drew(second, BoardItem(21, 1, second))->color, BoardColors::Lime);
    }

    FPage->CheckBox1->setChecked(false);
    FPage->btnRegistClick();
    ASSERT_TRUE(ProcessUntil([&] { return FBoard->State() == bsRegistResult; }));
    ASSERT_TRUE(ProcessUntil([&] { return FBoard->Drew(false, BoardItem(20, 1, false)) != nullptr; }));
    EXPECT_EQ(FBoard->Drew(false, BoardItem(20, 1, false))->color, BoardColors::Red);

    FPage->ComboBox4->setCurrentIndex(0);
    FPage->SpinEdit5->setValue(5);
    FPage->SpeedButton3Click(); // "GO": a registration of 5 s
    ASSERT_TRUE(ProcessUntil([&] { return FBoard->State() == bsRegistration; }));
    EXPECT_EQ(Program().Controller().Model().ModeSeconds(), 5);
    // The countdown runs to a full bar and waits there for a result.
    ASSERT_TRUE(ProcessUntil([&] {
        const BoardModel& m = Program().Controller().Model();
        return m.ElapsedTicks() == m.TotalTicks();
    }, 20000));
    EXPECT_EQ(FBoard->State(), bsRegistration);
    FPage->SpeedButton4Click(); // "Stop"
    ASSERT_TRUE(ProcessUntil([&] { return FBoard->State() == bsIdle; }));
}

} // namespace
} // namespace rudivi::boardex
