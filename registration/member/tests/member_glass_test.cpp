// Member's glass buttons as the clerk sees them: a press runs the frames from
// the raised face to the pressed one, and "Посылать на сервер" with
// "Посылать председателю" stay down while sending is on (the desk linked to
// the real Server) and come up when it is switched off.
#include "controls/tests/glass_look.h"
#include "registration/member/tests/member_fixture.h"
#include "registration/member/tests/member_rig.h"
#include "testing/display/test_display.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/sntp/fake_sntp_server.h"

#include <QTest>

namespace rudivi::member::testing {
namespace {

using controls::TGlassBtnA;
using controls::testing::FaceLight;
using controls::testing::PictureInWindow;
using controls::testing::StepAnimation;

// A pressed face is at least this much darker (red + green + blue) than a raised one.
constexpr int kDownDarker = 60;

// Each test gets a new TMemberRig whose folder holds the fixture database before Start. TearDown
// ends the rig before the Server, so the desk stops while its Server is still running.
class MemberGlass : public rudivi::testing::TDisplayTest {
protected:
    void SetUp() override
    {
        TDisplayTest::SetUp();
        FRig = std::make_unique<TMemberRig>();
        WriteFixture(FRig->Folder() + QStringLiteral("Data/member.db"));
    }
    void TearDown() override
    {
        FRig.reset();
        FServer.reset();
        TDisplayTest::TearDown();
    }
    TformMain& Form() { return *FRig->form; }
    // Waits for the button's animation timer to stop; false if it never did within SpinUntil's
    // limit.
    static bool Settled(TGlassBtnA* button)
    {
        return SpinUntil([&] { return !button->TimerActive(); });
    }

    rudivi::testing::TLoopbackNtp FNtp;
    std::unique_ptr<server::testing::TServerFolder> FFolder;
    std::unique_ptr<server::testing::TServerRun> FServer;
    std::unique_ptr<TMemberRig> FRig;
};

// The press is checked picture by picture. Frames 1 to 5 run, the first picture equals the raised
// face, each later one is darker than the one before, and the last is more than kDownDarker below
// the raised face.
TEST_F(MemberGlass, APressRunsFromTheRaisedFaceToThePressedOne)
{
    ASSERT_TRUE(FRig->Start());
    FRig->Show();
    TGlassBtnA* regist = Form().btnRegist;
    ASSERT_TRUE(Settled(regist));
    const QImage up = PictureInWindow(regist);
    QTest::mousePress(regist, Qt::LeftButton, Qt::NoModifier, regist->rect().center());
    const auto [frames, pictures] = controls::testing::StepAnimationPictures(regist);
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(pictures.front(), up);
    for (std::size_t i = 1; i < pictures.size(); ++i)
        EXPECT_LT(FaceLight(pictures[i]), FaceLight(pictures[i - 1])) << "frame " << frames[i];
    EXPECT_LT(FaceLight(pictures.back()), FaceLight(up) - kDownDarker);
    // Released outside, it comes up again and does nothing.
    QTest::mouseRelease(regist, Qt::LeftButton, Qt::NoModifier, regist->rect().bottomRight() + QPoint(50, 50));
    EXPECT_EQ(StepAnimation(regist), (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(PictureInWindow(regist), up);
}

// Needs a PostgreSQL cluster for a real Server. The rig starts only once the Server has logged its
// session line.
TEST_F(MemberGlass, SendingShowsItsButtonsDownUntilItIsSwitchedOff)
{
    const std::optional<rudivi::testing::PgTestEnv> env = rudivi::testing::PgTestEnv::FromEnvironment();
    ASSERT_TRUE(env.has_value()) << "no PostgreSQL cluster";
    FFolder = std::make_unique<server::testing::TServerFolder>(*env, "member_glass", true);
    FServer = std::make_unique<server::testing::TServerRun>(*FFolder);
    ASSERT_TRUE(FServer->WaitForLine(QStringLiteral("Рабочее заседание"))) << FServer->Output().toStdString();
    ASSERT_TRUE(FRig->Start()) << FRig->log.join('\n').toStdString();
    FRig->Show();
    TGlassBtnA* send = Form().btnSend;
    TGlassBtnA* chair = Form().btnChair;
    ASSERT_TRUE(Settled(send) && Settled(chair));
    const QImage sendUp = PictureInWindow(send);
    const QImage chairUp = PictureInWindow(chair);

    QTest::mouseClick(send, Qt::LeftButton, Qt::NoModifier, send->rect().center());
    // Sending turns on only after the Server has answered, so the test spins the event loop until
    // the desk reports it.
    ASSERT_TRUE(SpinUntil([&] { return Form().Desk().SendOn(); })) << FRig->log.join('\n').toStdString();
    ASSERT_TRUE(Settled(send) && Settled(chair));
    EXPECT_TRUE(send->Down());
    EXPECT_TRUE(chair->Down()) << "sending on sends to the chairman too";
    EXPECT_LT(FaceLight(send), FaceLight(sendUp) - kDownDarker);
    EXPECT_LT(FaceLight(chair), FaceLight(chairUp) - kDownDarker);
    // The registration button, never pressed, stays more than kDownDarker lighter than the pressed
    // send button.
    EXPECT_GT(FaceLight(Form().btnRegist), FaceLight(send) + kDownDarker) << "the other buttons stay raised";

    // A second click turns sending off, and both buttons return to their exact raised pictures.
    QTest::mouseClick(send, Qt::LeftButton, Qt::NoModifier, send->rect().center());
    ASSERT_TRUE(Settled(send) && Settled(chair));
    EXPECT_FALSE(Form().Desk().SendOn());
    EXPECT_EQ(PictureInWindow(send), sendUp);
    EXPECT_EQ(PictureInWindow(chair), chairUp);
}

} // namespace
} // namespace rudivi::member::testing
