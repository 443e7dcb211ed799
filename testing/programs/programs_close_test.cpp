// Every program that asks before it closes, on a desktop with a window
// manager (openbox on a private X display), closed as its user closes it:
// through the window manager (WM_DELETE_WINDOW, as the close button sends
// it) or, for the borderless Chairman and Hall, by a double click on the
// status bar, in the state that makes it ask. The answer that keeps the
// program leaves it running and on the screen, and it asks again on the next
// close; the answer that closes ends the process in order (its stop routine
// run, exit code 0), and the next start comes up. A press on the Chairman's
// status bar that moves the mouse drags its window. The questions are
// answered where the program shows their buttons (testing/xvfb/private_atspi.h).
#include "runtime/tests/program_folder.h"
#include "testing/programs/desktop_program.h"
#include "testing/programs/desktop_server.h"
#include "testing/programs/desktop_user.h"
#include "testing/serverfixture/meeting_server.h"
#include "testing/xvfb/private_atspi.h"
#include "testing/xvfb/private_xvfb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace rudivi {
namespace {

using rudivi::testing::Describe;
using rudivi::testing::kScreen;
using rudivi::testing::ReadFile;
using rudivi::testing::TAccessibilityBus;
using rudivi::testing::TControl;
using rudivi::testing::TDesktopProgram;
using rudivi::testing::TDesktopServer;
using rudivi::testing::TPrivateXvfb;
using rudivi::testing::TProgramFolder;
using rudivi::testing::TUser;
using rudivi::testing::TXWindow;
using rudivi::testing::WaitFor;
using rudivi::testing::XDoTool;

const QString kButton = QStringLiteral("push button");

struct TCloseCase {
    const char* name;
    const char* question;
    const char* closes; // the answer that closes (its button's name)
    const char* keeps;  // the answer that keeps the program
    bool statusBar;     // closed by a double click on its status bar
    const char* runLog = nullptr;
};

std::string CaseName(const ::testing::TestParamInfo<TCloseCase>& info) { return info.param.name; }
void PrintTo(const TCloseCase& c, std::ostream* os) { *os << c.name; }

// Editor's picture and plan: one seat, from (50, 50) to (400, 300).
void WriteHallFiles(const QString& folder)
{
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("data")));
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(folder + QStringLiteral("data/hall.bpl"), "PNG"));
    ASSERT_TRUE(TProgramFolder::WriteFile(
        folder + QStringLiteral("data/hall.pln"),
        QByteArray("\xEF\xBB\xBF") +
            QStringLiteral("[Места]\r\nКоличество=1\r\nX-0-0=50\r\nY-0-0=50\r\nX-0-1=400\r\nY-0-1=50\r\n"
                           "X-0-2=400\r\nY-0-2=300\r\nX-0-3=50\r\nY-0-3=300\r\nM-0=1\r\n")
                .toUtf8()));
}

QString WindowId(const TXWindow& window) { return QString::number(window.id); }

// The program under test: the Server (its connection dialog confirmed) or a
// workstation or tool started from a folder of its own; questions in windows.
class TAskingProgram {
public:
    TAskingProgram(const TPrivateXvfb& display, const TAccessibilityBus& bus, const TCloseCase& c)
        : FDisplay(display), FBus(bus), FCase(c)
    {
        if (IsServer()) {
            FServer = std::make_unique<TDesktopServer>(display, "close_server", true, bus.Environment());
            return;
        }
        FProgram = std::make_unique<TDesktopProgram>(display, c.name, "");
        for (const auto& [name, value] : bus.Environment())
            FProgram->SetEnvironment(name, value);
    }

    bool IsServer() const { return qstrcmp(FCase.name, "Server") == 0; }
    QProcess& Process() { return FServer ? FServer->Process() : FProgram->Process(); }
    TDesktopProgram& Program() { return *FProgram; }
    TUser User() { return TUser(FDisplay, FBus, Process().processId()); }
    QString Output() { return FServer ? FServer->Output() : FProgram->Output(); }

    // Started again after its end (the Server is started by its constructor).
    void Start()
    {
        if (FServer)
            FServer->Start();
        else
            FProgram->Folder().Start(FProgram->Process(), {});
        ASSERT_TRUE(Process().waitForStarted());
    }
    // Its main window, once on the screen.
    std::optional<TXWindow> WaitForMainWindow()
    {
        if (FServer) {
            if (!User().Click(QStringLiteral("Выбор сервера"), kButton, QStringLiteral("Подключиться")))
                return std::nullopt;
            return FServer->WaitForWindow();
        }
        return FProgram->WaitForMainWindow(!FCase.statusBar);
    }
    std::optional<TXWindow> Window(quint64 id) const
    {
        for (const TXWindow& w : FDisplay.Windows())
            if (w.id == id)
                return w;
        return std::nullopt;
    }

private:
    const TPrivateXvfb& FDisplay;
    const TAccessibilityBus& FBus;
    const TCloseCase& FCase;
    std::unique_ptr<TDesktopServer> FServer;
    std::unique_ptr<TDesktopProgram> FProgram;
};

