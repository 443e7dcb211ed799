// The keyboard-layout request on a real X server: a private Xvfb whose
// layouts setxkbmap sets, a child program that shows a window on it (the xcb
// platform) and asks twice, and the active XKB group asked afterwards by the
// helper xkbgroup. Offscreen, the child only says once that it cannot.
#include "runtime/os/keyboard_layout.h"

#include "child_helper.h"
#include "testing/xvfb/private_xvfb.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using rudivi::testing::PassOverSessionBusLeak;
using rudivi::testing::TPrivateXvfb;

namespace {

// The one log line the request writes when it actually switches the group.
const QString kSwitched = QStringLiteral("Включена русская раскладка клавиатуры");

// The child's report: its log lines and "result A B", one text.
QString AskInChild(const QString& platform, const QString& display)
{
    // The folder, and the report in it, is removed when this function returns. The report is read
    // into the returned text before that.
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // Only a real display gets the suppression file in the temporary folder. A failure there is
    // recorded but does not stop the child from running.
    if (!display.isEmpty()) {
        env.insert(QStringLiteral("DISPLAY"), display);
        EXPECT_TRUE(PassOverSessionBusLeak(env, dir.filePath(QStringLiteral("lsan.supp"))));
    }
    child.setProcessEnvironment(env);
    // The child's own output goes straight to the test's output, which helps when its report is
    // missing.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(RUDIVI_OS_CHILD), {QStringLiteral("layout"), report});
    // These are EXPECTs, not ASSERTs, so the report is still read. A report that cannot be opened
    // gives an empty text, which fails the caller's comparison.
    EXPECT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0);
    QFile file(report);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Each test gets a fresh private X server. SetUp fails the test with the server's reason when it
// did not start.
class KeyboardLayoutOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!FXvfb.Running())
            GTEST_FAIL() << FXvfb.Why().toStdString();
    }
    TPrivateXvfb FXvfb;
};

} // namespace

// The group starts at 0 (us). The first request locks group 1 and logs once. The second finds
// group 1 already active, so both report 1 and there is only one log line.
TEST_F(KeyboardLayoutOnX11, TheRussianGroupIsLockedWhenTheWindowShows)
{
    ASSERT_TRUE(FXvfb.SetLayouts(QStringLiteral("us,ru")));
    ASSERT_EQ(FXvfb.Group(), 0) << "the session starts on its first layout";
    EXPECT_EQ(AskInChild(QStringLiteral("xcb"), FXvfb.Display()).toStdString(),
              (kSwitched + QStringLiteral("\nresult 1 1\n")).toStdString())
        << "switched once; asked again, it is already active";
    EXPECT_EQ(FXvfb.Group(), 1);
}

// Russian is already the active group 0, so nothing is logged or changed and both requests report
// success.
TEST_F(KeyboardLayoutOnX11, ARussianFirstLayoutIsLeftAsItIs)
{
    ASSERT_TRUE(FXvfb.SetLayouts(QStringLiteral("ru,us")));
    EXPECT_EQ(AskInChild(QStringLiteral("xcb"), FXvfb.Display()).toStdString(), "result 1 1\n");
    EXPECT_EQ(FXvfb.Group(), 0);
}

// Asked twice, the missing layout is still reported only once, with the configured layout list in
// the message.
TEST_F(KeyboardLayoutOnX11, WithoutARussianLayoutNothingChangesAndItIsSaidOnce)
{
    ASSERT_TRUE(FXvfb.SetLayouts(QStringLiteral("us,de")));
    EXPECT_EQ(AskInChild(QStringLiteral("xcb"), FXvfb.Display()).toStdString(),
              "Русская раскладка клавиатуры не настроена (раскладки: us,de)\nresult 0 0\n");
    EXPECT_EQ(FXvfb.Group(), 0);
}

// No display is given, so the child runs without X. Both requests fail, but the reason appears
// once.
TEST(KeyboardLayout, OffscreenItIsSaidOnceThatNothingCanBeSwitched)
{
    EXPECT_EQ(AskInChild(QStringLiteral("offscreen"), QString()).toStdString(),
              "Раскладка клавиатуры не переключается: у платформы «offscreen» нет XKB\nresult 0 0\n");
}

// The arguments are the rules' layout list, the group names and the group count. Spaces after
// commas are ignored, the names are used when the list is empty, and an index at or past the count
// means none.
TEST(KeyboardLayout, TheRussianGroupIsFoundByTheRulesLayoutsOrTheGroupNames)
{
    using rudivi::os::RussianGroup;
    const QStringList names{QStringLiteral("English (US)"), QStringLiteral("Russian")};
    EXPECT_EQ(RussianGroup(QStringLiteral("us,ru"), names, 2), 1);
    EXPECT_EQ(RussianGroup(QStringLiteral("ru,us"), {}, 2), 0);
    EXPECT_EQ(RussianGroup(QStringLiteral("us, ru"), {}, 2), 1);
    EXPECT_EQ(RussianGroup(QString(), {QStringLiteral("English (US)"), QStringLiteral("Russian (phonetic)")}, 2), 1);
    EXPECT_EQ(RussianGroup(QStringLiteral("us,de"), {QStringLiteral("English (US)"), QStringLiteral("German")}, 2),
              std::nullopt);
    EXPECT_EQ(RussianGroup(QStringLiteral("us,ru"), names, 1), std::nullopt) << "a layout past the groups is none";
    EXPECT_EQ(RussianGroup(QStringLiteral("rus,ua"), {}, 2), std::nullopt) << "only the layout \"ru\" itself";
}
