// The Server program in this process, with its window offscreen, against the
// real PostgreSQL and (as master) the real Padmux and Relayon: what the
// start-up, the deputies, the tick and the connections change reaches the
// window on the main thread, and the window's actions reach the Server.
#include "runtime/hallplan.h"
#include "server/app/server_program.h"
#include "server/forms/deputy_grid.h"
#include "server/forms/deputy_grid_model.h"
#include "server/forms/form_data.h"
#include "server/forms/log_list_box.h"
#include "server/forms/server_status_bar.h"
#include "server/forms/session_panel.h"
#include "server/store/database.h"
#include "testing/serverfixture/server_fixture.h"

#include "link/tests/link_peer.h"
#include "runtime/myinifiles.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <csignal>
#include <functional>

namespace rudivi::server {
namespace {

using testing::TServerFolder;

// Runs the event loop until `done` holds or the patience runs out.
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs = testing::kPatienceMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

bool LogShows(TformMain& window, const QString& text)
{
    for (int i = 0; i < window.lbLog->count(); ++i)
        if (window.lbLog->item(i)->text().contains(text))
            return true;
    return false;
}

class ServerProgram : public rudivi::testing::TWidgetTest {
protected:
    void Start(const char* dbName, bool services, const std::function<void(const QString&)>& prepare = {})
    {
        RUDIVI_REQUIRE_PG(env);
        FFolder = std::make_unique<TServerFolder>(env, dbName, services);
        if (prepare)
            prepare(FFolder->Path());
        qputenv("XDG_CONFIG_HOME", FFolder->ConfigHome().toLocal8Bit());
        auto questions = std::make_unique<TScriptedQuestions>();
        questions->AnswerButton(TMsgButton::Yes); // "Рабочее заседание?"
        FOldQuestions = SetQuestions(std::move(questions));
        TStartupOptions options;
        options.programDir = FFolder->Path();
        options.serviceArguments = {QStringLiteral("--unattended")};
        program = std::make_unique<TServerProgram>(options);
        ASSERT_TRUE(program->FormCreate());
        program->Show();
        window = program->Window();
    }
    void TearDown() override
    {
        program.reset();
        if (FOldQuestions)
            SetQuestions(std::move(FOldQuestions));
        FFolder.reset();
        TWidgetTest::TearDown();
    }

    std::unique_ptr<TServerProgram> program;
    TformMain* window = nullptr;

