// Every program on a desktop with a window manager (openbox on a private
// 1920 x 1080 X display), seen from outside as a user sees it: each program,
// started as a process from a folder of its own, has its frame (title bar
// and close button) wholly on the screen, and the borderless displays fill
// their monitor exactly; the Chairman's message from the sound operator and
// its countdown window stand above its main window; Editor's "Подсеть"
// prompt above its seat parameters; a workstation minimised while its link
// to the Server is lost goes on, logs in again when the Server is back and
// has its desk restored.
#include "runtime/tests/program_folder.h"
#include "testing/programs/cluster_connection.h"
#include "testing/programs/desktop_program.h"
#include "testing/programs/desktop_server.h"
#include "testing/pg/pg_test_env.h"
#include "testing/serverfixture/meeting_server.h"
#include "testing/xvfb/private_xvfb.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace rudivi {
namespace {

using rudivi::testing::Describe;
using rudivi::testing::kScreen;
using rudivi::testing::PassOverSessionBusLeak;
using rudivi::testing::ReadFile;
using rudivi::testing::TDesktopProgram;
using rudivi::testing::TDesktopServer;
using rudivi::testing::TPrivateXvfb;
using rudivi::testing::TProgramFolder;
using rudivi::testing::TXWindow;
using rudivi::testing::WaitFor;
using rudivi::testing::XDoTool;

struct TFrameCase {
    const char* name;
    bool needsServer;
    bool frameless; // fills its monitor
    const char* settings = "";
    bool database = false; // connects to the test cluster's database itself
};

std::string CaseName(const ::testing::TestParamInfo<TFrameCase>& info) { return info.param.name; }
void PrintTo(const TFrameCase& c, std::ostream* os) { *os << c.name; }

class ProgramOnDesktop : public ::testing::TestWithParam<TFrameCase> {};

TEST_P(ProgramOnDesktop, ShowsItsWholeFrameOnTheScreen)
{
    const TFrameCase& c = GetParam();
    TPrivateXvfb display;
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    std::unique_ptr<server::testing::TMeetingServer> server;
    if (c.needsServer) {
        server = std::make_unique<server::testing::TMeetingServer>("desktop_" + QString::fromLatin1(c.name).toLower().toStdString());
        ASSERT_TRUE(server->Running());
    }
    TDesktopProgram program(display, c.name, c.settings);
    if (c.database) {
        ASSERT_NO_FATAL_FAILURE(rudivi::testing::WriteClusterConnection(program.SettingsFile()));
    }
    program.Start();
    std::optional<TXWindow> main = program.WaitForMainWindow(!c.frameless);
    ASSERT_TRUE(main) << program.Output().toStdString() << Describe(display.Windows());
    // A window whose frame the window manager put around it after it was
    // placed moves its frame into place as soon as the frame is known; a
    // borderless display is mapped at its designed size and then fills its
    // monitor.
    WaitFor(
        [&] {
            main = program.MainWindow();
            return main && (c.frameless ? main->client == kScreen : kScreen.contains(main->Frame()));
        },
        std::chrono::seconds(10));
    ASSERT_TRUE(main) << Describe(display.Windows());
    if (c.frameless) {
        EXPECT_EQ(main->client, kScreen) << Describe(program.Windows());
        EXPECT_TRUE(main->frame.isNull()) << Describe(program.Windows());
    } else {
        EXPECT_GT(main->frame.top(), main->frame.bottom()) << "a title bar" << Describe(program.Windows());
        EXPECT_TRUE(kScreen.contains(main->Frame())) << Describe(program.Windows()) << program.Output().toStdString();
    }
    for (const TXWindow& w : program.Windows()) {
        if (w.viewable) {
            EXPECT_TRUE(kScreen.contains(w.Frame())) << Describe(program.Windows());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryProgram, ProgramOnDesktop,
    ::testing::Values(
        // Its remembered place at the top left corner: the frame stands there.
        TFrameCase{"Operator", true, false, "[Main]\r\nBounds=0;0;1280;880\r\n"},
        TFrameCase{"Chairman", true, true}, TFrameCase{"Boardex", true, true}, TFrameCase{"Hall", true, true},
        TFrameCase{"Call", true, false},
        TFrameCase{"Mixer", true, false, "[Main]\r\nDCN=127.0.0.1\r\nDCN2=127.0.0.1\r\n[Video]\r\nPort=None\r\n"},
        // A place partly above and left of the screen is brought onto it.
        TFrameCase{"Agenda", true, false, "[Main]\r\nBounds=-40;-30;1000;700\r\n"},
        TFrameCase{"Member", true, false}, TFrameCase{"Invite", false, false}, TFrameCase{"Guest", false, false},
        TFrameCase{"Editor", false, false}, TFrameCase{"Report", false, false, "", true}),
    CaseName);

// The Server's window, started as the meeting's master on the desktop.
TEST(ServerOnDesktop, ShowsItsWholeFrameOnTheScreen)
{
    TPrivateXvfb display;
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    TDesktopServer server(display, "desktop_server");
    const std::optional<TXWindow> main = server.WaitForWindow();
    ASSERT_TRUE(main) << server.Output().toStdString() << Describe(display.Windows());
    EXPECT_TRUE(kScreen.contains(main->Frame())) << Describe(display.Windows());
}

// The remembered place is the frame's, and is what the program writes back
// when nothing moved it: the window does not creep down by its title bar
// from run to run, nor grow (the Mixer's deputy tabs, whose captions carry
// the Server's hundred deputies, share the height the window was given).
struct TBoundsCase {
    const char* name;
    const char* settings;
    QPoint frame;
    QSize client;
    QStringList bounds; // what may be written back, one of these
};

class ProgramBoundsOnDesktop : public ::testing::TestWithParam<TBoundsCase> {};

TEST_P(ProgramBoundsOnDesktop, WritesBackThePlaceItWasGiven)
{
    const TBoundsCase& c = GetParam();
    TPrivateXvfb display;
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    server::testing::TMeetingServer server("desktop_bounds_" + QString::fromLatin1(c.name).toLower().toStdString());
    ASSERT_TRUE(server.Running());
    TDesktopProgram program(display, c.name, c.settings);
    for (int run = 1; run <= 2; ++run) {
        program.Start();
        std::optional<TXWindow> main = program.WaitForMainWindow(true);
        ASSERT_TRUE(main) << program.Output().toStdString();
        WaitFor(
            [&] {
                main = program.MainWindow();
                return main && main->Frame().topLeft() == c.frame && main->client.size() == c.client;
            },
            std::chrono::seconds(10));
        ASSERT_TRUE(main) << Describe(program.Windows());
        EXPECT_EQ(main->Frame().topLeft(), c.frame) << "run " << run << "\n" << Describe(program.Windows());
        EXPECT_EQ(main->client.size(), c.client) << "run " << run << "\n" << Describe(program.Windows());
        ASSERT_TRUE(program.Terminate()) << program.Output().toStdString();
        const QString written = ReadFile(program.SettingsFile());
        EXPECT_TRUE(std::any_of(c.bounds.begin(), c.bounds.end(), [&](const QString& b) { return written.contains(b); }))
            << "run " << run << "\n" << written.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramBoundsOnDesktop,
    ::testing::Values(TBoundsCase{"Operator", "[Main]\r\nBounds=100;60;1380;940\r\n", {100, 60}, {1280, 880},
                                  {"Bounds=100;60;1380;940"}},
                      TBoundsCase{"Mixer",
                                  "[Main]\r\nBounds=40;30;1720;1011\r\nDCN=127.0.0.1\r\nDCN2=127.0.0.1\r\n"
                                  "[Video]\r\nPort=None\r\n",
                                  // Its window goes to the top of the screen when shown;
                                  // it writes back the place it was given or that top,
                                  // as the window manager has told it, and its size.
                                  {40, 0}, {1680, 981}, {"Bounds=40;30;1720;1011", "Bounds=40;0;1720;981"}}),
    [](const ::testing::TestParamInfo<TBoundsCase>& info) { return std::string(info.param.name); });

// Where the window stands in the stack (0 at the bottom).
std::optional<qsizetype> StackIndex(const QList<TXWindow>& stack, quint64 id)
{
    for (qsizetype i = 0; i < stack.size(); ++i)
        if (stack[i].id == id)
            return i;
    return std::nullopt;
}

// A "MESSAGE" from the Mixer's login reaches the chairman above the
// borderless window that fills the monitor.
TEST(ChairmanOnDesktop, ShowsTheSoundOperatorsMessageAboveItsMainWindow)
{
    TPrivateXvfb display;
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    server::testing::TMeetingServer server("desktop_chairman_message");
    ASSERT_TRUE(server.Running());
    TDesktopProgram chairman(display, "Chairman", "");
    chairman.Start();
    const std::optional<TXWindow> main = chairman.WaitForMainWindow(false);
    ASSERT_TRUE(main) << chairman.Output().toStdString();
    ASSERT_TRUE(WaitFor([&] { return chairman.Log(QStringLiteral("chairman.log")).contains(QStringLiteral("Найден сервер")); }));

    auto mixer = server::testing::TMeetingServer::LogIn(QStringLiteral("Mixer"));
    ASSERT_TRUE(mixer->Connected());
    ASSERT_EQ(mixer->Send(QStringLiteral("MESSAGE"), {link::TVariant::Text(QStringLiteral("Микрофон включён"))}).Header,
              QStringLiteral("OK"));

    std::optional<TXWindow> message;
    QList<TXWindow> stack;
    const bool shown = WaitFor([&] {
        stack = display.Windows();
        message.reset();
        for (const TXWindow& w : stack)
            if (w.pid == main->pid && w.viewable && w.id != main->id && w.client.size() == QSize(766, 233))
                message = w;
        return message.has_value();
    });
    ASSERT_TRUE(shown) << Describe(stack);
    EXPECT_EQ(message->transientFor, main->id) << Describe(stack);
    EXPECT_GT(StackIndex(stack, message->id), StackIndex(stack, main->id)) << Describe(stack);
    EXPECT_TRUE(kScreen.contains(message->Frame())) << Describe(stack);
    // Centred on the monitor, its top at two thirds of the monitor's height.
    EXPECT_EQ(message->client.topLeft(), QPoint((1920 - 766) / 2, 720)) << Describe(stack);
}

QString WindowId(const TXWindow& window) { return QString::number(window.id); }

// The countdown that the Server's test page starts ("GO") stands in the
// Chairman's second window above its main window, also after the chairman
// has touched the main window, which fills the monitor.
TEST(ChairmanOnDesktop, ShowsTheCountdownAboveItsMainWindow)
{
    TPrivateXvfb display;
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    TDesktopServer server(display, "desktop_chairman_countdown");
    const std::optional<TXWindow> serverWindow = server.WaitForWindow();
    ASSERT_TRUE(serverWindow) << server.Output().toStdString() << Describe(display.Windows());
    TDesktopProgram chairman(display, "Chairman", "");
    chairman.Start();
    const std::optional<TXWindow> main = chairman.WaitForMainWindow(false);
    ASSERT_TRUE(main) << chairman.Output().toStdString();
    ASSERT_TRUE(WaitFor([&] { return chairman.Log(QStringLiteral("chairman.log")).contains(QStringLiteral("SESSION")); }))
        << chairman.Log(QStringLiteral("chairman.log")).toStdString();

    // The technician brings the Server's window forward, turns the wheel
    // over its tabs to the page "Тест" (the fourth) and presses "GO" (a
    // registration of 5 s).
    const QString serverId = WindowId(*serverWindow);
    std::optional<TXWindow> second;
    QList<TXWindow> stack;
    const auto findSecond = [&] {
        stack = display.Windows();
        second.reset();
        for (const TXWindow& w : stack)
            if (w.pid == main->pid && w.viewable && w.client.size() == QSize(800, 600))
                second = w;
        return second.has_value();
    };
    ASSERT_TRUE(WaitFor([&] {
        XDoTool(display.Display(), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), serverId,
                                    QStringLiteral("mousemove"), QStringLiteral("--window"), serverId,
                                    QStringLiteral("30"), QStringLiteral("32"), QStringLiteral("click"),
                                    QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("4"),
                                    QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                                    QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("5"),
                                    QStringLiteral("sleep"), QStringLiteral("0.5"),
                                    QStringLiteral("mousemove"), QStringLiteral("--window"), serverId,
                                    QStringLiteral("144"), QStringLiteral("529"), QStringLiteral("click"),
                                    QStringLiteral("1")});
        return WaitFor(findSecond, std::chrono::seconds(3));
    })) << Describe(stack) << chairman.Log(QStringLiteral("chairman.log")).toStdString();
    EXPECT_EQ(second->transientFor, main->id) << Describe(stack);
    EXPECT_TRUE(kScreen.contains(second->Frame())) << Describe(stack);

    // The chairman touches the screen where the Server's window leaves the
    // main window free: the main window comes forward, the countdown stays
    // above it.
    ASSERT_TRUE(XDoTool(display.Display(), {QStringLiteral("mousemove"), QStringLiteral("1800"),
                                            QStringLiteral("900"), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(WaitFor([&] {
        stack = display.Windows();
        return StackIndex(stack, main->id) > StackIndex(stack, serverWindow->id);
    })) << Describe(stack);
    ASSERT_TRUE(findSecond()) << Describe(stack);
    EXPECT_GT(StackIndex(stack, second->id), StackIndex(stack, main->id)) << Describe(stack);

    // An outage while the countdown is shown: the chairman minimises the
    // screen, which the window manager does to the countdown as well; when
    // the link is back, both are on the screen again, the countdown above.
    const quint64 secondId = second->id;
    const auto log = [&] { return chairman.Log(QStringLiteral("chairman.log")); };
    server.Kill();
    ASSERT_TRUE(WaitFor([&] {
        for (const TXWindow& w : chairman.Windows())
            if (w.viewable && w.caption == QStringLiteral("Связь с сервером потеряна"))
                return true;
        return false;
    })) << Describe(chairman.Windows()) << log().toStdString();
    ASSERT_TRUE(XDoTool(display.Display(), {QStringLiteral("windowminimize"), WindowId(*main)}));
    const auto find = [&](quint64 id) {
        std::optional<TXWindow> found;
        for (const TXWindow& w : chairman.Windows())
            if (w.id == id)
                found = w;
        return found;
    };
    const auto onScreen = [&](quint64 id) {
        const std::optional<TXWindow> w = find(id);
        return w && w->viewable && !w->states.contains(QStringLiteral("_NET_WM_STATE_HIDDEN"));
    };
    ASSERT_TRUE(WaitFor([&] { return !onScreen(main->id); })) << Describe(chairman.Windows());
    server.Start();
    ASSERT_TRUE(WaitFor([&] { return log().contains(QStringLiteral("Связь восстановлена")) || !chairman.Running(); },
                        std::chrono::seconds(90)))
        << log().toStdString() << server.Output().toStdString();
    EXPECT_TRUE(chairman.Running()) << log().toStdString();
    EXPECT_TRUE(WaitFor([&] { return onScreen(main->id) && onScreen(secondId); })) << Describe(chairman.Windows());
    stack = display.Windows();
    EXPECT_GT(StackIndex(stack, secondId), StackIndex(stack, main->id)) << Describe(stack);
}

// Everything in the program's Log folder: Mixer names its files by the day
// and time it started.
QString LogText(const TDesktopProgram& program)
{
    QString text;
    const QDir folder(program.Folder().Path() + QStringLiteral("Log"));
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        text += ReadFile(folder.filePath(name));
    return text;
}

struct TOutageCase {
    const char* name;
    bool frameless; // a display that fills its monitor, with the small dialog
    const char* settings = "";
};

std::string OutageCaseName(const ::testing::TestParamInfo<TOutageCase>& info) { return info.param.name; }
void PrintTo(const TOutageCase& c, std::ostream* os) { *os << c.name; }

class WorkstationOnDesktop : public ::testing::TestWithParam<TOutageCase> {};

// A workstation minimised while its lost-connection dialog is up (the
// Server killed) is still running and logged in once the Server is back,
// its desk restored on the screen.
TEST_P(WorkstationOnDesktop, MinimisedDuringAnOutageGoesOnAndLogsInAgain)
{
    const TOutageCase& c = GetParam();
    TPrivateXvfb display;
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    server::testing::TMeetingServer server("desktop_outage_" + QString::fromLatin1(c.name).toLower().toStdString());
    ASSERT_TRUE(server.Running());
    TDesktopProgram desk(display, c.name, c.settings);
    desk.Start();
    const std::optional<TXWindow> main = desk.WaitForMainWindow(!c.frameless);
    ASSERT_TRUE(main) << desk.Output().toStdString();
    const auto log = [&] { return LogText(desk); };
    ASSERT_TRUE(WaitFor([&] { return log().contains(QStringLiteral("Найден сервер по адресу")); })) << log().toStdString();

    ASSERT_TRUE(server.Run().Signal(SIGKILL));
    server.Run().WaitForEnd();
    std::optional<TXWindow> dialog;
    ASSERT_TRUE(WaitFor([&] {
        dialog.reset();
        for (const TXWindow& w : desk.Windows())
            if (w.viewable && w.caption == QStringLiteral("Связь с сервером потеряна"))
                dialog = w;
        return dialog.has_value();
    })) << Describe(desk.Windows()) << log().toStdString();
    EXPECT_EQ(dialog->transientFor, main->id) << Describe(desk.Windows());
    EXPECT_TRUE(kScreen.contains(dialog->Frame())) << Describe(desk.Windows());

    ASSERT_TRUE(XDoTool(display.Display(), {QStringLiteral("windowminimize"), WindowId(*main)}));
    // The minimise handler: the desk hidden, the dialog on the screen.
    const auto find = [&](quint64 id) {
        std::optional<TXWindow> found;
        for (const TXWindow& w : desk.Windows())
            if (w.id == id)
                found = w;
        return found;
    };
    const auto shown = [&](quint64 id) {
        const std::optional<TXWindow> w = find(id);
        return w && w->viewable;
    };
    ASSERT_TRUE(WaitFor([&] { return !shown(main->id) && shown(dialog->id); })) << Describe(desk.Windows());

    server::testing::TServerRun again(server.Folder());
    ASSERT_TRUE(again.WaitForLine(QStringLiteral("заседание"))) << again.Output().toStdString();
    ASSERT_TRUE(WaitFor([&] { return log().contains(QStringLiteral("Связь восстановлена")) || !desk.Running(); },
                        std::chrono::seconds(90)))
        << log().toStdString();
    ASSERT_TRUE(WaitFor([&] { return !shown(dialog->id); })) << Describe(desk.Windows());
    EXPECT_TRUE(desk.Running()) << log().toStdString() << desk.Output().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("Остановка модуля"))) << log().toStdString();
    // The desk the minimise hid is back on the screen, restored, not an icon.
    EXPECT_TRUE(WaitFor([&] {
        const std::optional<TXWindow> w = find(main->id);
        return w && w->viewable && !w->states.contains(QStringLiteral("_NET_WM_STATE_HIDDEN"));
    })) << Describe(desk.Windows());
    // It pings the Server again: still running a while after the link came back.
    ASSERT_TRUE(desk.Terminate()) << desk.Output().toStdString();
    EXPECT_TRUE(log().trimmed().endsWith(QStringLiteral("Остановка модуля"))) << log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Workstations, WorkstationOnDesktop,
    ::testing::Values(TOutageCase{"Operator", false},
                      // Its own link and central unit: the dialog stands over the sound desk.
                      TOutageCase{"Mixer", false, "[Main]\r\nDCN=127.0.0.1\r\nDCN2=127.0.0.1\r\n[Video]\r\nPort=None\r\n"},
                      // The small dialog over a borderless window that fills the monitor
                      // (the Chairman's is in its countdown test).
                      TOutageCase{"Boardex", true}),
    OutageCaseName);

// Member asks its start question ("Начать новый день?") as its main window
// comes on the screen, before the window manager has given it the focus:
// the question belongs to the main window, not to Qt's hidden leader
// window, and stands above it.
TEST(MemberOnDesktop, AsksItsStartQuestionAboveItsMainWindow)
{
    TPrivateXvfb display;
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    server::testing::TMeetingServer server("desktop_member_question");
    ASSERT_TRUE(server.Running());
    TDesktopProgram member(display, "Member", "");
    // Questions in windows: the clerk answers.
    member.Folder().Start(member.Process(), {});
    ASSERT_TRUE(member.Process().waitForStarted());
    const std::optional<TXWindow> main = member.WaitForMainWindow(true);
    ASSERT_TRUE(main) << member.Output().toStdString();
    std::optional<TXWindow> question;
    QList<TXWindow> stack;
    ASSERT_TRUE(WaitFor([&] {
        stack = display.Windows();
        question.reset();
        for (const TXWindow& w : stack)
            if (w.pid == main->pid && w.viewable && w.id != main->id &&
                w.states.contains(QStringLiteral("_NET_WM_STATE_MODAL")))
                question = w;
        return question.has_value();
    })) << Describe(stack);
    EXPECT_EQ(question->transientFor, main->id) << Describe(stack);
    EXPECT_GT(StackIndex(stack, question->id), StackIndex(stack, main->id)) << Describe(stack);
    EXPECT_TRUE(kScreen.contains(question->Frame())) << Describe(stack);
}

// Editor's "Подсеть" prompt and its "Поменять адрес?", asked from the seat
// parameters (a borderless stay-on-top window), stand above them, centred on
// them, where the user can read them.
TEST(EditorOnDesktop, AsksForTheSubnetAboveTheSeatParameters)
{
    TPrivateXvfb display;
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    TDesktopProgram editor(display, "Editor", "");
    ASSERT_TRUE(QDir().mkpath(editor.Folder().Path() + QStringLiteral("data")));
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(editor.Folder().Path() + QStringLiteral("data/hall.bpl"), "PNG"));
    // One seat, from (50, 50) to (400, 300) on the picture.
    ASSERT_TRUE(TProgramFolder::WriteFile(
        editor.Folder().Path() + QStringLiteral("data/hall.pln"),
        QByteArray("\xEF\xBB\xBF") +
            QStringLiteral("[Места]\r\nКоличество=1\r\nX-0-0=50\r\nY-0-0=50\r\nX-0-1=400\r\nY-0-1=50\r\n"
                           "X-0-2=400\r\nY-0-2=300\r\nX-0-3=50\r\nY-0-3=300\r\nM-0=1\r\n")
                .toUtf8()));
    // Questions in windows: the prompt is asked of the user.
    editor.Folder().Start(editor.Process(), {});
    ASSERT_TRUE(editor.Process().waitForStarted());
    const std::optional<TXWindow> main = editor.WaitForMainWindow(true);
    ASSERT_TRUE(main) << editor.Output().toStdString();

    ASSERT_TRUE(XDoTool(display.Display(), {QStringLiteral("mousemove"), QStringLiteral("--window"), WindowId(*main),
                                  QStringLiteral("200"), QStringLiteral("150"), QStringLiteral("click"),
                                  QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.3"),
                                  QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                  QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
    std::optional<TXWindow> params;
    ASSERT_TRUE(WaitFor([&] {
        params.reset();
        for (const TXWindow& w : editor.Windows())
            if (w.viewable && w.id != main->id)
                params = w;
        return params.has_value();
    })) << Describe(editor.Windows());
    EXPECT_EQ(params->transientFor, main->id) << Describe(editor.Windows());

    std::optional<TXWindow> prompt;
    QList<TXWindow> stack;
    ASSERT_TRUE(WaitFor([&] {
        // Ctrl+F, "Сгенерировать IP адрес", to the focused parameters.
        if (!prompt)
            XDoTool(display.Display(), {QStringLiteral("key"), QStringLiteral("ctrl+f")});
        stack = display.Windows();
        for (const TXWindow& w : stack)
            if (w.viewable && w.caption == QStringLiteral("Подсеть"))
                prompt = w;
        return prompt.has_value();
    })) << Describe(stack);
    EXPECT_EQ(prompt->transientFor, params->id) << Describe(stack);
    EXPECT_GT(StackIndex(stack, prompt->id), StackIndex(stack, params->id)) << Describe(stack);
    EXPECT_TRUE(kScreen.contains(prompt->Frame())) << Describe(stack);
    // The prefix taken, the address is made; asked again, "Поменять адрес?"
    // comes, above the parameters too.
    ASSERT_TRUE(XDoTool(display.Display(), {QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] {
        for (const TXWindow& w : display.Windows())
            if (w.id == prompt->id)
                return !w.viewable;
        return true;
    })) << Describe(display.Windows());
    std::optional<TXWindow> box;
    ASSERT_TRUE(WaitFor([&] {
        if (!box)
            XDoTool(display.Display(), {QStringLiteral("key"), QStringLiteral("ctrl+f")});
        stack = display.Windows();
        for (const TXWindow& w : stack)
            if (w.viewable && w.pid == editor.Process().processId() && w.id != main->id && w.id != params->id)
                box = w;
        return box.has_value();
    })) << Describe(stack);
    EXPECT_EQ(box->transientFor, params->id) << Describe(stack);
    EXPECT_TRUE(kScreen.contains(box->Frame())) << Describe(stack);
}

} // namespace
} // namespace rudivi