class ClosingQuestion : public ::testing::TestWithParam<TCloseCase> {};

TEST_P(ClosingQuestion, TheAnswerThatClosesEndsTheProcessInOrderAndTheOtherKeepsIt)
{
    const TCloseCase& c = GetParam();
    const QString name = QString::fromLatin1(c.name);
    TPrivateXvfb display;
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    TAccessibilityBus bus;
    ASSERT_TRUE(bus.Running()) << bus.Why().toStdString();
    TAskingProgram program(display, bus, c);
    // The workstations find a meeting's Server; Editor needs none.
    std::unique_ptr<server::testing::TMeetingServer> meeting;
    if (!program.IsServer() && name != QStringLiteral("Editor")) {
        meeting = std::make_unique<server::testing::TMeetingServer>("close_" + name.toLower().toStdString());
        ASSERT_TRUE(meeting->Running());
    }
    if (name == QStringLiteral("Editor")) {
        ASSERT_NO_FATAL_FAILURE(WriteHallFiles(program.Program().Folder().Path()));
    }
    if (name == QStringLiteral("Chairman")) {
        // The clock's face beside the program, as the build puts it.
        const QDir face(QStringLiteral(RUDIVI_BIN_DIR "/clock"));
        const QString to = program.Program().Folder().Path() + QStringLiteral("clock/");
        ASSERT_TRUE(QDir().mkpath(to));
        for (const QString& file : face.entryList(QDir::Files)) {
            ASSERT_TRUE(QFile::copy(face.filePath(file), to + file)) << file.toStdString();
        }
    }
    if (!program.IsServer()) {
        ASSERT_NO_FATAL_FAILURE(program.Start());
    }
    const auto log = [&] {
        return c.runLog ? program.Program().Log(QString::fromLatin1(c.runLog)) : QString();
    };
    std::optional<TXWindow> main = program.WaitForMainWindow();
    ASSERT_TRUE(main) << program.Output().toStdString() << Describe(display.Windows());
    const TUser user = program.User();
    const QString mainId = WindowId(*main);

    // The state that makes it ask.
    std::unique_ptr<rudivi::testing::TWsClient> workstation;
    if (program.IsServer()) {
        workstation = server::testing::LogInAt(QStringLiteral("127.0.0.1"), QStringLiteral("Operator"));
        workstation->StartPinging(500);
        ASSERT_TRUE(WaitFor([&] {
            program.Process().waitForReadyRead(50);
            return program.Output().contains(QStringLiteral("Login Operator/"));
        }))
            << program.Output().toStdString() << Describe(user.Controls());
    } else if (name == QStringLiteral("Agenda")) {
        // A new item typed on the list of main items and stored with Enter.
        const std::optional<TControl> list = user.WaitFor(QString(), QStringLiteral("list"), QString());
        ASSERT_TRUE(list) << Describe(user.Controls());
        ASSERT_TRUE(user.Click(*list));
        ASSERT_TRUE(XDoTool(display.Display(), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"),
                                                QStringLiteral("xyz")}));
        ASSERT_TRUE(XDoTool(display.Display(), {QStringLiteral("key"), QStringLiteral("Return")}));
        ASSERT_TRUE(WaitFor([&] {
            for (const TControl& control : user.Controls())
                if (control.role == QStringLiteral("list item") && control.name.contains(QStringLiteral("xyz")))
                    return true;
            return false;
        })) << Describe(user.Controls());
    } else if (name == QStringLiteral("Editor")) {
        // Edit mode (F5), and the seat dragged 40 pixels right and 30 down,
        // at a hand's pace: a loaded machine takes each step in its turn.
        ASSERT_TRUE(XDoTool(display.Display(),
                            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), mainId, QStringLiteral("key"),
                             QStringLiteral("F5"), QStringLiteral("sleep"), QStringLiteral("0.5"),
                             QStringLiteral("mousemove"), QStringLiteral("--window"), mainId, QStringLiteral("200"),
                             QStringLiteral("150"), QStringLiteral("sleep"), QStringLiteral("0.2"),
                             QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                             QStringLiteral("0.2"), QStringLiteral("mousemove_relative"), QStringLiteral("20"),
                             QStringLiteral("15"), QStringLiteral("sleep"), QStringLiteral("0.2"),
                             QStringLiteral("mousemove_relative"), QStringLiteral("20"), QStringLiteral("15"),
                             QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mouseup"),
                             QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.3")}));
    } else {
        ASSERT_TRUE(WaitFor([&] { return log().contains(QStringLiteral("Найден сервер")); }))
            << log().toStdString() << Describe(user.Controls()) << Describe(display.Windows());
    }

    // Closed as its user closes it, then the question on the screen.
    const QString question = QString::fromUtf8(c.question).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const auto close = [&] {
        if (c.statusBar) {
            // A double click on the status bar along the bottom edge.
            const QPoint at(main->client.left() + 300, main->client.bottom() - 4);
            return XDoTool(display.Display(), {QStringLiteral("mousemove"), QString::number(at.x()),
                                               QString::number(at.y()), QStringLiteral("click"),
                                               QStringLiteral("--repeat"), QStringLiteral("2"),
                                               QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        }
        QProcess send;
        send.start(QStringLiteral(RUDIVI_XCLOSE), {mainId, display.Display()});
        return send.waitForFinished(30000) && send.exitCode() == 0;
    };
    const auto asked = [&](bool shown) {
        return WaitFor([&] {
            for (const TControl& control : user.Controls())
                if (control.name == question && control.showing)
                    return shown;
            return !shown;
        });
    };

    // The answer that keeps it: still running, its window on the screen.
    ASSERT_TRUE(close());
    ASSERT_TRUE(asked(true)) << "\"" << c.question << "\" not asked\n"
                             << Describe(user.Controls()) << program.Output().toStdString()
                             << Describe(display.Windows()) << log().toStdString();
    ASSERT_TRUE(user.Click(QString(), kButton, QString::fromUtf8(c.keeps))) << Describe(user.Controls());
    ASSERT_TRUE(asked(false)) << Describe(user.Controls());
    EXPECT_EQ(program.Process().state(), QProcess::Running) << program.Output().toStdString();
    const std::optional<TXWindow> kept = program.Window(main->id);
    ASSERT_TRUE(kept && kept->viewable) << Describe(display.Windows());
    if (c.statusBar) {
        // The double click did not move the window that fills the monitor.
        EXPECT_EQ(kept->client, kScreen) << Describe(display.Windows());
    }
    EXPECT_FALSE(log().contains(QStringLiteral("Остановка модуля"))) << log().toStdString();

    // Asked again on the next close; the answer that closes ends it in order.
    ASSERT_TRUE(close());
    ASSERT_TRUE(asked(true)) << "asked again\n" << Describe(user.Controls()) << program.Output().toStdString();
    ASSERT_TRUE(user.Click(QString(), kButton, QString::fromUtf8(c.closes))) << Describe(user.Controls());
    ASSERT_TRUE(program.Process().waitForFinished(30000))
        << "still running after \"" << c.closes << "\"\n"
        << program.Output().toStdString() << log().toStdString();
    EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit) << program.Output().toStdString();
    EXPECT_EQ(program.Process().exitCode(), 0) << program.Output().toStdString();
    if (c.runLog) {
        EXPECT_TRUE(log().trimmed().endsWith(QStringLiteral("Остановка модуля"))) << log().toStdString();
    }
    if (program.IsServer()) {
        // Its clients dropped when the TCP server was freed.
        EXPECT_TRUE(program.Output().contains(QStringLiteral("Disconnect Operator/"))) << program.Output().toStdString();
        workstation.reset();
    } else if (name == QStringLiteral("Agenda")) {
        EXPECT_TRUE(ReadFile(program.Program().SettingsFile()).contains(QStringLiteral("Bounds=")))
            << ReadFile(program.Program().SettingsFile()).toStdString();
    } else if (name == QStringLiteral("Editor")) {
        // "Да" saved the plan: the seat's first corner moved from (50, 50).
        const QString plan = ReadFile(program.Program().Folder().Path() + QStringLiteral("data/hall.pln"));
        EXPECT_FALSE(plan.contains(QStringLiteral("X-0-0=50\r\n"))) << plan.toStdString();
        EXPECT_TRUE(plan.contains(QStringLiteral("X-0-0="))) << plan.toStdString();
    }

    // The next start comes up (the single instance was released).
    ASSERT_NO_FATAL_FAILURE(program.Start());
    ASSERT_TRUE(program.WaitForMainWindow()) << program.Output().toStdString() << Describe(display.Windows());
    EXPECT_EQ(program.Process().state(), QProcess::Running) << program.Output().toStdString();
    rudivi::testing::StopProcess(program.Process());
    EXPECT_EQ(program.Process().exitCode(), 0) << program.Output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    EveryProgramThatAsks, ClosingQuestion,
    ::testing::Values(
        // With a workstation logged in.
        TCloseCase{"Server", "Есть подключенные модули. Продолжить?", "ОК", "Отмена", false},
        // With an item added to the agenda.
        TCloseCase{"Agenda", "Данные будут потеряны. Выйти из программы?", "Да", "Отмена", false, "agenda.log"},
        // With a seat moved.
        TCloseCase{"Editor", "План был изменен.\nСохранить?", "Да", "Отмена", false},
        TCloseCase{"Chairman", "Завершить работу?", "Да", "Отмена", true, "chairman.log"},
        TCloseCase{"Hall", "Завершить работу?", "Да", "Отмена", true, "hall.log"}),
    CaseName);

// A press on the Chairman's status bar followed by a move with the button
// held drags its borderless window, which the window manager moves.
TEST(ChairmanStatusBar, APressAndMoveDragsTheWindow)
{
    TPrivateXvfb display;
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    server::testing::TMeetingServer server("close_chairman_drag");
    ASSERT_TRUE(server.Running());
    TDesktopProgram chairman(display, "Chairman", "");
    chairman.Start();
    std::optional<TXWindow> main = chairman.WaitForMainWindow(false);
    ASSERT_TRUE(main) << chairman.Output().toStdString();
    // Once it fills its monitor (on a loaded machine a while after it shows).
    ASSERT_TRUE(WaitFor([&] {
        for (const TXWindow& w : chairman.Windows())
            if (w.id == main->id)
                main = w;
        return main->client == kScreen || !chairman.Running();
    })) << Describe(chairman.Windows());
    const int y = main->client.bottom() - 4;
    ASSERT_TRUE(XDoTool(display.Display(),
                        {QStringLiteral("mousemove"), QStringLiteral("400"), QString::number(y),
                         QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                         QStringLiteral("0.2"), QStringLiteral("mousemove"), QStringLiteral("420"),
                         QString::number(y - 10), QStringLiteral("sleep"), QStringLiteral("0.2"),
                         QStringLiteral("mousemove"), QStringLiteral("550"), QString::number(y - 150),
                         QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousemove"),
                         QStringLiteral("700"), QString::number(y - 300), QStringLiteral("sleep"),
                         QStringLiteral("0.2"), QStringLiteral("mouseup"), QStringLiteral("1")}));
    std::optional<TXWindow> moved;
    EXPECT_TRUE(WaitFor([&] {
        moved.reset();
        for (const TXWindow& w : chairman.Windows())
            if (w.id == main->id)
                moved = w;
        return moved && moved->client.left() > 100;
    })) << Describe(chairman.Windows());
    EXPECT_TRUE(chairman.Running());
    ASSERT_TRUE(chairman.Terminate()) << chairman.Output().toStdString();
}


// The Server's start question sets the kind of meeting: an Operator's "TEST"
// that comes while the question is open does not turn the answer round.
TEST(ServerStartQuestion, TheAnswerSetsTheKindOfMeetingWhateverCameMeanwhile)
{
    TPrivateXvfb display;
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    TAccessibilityBus bus;
    ASSERT_TRUE(bus.Running()) << bus.Why().toStdString();
    TDesktopServer server(display, "start_question_kind", true, bus.Environment(), true);
    const TUser user(display, bus, server.Process().processId());
    ASSERT_TRUE(user.Click(QStringLiteral("Выбор сервера"), kButton, QStringLiteral("Подключиться")))
        << server.Output().toStdString() << Describe(user.Controls());
    const QString question = QStringLiteral("Рабочее заседание?");
    ASSERT_TRUE(WaitFor([&] {
        for (const TControl& control : user.Controls())
            if (control.name == question && control.showing)
                return true;
        return false;
    })) << server.Output().toStdString() << Describe(user.Controls());

    // The kinds of meeting the Server has logged, in order.
    const QRegularExpression kindLine(QStringLiteral("(Рабочее|Тестовое) заседание\\r?$"),
                                      QRegularExpression::MultilineOption);
    const auto kinds = [&] {
        server.Process().waitForReadyRead(50);
        QStringList found;
        for (auto it = kindLine.globalMatch(server.Output()); it.hasNext();)
            found << it.next().captured(1);
        return found;
    };
    // While the question is open, the Operator makes it a working meeting.
    const auto workstation = server::testing::LogInAt(QStringLiteral("127.0.0.1"), QStringLiteral("Operator"));
    ASSERT_TRUE(workstation) << server.Output().toStdString();
    workstation->Send(QStringLiteral("TEST"), {link::TVariant::Boolean(false)});
    ASSERT_TRUE(WaitFor([&] { return kinds().contains(QStringLiteral("Рабочее")); })) << server.Output().toStdString();
    const qsizetype before = kinds().size();

    ASSERT_TRUE(user.Click(QString(), kButton, QStringLiteral("Да"))) << Describe(user.Controls());
    ASSERT_TRUE(WaitFor([&] { return kinds().size() > before; })) << server.Output().toStdString();
    EXPECT_EQ(kinds().last(), QStringLiteral("Рабочее")) << server.Output().toStdString();
}

} // namespace
} // namespace rudivi