    const TServerFolder& Folder() const { return *FFolder; }

private:
    std::unique_ptr<TServerFolder> FFolder;
    std::unique_ptr<TQuestions> FOldQuestions;
};

TEST_F(ServerProgram, AMasterShowsItsStateAndTheDeputiesChangesInTheWindow)
{
    Start("program_master", true);
    ASSERT_NE(window, nullptr);
    // The lines of the start-up, logged before the window existed, are in its log.
    ASSERT_TRUE(RunEventsUntil([&] { return LogShows(*window, QStringLiteral("Рабочее заседание")); }));
    EXPECT_TRUE(LogShows(*window, QStringLiteral("Начало работы")));
    EXPECT_EQ(window->StatusBar1->PanelText(kPanelRole), QStringLiteral("Рабочее заседание"));
    EXPECT_TRUE(window->PageControl1->isTabVisible(window->PageControl1->indexOf(window->tabPanel)));
    EXPECT_TRUE(window->PageControl1->isTabVisible(window->PageControl1->indexOf(window->tabTest)));
    ASSERT_NE(window->SessionPanel, nullptr);
    EXPECT_TRUE(window->SessionPanel->isEnabled());
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Rudivi - сервер (v")));
    EXPECT_EQ(window->PageControl1->tabText(window->PageControl1->indexOf(window->tabPlan)),
              QStringLiteral("План:") + program->Startup().Hall()->description);
    // The tick writes the clock and the cards in the hall.
    EXPECT_TRUE(RunEventsUntil([&] { return window->StatusBar1->PanelText(kPanelCards).startsWith(QStringLiteral("Карты")); }));
    EXPECT_FALSE(window->StatusBar1->PanelText(kPanelClock).isEmpty());

    const int rows = window->DeputyGrid->rowCount();
    ASSERT_GT(rows, 0);
    const int freeCards = window->listTmpCards->count();
    ASSERT_GT(freeCards, 0);
    // A temporary card given out by the Server's deputies reaches the grid and the list.
    ASSERT_TRUE(program->Startup().DeputyStore().GiveTmpCard(13912528, 105));
    ASSERT_TRUE(RunEventsUntil([&] { return window->listTmpCards->count() == freeCards - 1; }));
    bool red = false;
    for (int i = 0; i < window->DeputyGrid->rowCount(); ++i)
        red = red || (window->DeputyGrid->Row(i).cardText == QStringLiteral("000000105") && window->DeputyGrid->Row(i).red);
    EXPECT_TRUE(red);

    // A workstation's logon shows in the clients list.
    link::testing::RawPeer peer(kMessagePort, "127.0.0.1");
    ASSERT_TRUE(peer.Connected());
    peer.Send(QStringLiteral("LOGIN"), {link::TVariant::Text(QStringLiteral("Operator"))});
    ASSERT_TRUE(peer.Read().has_value());
    EXPECT_TRUE(RunEventsUntil([&] {
        return window->lbClients->count() == 1 && window->lbClients->item(0)->text().startsWith(QStringLiteral("Operator"));
    }));
    peer.Send(QStringLiteral("BYE"));

    // "Cохранить план в файл" writes the Server's plan beside the program.
    window->C1Click();
    QFile saved(Folder().Path() + QStringLiteral("Data/hall_db.pln"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QStringList lines = HallPlanLines(program->Startup().Files().LoadHallFromDB()->plan);
    TMyIniFile plan(&lines);
    EXPECT_EQ(saved.readAll(), plan.BuildBytes());
}

TEST_F(ServerProgram, AMasterWhosePadmuxCannotStartStillReadsItsConsoles)
{
    // The Padmux file is there (so the Server is master) but cannot be run:
    // the consoles' block stays as the Server made it.
    Start("program_no_padmux", true, [](const QString& folder) {
        QFile::remove(folder + QStringLiteral("Padmux"));
        QFile padmux(folder + QStringLiteral("Padmux"));
        ASSERT_TRUE(padmux.open(QIODevice::WriteOnly));
        padmux.write("not a program");
    });
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(RunEventsUntil([&] { return LogShows(*window, QStringLiteral("Не удалось запустить Padmux")); }));
    // A reading of 144 consoles whose locks read as held would take half a minute.
    EXPECT_TRUE(RunEventsUntil([&] { return window->StatusBar1->PanelText(kPanelCards) == QStringLiteral("Карты в зале: 0"); },
                             5000));
    EXPECT_FALSE(LogShows(*window, QStringLiteral("не отвечает на блокировку")));
}

TEST_F(ServerProgram, AReducedServerShowsItsRoleWithoutTheMastersPages)
{
    Start("program_reduced", false);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(RunEventsUntil([&] { return LogShows(*window, QStringLiteral("Есть связь с сервером PostgreSQL")); }));
    EXPECT_EQ(window->StatusBar1->PanelText(kPanelRole), QStringLiteral("Внимание! Усеченный режим"));
    EXPECT_FALSE(window->PageControl1->isTabVisible(window->PageControl1->indexOf(window->tabPanel)));
    EXPECT_FALSE(window->PageControl1->isTabVisible(window->PageControl1->indexOf(window->tabTest)));
    EXPECT_GT(window->DeputyGrid->rowCount(), 0);
    ASSERT_NE(window->SessionPanel, nullptr);
    EXPECT_FALSE(window->SessionPanel->isEnabled());
    // The tick shows the clock in every role.
    EXPECT_TRUE(RunEventsUntil([&] { return !window->StatusBar1->PanelText(kPanelClock).isEmpty(); }));
}

// The countdown of a mode the Operator stops is taken off panel 2 at once,
// as a mode that runs out takes it off.
TEST_F(ServerProgram, StopEmptiesTheCountdownPanel)
{
    Start("program_stop_panel", true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(RunEventsUntil([&] { return LogShows(*window, QStringLiteral("Рабочее заседание")); }));
    link::testing::RawPeer op(kMessagePort, "127.0.0.1");
    ASSERT_TRUE(op.Connected());
    ASSERT_TRUE(op.Ask(QStringLiteral("LOGIN"), {link::TVariant::Text(QStringLiteral("Operator"))}).has_value());
    const auto run = op.Ask(QStringLiteral("RUN"), {link::TVariant::Integer(1), link::TVariant::Integer(60),
                                                    link::TVariant::Boolean(false)});
    ASSERT_TRUE(run.has_value());
    ASSERT_EQ(run->header, QStringLiteral("OK"));
    // The tick has counted down at least once.
    ASSERT_TRUE(RunEventsUntil([&] {
        const QString steps = window->StatusBar1->PanelText(kPanelCountdown);
        return !steps.isEmpty() && steps.toInt() < 60;
    })) << window->StatusBar1->PanelText(kPanelCountdown).toStdString();
    const auto stop = op.Ask(QStringLiteral("STOP"));
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->header, QStringLiteral("OK"));
    EXPECT_TRUE(RunEventsUntil([&] { return window->StatusBar1->PanelText(kPanelCountdown).isEmpty(); }))
        << window->StatusBar1->PanelText(kPanelCountdown).toStdString();
    op.Send(QStringLiteral("BYE"));
}

// "SQL запрос" opens the browser with the SQL folder's statements; what was
// run in it is in its history while it is open and gone when it opens again.
TEST_F(ServerProgram, TheSqlBrowsersHistoryStartsFromTheSqlFolderEachTime)
{
    Start("program_sql_history", false, [](const QString& folder) {
        QDir().mkpath(folder + QStringLiteral("SQL"));
        QFile report(folder + QStringLiteral("SQL/report.sql"));
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        report.write("select card,\nsurname_rus\nfrom vote.deputate");
    });
    ASSERT_NE(window, nullptr);
    QAction* sqlQuery = nullptr;
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == QStringLiteral("SQL запрос"))
            sqlQuery = a;
    ASSERT_NE(sqlQuery, nullptr);

    // The browser is modal: what is done in it is done while it is shown.
    const auto inTheBrowser = [](const std::function<void(TformData&)>& work) {
        QTimer::singleShot(0, [work] {
            QElapsedTimer waited;
            waited.start();
            TformData* form = nullptr;
            while (!(form = qobject_cast<TformData*>(QApplication::activeModalWidget())) &&
                   waited.elapsed() < testing::kPatienceMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (!form) {
                ADD_FAILURE() << "the SQL browser did not open";
                return;
            }
            work(*form);
            form->ButtonBack->click();
        });
    };
    const auto historyCaptions = [](const TformData& form) {
        QStringList captions;
        for (int i = 0; i < form.ComboBox2->count(); ++i)
            captions.append(form.ComboBox2->itemText(i));
        return captions;
    };
    QStringList first, second;
    inTheBrowser([&](TformData& form) {
        form.SynEdit1->setText(QStringLiteral("select 2 as two"));
        form.ButtonRun->click();
        first = historyCaptions(form);
    });
    sqlQuery->trigger();
    EXPECT_EQ(first, (QStringList{QStringLiteral("select card,"), QStringLiteral("select 2 as two")}));
    inTheBrowser([&](TformData& form) { second = historyCaptions(form); });
    sqlQuery->trigger();
    EXPECT_EQ(second, QStringList{QStringLiteral("select card,")});
}

// The configuration row places the window at the start; the master's end
// writes back where the window is then.
TEST_F(ServerProgram, TheWindowOpensWhereTheRowSaysAndLeavesItsPlaceThere)
{
    const auto env = rudivi::testing::PgTestEnv::FromEnvironment();
    ASSERT_TRUE(env);
    const std::string connection = env->ConnectionString("program_bounds");
    const auto query = [&](const QString& sql) {
        TDbQueue queue;
        TDatabase db(queue);
        db.Open(connection);
        const TDbResult result = db.Exec(sql);
        db.Close();
        return result;
    };
    Start("program_bounds", true, [&](const QString&) {
        query(QStringLiteral("update files.configuration set bounds = ARRAY[30, 40, 1700, 1300]"));
    });
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->geometry(), QRect(30, 40, 1700, 1300));
    // Moved as a user moves it, by its frame: the row keeps the frame's corner.
    window->move(50, 60);
    window->resize(1710, 1310);
    program.reset();
    const TDbResult row = query(QStringLiteral("select bounds from files.configuration"));
    ASSERT_EQ(row.rows.size(), 1u);
    EXPECT_EQ(row.rows[0].IntArray("bounds"), (std::vector<std::int32_t>{50, 60, 1710, 1310}));
}

// With no row yet, the first start makes one with the window's own bounds.
TEST_F(ServerProgram, ANewConfigurationRowTakesTheWindowsBounds)
{
    const auto env = rudivi::testing::PgTestEnv::FromEnvironment();
    ASSERT_TRUE(env);
    const std::string connection = env->ConnectionString("program_new_row");
    TBounds made{};
    Start("program_new_row", false, [&](const QString&) {
        TDbQueue queue;
        TDatabase db(queue);
        db.Open(connection);
        db.Exec(QStringLiteral("delete from files.configuration"));
        db.Close();
    });
    ASSERT_NE(window, nullptr);
    made = program->Startup().Configuration().bounds;
    EXPECT_EQ(made, (TBounds{0, 0, TformMain::kDesignWidth, TformMain::kDesignHeight}));
    EXPECT_EQ(window->size(), QSize(TformMain::kDesignWidth, TformMain::kDesignHeight));
}

// Runs the event loop for the window until `done` holds; the longest time the
// window thread was away from its event loop goes to longestMs.
bool ProcessNoting(const std::function<bool()>& done, qint64& longestMs, QStringList& clock,
                   const std::function<QString()>& clockText, int timeoutMs)
{
    QElapsedTimer timer, away;
    timer.start();
    away.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        away.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        longestMs = std::max(longestMs, away.elapsed());
        const QString now = clockText();
        if (clock.isEmpty() || clock.last() != now)
            clock << now;
    }
    return true;
}

// A clone whose master stops answering (SIGSTOP): its pings wait in a thread
// of their own, so its window goes on (the clock of its status bar moves and
// no event waits), and the takeover, when the ping's time-out has passed,
// runs there too.
TEST_F(ServerProgram, AClonesWindowKeepsTickingWhileItsMasterIsFrozen)
{
    RUDIVI_REQUIRE_PG(env);
    TServerFolder masterFolder(env, "program_frozen_m", true);
    testing::TServerRun master(masterFolder, QStringLiteral("10.78.0.1"));
    ASSERT_TRUE(master.WaitForLine(QStringLiteral("Рабочее заседание"))) << master.Output().toStdString();
    Start("program_frozen_c", true);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(program->Startup().Role(), TServerRole::Clone);
    ASSERT_TRUE(master.WaitForLine(QStringLiteral("Login Clone/"))) << master.Output().toStdString();
    ASSERT_TRUE(RunEventsUntil([&] { return LogShows(*window, QStringLiteral("Связь с основным сервером установлена")); }));

    ASSERT_TRUE(master.Signal(SIGSTOP));
    qint64 longestMs = 0;
    QStringList clock;
    const auto clockText = [&] { return window->StatusBar1->PanelText(kPanelClock); };
    // Four seconds of a frozen master: the clone's clock goes on.
    ProcessNoting([] { return false; }, longestMs, clock, clockText, 4000);
    EXPECT_GE(clock.size(), 3) << clock.join(u' ').toStdString();
    EXPECT_EQ(program->Startup().Role(), TServerRole::Clone);
    // Still frozen: the ping's time-out passes and the clone takes over.
    EXPECT_TRUE(ProcessNoting(
        [&] { return LogShows(*window, QStringLiteral("Потерян сервер. Режим основного сервера")); }, longestMs, clock,
        clockText, testing::kPatienceMs));
    EXPECT_TRUE(ProcessNoting([&] { return program->Startup().Role() == TServerRole::Master && clock.size() >= 8; },
                              longestMs, clock, clockText, testing::kPatienceMs));
    // Never a wait of the link's read time-out (10 s) on the window thread.
    EXPECT_LT(longestMs, 2000) << "the window thread was away for " << longestMs << " ms";
    master.Signal(SIGCONT);
}

// A setting changed on the window that the database refuses to store: the
// field goes back, the reason is shown and the refusal is in the log, as a
// refused verb's is.
TEST_F(ServerProgram, AWindowActionTheDatabaseRefusesIsLoggedAndShown)
{
    Start("program_refusal", true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(RunEventsUntil([&] { return LogShows(*window, QStringLiteral("Рабочее заседание")); }));
    {
        const auto env = rudivi::testing::PgTestEnv::FromEnvironment();
        TDbQueue queue;
        TDatabase db(queue);
        db.Open(env->ConnectionString("program_refusal"));
        db.Exec(QStringLiteral("REVOKE UPDATE ON files.configuration FROM CURRENT_USER"));
        db.Close();
    }
    auto* questions = dynamic_cast<TScriptedQuestions*>(&Questions());
    ASSERT_NE(questions, nullptr);
    const qsizetype asked = questions->Asked().size();
    QSpinBox* session = window->SessionPanel->spinSession;
    const int before = session->value();
    session->setValue(before + 1);

    const QString line = QStringLiteral("Действие \"№ заседания\" отклонено: ");
    ASSERT_TRUE(RunEventsUntil([&] { return LogShows(*window, line); }));
    EXPECT_TRUE(LogShows(*window, QStringLiteral("permission denied")));
    EXPECT_EQ(session->value(), before);
    ASSERT_GT(questions->Asked().size(), asked);
    const TMessageQuestion& shown = questions->Asked().back().message;
    EXPECT_EQ(shown.kind, TMsgKind::Error);
    EXPECT_TRUE(shown.text.contains(QStringLiteral("permission denied"))) << shown.text.toStdString();
}

} // namespace
} // namespace rudivi::server
