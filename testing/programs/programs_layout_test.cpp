// The programs that take typed Russian text, started as processes on a
// private X display whose layouts are English and Russian (setxkbmap -layout
// us,ru), as on a hall computer: when the window shows, the display's
// keyboard is on its Russian layout, the window's caption is the program's
// own (nothing appended) and the window lies on the screen. Agenda runs
// without a Server; the Mixer logs in to the real one. (The Operator's case
// is its own program test.)
#include "runtime/tests/program_folder.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/xvfb/private_xvfb.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <memory>
#include <string>

namespace rudivi {
namespace {

using rudivi::testing::TPrivateXvfb;
using rudivi::testing::TProgramFolder;
using rudivi::testing::WaitFor;

struct TLayoutCase {
    const char* name;
    const char* settings; // its settings file, beside it
    bool needsServer;
};

std::string CaseName(const ::testing::TestParamInfo<TLayoutCase>& info) { return info.param.name; }

class ProgramOnX11 : public ::testing::TestWithParam<TLayoutCase> {
protected:
    void TearDown() override
    {
        if (FProgram.state() != QProcess::NotRunning) {
            FProgram.kill();
            FProgram.waitForFinished();
        }
        FServer.reset();
    }
    void StartServer()
    {
        auto env = rudivi::testing::PgTestEnv::FromEnvironment();
        ASSERT_TRUE(env) << "no PostgreSQL cluster: run the tests through testing/run-suite.sh";
        FServerFolder = std::make_unique<server::testing::TServerFolder>(*env, "layout_x11", true);
        FServer = std::make_unique<server::testing::TServerRun>(*FServerFolder);
        ASSERT_TRUE(FServer->WaitForLine(QStringLiteral("заседание"))) << FServer->Output().toStdString();
    }

    QProcess FProgram;
    std::unique_ptr<server::testing::TServerFolder> FServerFolder;
    std::unique_ptr<server::testing::TServerRun> FServer;
};

TEST_P(ProgramOnX11, ShowsItsWindowOnTheRussianLayoutWithItsOwnCaption)
{
    const TLayoutCase& c = GetParam();
    TPrivateXvfb display;
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    ASSERT_TRUE(display.SetLayouts(QStringLiteral("us,ru")));
    ASSERT_EQ(display.Group(), 0);
    if (c.needsServer)
        StartServer();
    if (HasFatalFailure())
        return;
    const QString name = QString::fromLatin1(c.name);
    TProgramFolder folder(QByteArray(RUDIVI_BIN_DIR "/") + c.name, name);
    ASSERT_TRUE(TProgramFolder::WriteFile(folder.Path() + name + QStringLiteral(".cfg"), c.settings));
    folder.UseX11(display.Display(), folder.Path() + QStringLiteral("lsan.supp"));
    folder.Start(FProgram, {QStringLiteral("--unattended")});
    ASSERT_TRUE(FProgram.waitForStarted());

    // The caption as a window manager shows it: the program's Russian caption and its version.
    static const QRegularExpression own(QStringLiteral("^[^A-Za-z]+ \\(v[0-9.]+\\)$"));
    QStringList captions;
    const bool shown = WaitFor([&] {
        captions = display.WindowTitles().filter(QStringLiteral("(v"));
        return !captions.isEmpty() || FProgram.state() == QProcess::NotRunning;
    });
    ASSERT_TRUE(shown && !captions.isEmpty()) << FProgram.readAll().toStdString();
    EXPECT_EQ(captions.size(), 1) << captions.join(u'|').toStdString();
    EXPECT_TRUE(own.match(captions.front()).hasMatch()) << captions.front().toStdString();
    EXPECT_TRUE(WaitFor([&] { return display.Group() == 1; })) << "the display's keyboard is on its Russian layout";
    // The frame moves into place once the window manager has put it around.
    const QRect screen(QPoint(0, 0), TPrivateXvfb::kScreenSize);
    std::optional<QRect> window;
    WaitFor([&] {
        window = display.WindowGeometry(captions.front());
        return window && screen.contains(*window);
    });
    ASSERT_TRUE(window);
    EXPECT_TRUE(screen.contains(*window))
        << window->x() << "," << window->y() << " " << window->width() << "x" << window->height();
}

INSTANTIATE_TEST_SUITE_P(
    TypedRussian, ProgramOnX11,
    ::testing::Values(TLayoutCase{"Agenda", "[NTP]\r\nServer=127.0.0.1\r\n", false},
                      // Its two central units on loopback, where nothing answers.
                      TLayoutCase{"Mixer", "[NTP]\r\nServer=127.0.0.1\r\n[Main]\r\nDCN=127.0.0.1\r\nDCN2=127.0.0.2\r\n",
                                  true}),
    CaseName);

} // namespace
} // namespace rudivi
