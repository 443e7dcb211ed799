/*
 * Holds the Server's log, its start-up, the meeting wiring and the main window, and connects them.
 * The constructor sends every log line to standard output and to a queue, then makes the start-up
 * and hooks its master-start and message-server events to the meeting. FormCreate runs the
 * start-up, attaches the meeting, builds the window and starts a one-second timer. Events from the
 * start-up, the deputies and the meeting are posted as queued calls onto this object's thread
 * before they touch the window. Log lines are gathered under a lock and shown in batches.
 * FormDestroy ends the meeting before the start-up, and runs only once.
 */
#include "server/app/server_program.h"

#include "server/forms/action_refusal.h"
#include "runtime/forms/screen_fit.h"
#include "runtime/hallplan.h"
#include "runtime/myinifiles.h"
#include "runtime/platform_errors.h"
#include "runtime/questions.h"
#include "runtime/wake_deferral.h"
#include "server/forms/card_form_logic.h"
#include "server/forms/form_data.h"
#include "server/forms/form_detail.h"
#include "server/forms/hall_paint_box.h"
#include "server/forms/session_panel.h"
#include "server/forms/sql_browser_logic.h"
#include "server/forms/test_tab.h"
#include "server/store/file_store.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QMetaObject>
#include <QSaveFile>
#include <QSpinBox>


namespace rudivi::server {

namespace {

TWindowRole WindowRole(TServerRole role)
{
    switch (role) {
    case TServerRole::Master:
        return TWindowRole::Master;
    case TServerRole::Clone:
        return TWindowRole::Clone;
    case TServerRole::Reduced:
        return TWindowRole::Reduced;
    }
    // A value outside the three roles shows as reduced.
    return TWindowRole::Reduced;
}

} // namespace

// The main window with the program's close path: the close is asked for
// when workstations are connected, and the orderly end runs once.
class TServerProgram::TWindow : public TformMain {
public:
    TWindow(TServerProgram& program, TMeetingWiring& meeting, TformMainHooks hooks)
        : TformMain(program.FStartup->Out(), program.FStartup->Meeting(), meeting.Results(), meeting.ResultSource(),
                    std::move(hooks)),
          FProgram(program)
    {
    }

protected:
    // Once FormDestroy has run, the close passes without asking. Otherwise CloseQuery may refuse,
    // and the window stays open. FormDestroy runs before the event is accepted; a second call
    // returns at once.
    void closeEvent(QCloseEvent* event) override
    {
        if (!FProgram.FDestroyed && !FProgram.CloseQuery()) {
            event->ignore();
            return;
        }
        FProgram.FormDestroy();
        event->accept();
    }

private:
    TServerProgram& FProgram;
};

// The observer and both reports are set before FStartup is made, so lines logged from then on
// reach standard output and the window's queue.
TServerProgram::TServerProgram(const TStartupOptions& options) : FOptions(options)
{
    // Each log line also goes to standard output, so that a Server without a
    // screen (the run command, the tests) shows its log.
    FLog.List().SetObserver([this](const std::vector<TLogLine>& lines) {
        // All lines of one call become a single UTF-8 block, each ending in a newline. For
        // example, lines "a" and "b" give "a\nb\n" with a count of 2.
        QByteArray bytes;
        for (const TLogLine& line : lines) {
            bytes += line.text.toUtf8();
            bytes += '\n';
        }
        FStdout.WriteLines(std::move(bytes), lines.size());
        QueueLogLines(lines);
    });
    // What Server.cfg cannot give (a number that is none, a line or a file
    // past its bound) goes to the Server's own log.
    SetSettingsReport([this](const QString& text) { FLog.AddLog(LogWarning, text); });
    // A window action that failed is logged as a refused verb is.
    SetRefusalLog([this](const QString& action, const QString& reason) {
        FLog.AddLog(LogError, QStringLiteral("Действие \"%s\" отклонено: %s"), {action, reason});
    });
    // The program itself is the start-up's view: ClientsChanged, RoleChanged, ConsolesChanged and
    // CloseRequested below receive its events.
    FStartup = std::make_unique<TServerStartup>(FLog, FOptions, *this);
    // The master runs the meeting, from the start or from a clone's takeover.
    FStartup->SetOnMasterStart([this] { StartMeeting(); });
    // Repeats are harmless: the wiring is made once, and Attach returns when already attached.
    FStartup->SetOnMessageServer([this] { AttachMeeting(); });
    // Set before any thread can change the deputies.
    TDeputies& deputies = FStartup->DeputyStore();
    // A refill may be asked for from any thread, so RefillDeputies, which writes widgets, is
    // posted to this object's thread.
    deputies.SetOnRefill([this] { QMetaObject::invokeMethod(this, [this] { RefillDeputies(); }, Qt::QueuedConnection); });
    deputies.SetStatus([this](const QString& text) { QueuePanel(kPanelEntrance, text); });
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TServerProgram::Timer1Timer);
}

TServerProgram::~TServerProgram()
{
    // Runs the orderly end, or does nothing if it already ran. The window goes before the meeting
    // because it was built from the meeting's result outputs. The meeting goes before the start-up
    // because the wiring holds a reference to it.
    FormDestroy();
    FWindow.reset();
    FMeeting.reset();
    FStartup.reset();
    // These hooks capture this, so they are cleared before the object goes.
    SetSettingsReport({});
    SetRefusalLog({});
    FLog.List().SetObserver({});
}

bool TServerProgram::FormCreate()
{
    FSqlHistory = ReadSqlHistory(FOptions.programDir + QStringLiteral("SQL"));
    // On a failed start-up there is no meeting and no window, and the caller ends with 1.
    if (!FStartup->FormCreate())
        return false;
    // Must come before CreateWindow, which dereferences FMeeting.
    AttachMeeting();
    CreateWindow();
    Timer1.start();
    return true;
}

// The workstation verbs are answered in every role.
void TServerProgram::AttachMeeting()
{
    if (!FMeeting)
        FMeeting = std::make_unique<TMeetingWiring>(*FStartup, FLog);
    FMeeting->Attach();
}

void TServerProgram::StartMeeting()
{
    if (!FMeeting)
        FMeeting = std::make_unique<TMeetingWiring>(*FStartup, FLog);
    FMeeting->Start();
}

TBounds TServerProgram::WindowBounds() const
{
    // Before the window exists, the design size at the origin is given.
    if (!FWindow)
        return TBounds{0, 0, TformMain::kDesignWidth, TformMain::kDesignHeight};
    // The frame's corner, as the window was placed by it.
    const QPoint corner = forms::FramePosition(FWindow.get());
    return TBounds{corner.x(), corner.y(), FWindow->width(), FWindow->height()};
}

void TServerProgram::CreateWindow()
{
    FWindow = std::make_unique<TWindow>(*this, *FMeeting, WindowHooks());
    // The configuration row places the window.
    const TBounds& bounds = FStartup->Configuration().bounds;
    // A zero width or height leaves the window at its own geometry.
    if (bounds[2] > 0 && bounds[3] > 0)
        FWindow->setGeometry(bounds[0], bounds[1], bounds[2], bounds[3]);
    TSessionPanel* session = FWindow->AddSessionPanel(FStartup->Settings(), FStartup->Configuration());
    // The vote time is seeded from the panel and then follows each spin change. The check guards
    // against FormDestroy having reset FMeeting while the window lives.
    FMeeting->SetVoteTime(session->VoteTime());
    connect(session->spinVoteTime, &QSpinBox::valueChanged, this, [this, session] {
        if (FMeeting)
            FMeeting->SetVoteTime(session->VoteTime());
    });
    // The tick and the verbs write panels from their own threads, so each write is queued.
    FMeeting->SetOnPanel([this](int index, const QString& text) { QueuePanel(index, text); });
    // Lines logged before the window existed are shown first.
    FWindow->AddLogLines(FPendingLines);
    FPendingLines.clear();
    FMeeting->SetDetailedLog(FWindow->cbDetail->isChecked());
    connect(FWindow->cbDetail, &QCheckBox::toggled, this, [this](bool detailed) {
        if (FMeeting)
            FMeeting->SetDetailedLog(detailed);
    });
    FWindow->SetClients(FClientLines, FClientCount);
    FWindow->SetRole(WindowRole(FStartup->Role()));
    FWindow->SetPanelsBlock(FStartup->PanelsBlock());
    RefillDeputies();
    ShowHall();
}

TformMainHooks TServerProgram::WindowHooks()
{
    TformMainHooks hooks;
    // Without a TCP server, dropping does nothing and the activity is -1.
    hooks.dropConnection = [this](const QString& line) {
        if (auto* server = FStartup->TcpServer())
            server->DropConnection(line);
    };
    hooks.activity = [this](const QString& line) {
        auto* server = FStartup->TcpServer();
        return server ? server->Activity(line) : -1;
    };
    hooks.sqlQuery = [this] { SqlQuery(); };
    hooks.savePlan = [this] { SavePlanToFile(); };
    hooks.test.panelsLed = [this](int lamp) {
        if (FMeeting)
            FMeeting->Consoles().PanelsLed(lamp);
    };
    hooks.test.agendaFontSize = [this] { return FStartup->Settings().Garnitura(); };
    hooks.test.findDeputy = [this](std::int32_t card) { return FStartup->DeputyStore().FindByCard(card); };
    hooks.fileStore = &FStartup->Files();
    TDeputies& deputies = FStartup->DeputyStore();
    hooks.deputies.addDeputy = [this] { EditDeputy(std::nullopt); };
    hooks.deputies.editDeputy = [this](std::int32_t card) { EditDeputy(card); };
    // The lambdas hold the store by reference; it lives as long as FStartup.
    hooks.deputies.deactivate = [&deputies](std::int32_t card) { deputies.Deactivate(card); };
    hooks.deputies.deleteDeputy = [&deputies](std::int32_t card) { deputies.Delete(card); };
    hooks.deputies.registerEntrance = [&deputies](std::int32_t card) { deputies.RegisterAtEntrance(card); };
    hooks.deputies.cancelEntrance = [&deputies](std::int32_t card) { deputies.CancelEntrance(card); };
    hooks.deputies.refreshDeputies = [&deputies] { deputies.Reopen(); };
    hooks.deputies.clearChairEntrance = [&deputies] { deputies.ClearChairEntrance(); };
    hooks.deputies.giveTmpCard = [&deputies](std::int32_t deputyCard, std::int32_t tmpCard) {
        deputies.GiveTmpCard(deputyCard, tmpCard);
    };
    hooks.deputies.returnTmpCard = [&deputies](std::int32_t card) { deputies.ReturnTmpCard(card); };
    hooks.deputies.findDeputy = [&deputies](std::int32_t card) { return deputies.FindByCard(card); };
    return hooks;
}

void TServerProgram::EditDeputy(std::optional<std::int32_t> card)
{
    TDeputies& deputies = FStartup->DeputyStore();
    std::optional<TDeputyRecord> record;
    // No card means a new deputy. A card that cannot be read for editing ends the edit silently.
    if (card) {
        record = deputies.ReadForEdit(*card);
        if (!record)
            return;
    }
    TMyIniFile ini(FOptions.programDir + QStringLiteral("Server.cfg"));
    TformDetail form(registration::ReadCardReaderSettings(ini), TFacecut{FacecutPath(FOptions.programDir)}, &deputies,
                     FWindow.get());
    if (record)
        form.SetRecord(*record);
    // Anything but Accepted leaves the store untouched. Otherwise an existing record is updated by
    // its deputateId, or a new one is added.
    if (form.exec() != QDialog::Accepted)
        return;
    if (record)
        deputies.UpdateDeputate(record->deputateId, form.Fields());
    else
        deputies.NewDeputate(form.Fields());
}

void TServerProgram::ShowHall()
{
    const std::optional<THallRow>& hall = FStartup->Hall();
    if (!hall)
        return;
    THallPlan plan;
    // The start-up has logged a plan it could not read.
    plan.LoadHallText(FMeeting->PlanText());
    QImage picture;
    // QBuffer needs a non-const array, so the picture is read from a copy. A failed open leaves
    // the picture empty.
    QByteArray bytes = hall->image;
    QBuffer buffer(&bytes);
    if (buffer.open(QIODevice::ReadOnly))
        LoadGraphicFromStream(picture, buffer);
    FWindow->SetHall(plan, picture);
    FWindow->PageControl1->setTabText(FWindow->PageControl1->indexOf(FWindow->tabPlan),
                                      QStringLiteral("План:") + hall->description);
}

void TServerProgram::RefillDeputies()
{
    if (!FWindow)
        return;
    const TDeputies& deputies = FStartup->DeputyStore();
    FWindow->SetDeputies(deputies.Grid());
    FWindow->SetSearchLists(deputies.SearchNames(), deputies.SearchCards());
    FWindow->SetTmpCards(deputies.TmpCards(), deputies.GivenOut());
    if (FWindow->SessionPanel)
        FWindow->SessionPanel->SetElected(deputies.Elected());
}

void TServerProgram::Show()
{
    FWindow->show();
    // The start-up's FormShow is queued, so it runs from the event loop after the window is shown.
    QMetaObject::invokeMethod(this, [this] { FStartup->FormShow(); }, Qt::QueuedConnection);
}

void TServerProgram::Close()
{
    if (FWindow)
        FWindow->close();
}

void TServerProgram::Timer1Timer()
{
    // The start-up's tick runs even when no window exists.
    FStartup->Tick();
    if (!FWindow)
        return;
    // The flag that the "CHAIRSEND" verb changes, without a message of its own.
    FWindow->SetChairSend(FStartup->Meeting().With([](MeetingState& s) { return s.ChairSend; }));
    FWindow->PaintBox1->RefreshChanged();
}

bool TServerProgram::CloseQuery()
{
    return FStartup->FormCloseQuery();
}

void TServerProgram::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    // Stopped first, so that Timer1Timer cannot run on a program being taken down.
    Timer1.stop();
    // A takeover under way ends before the meeting it starts is taken down.
    FStartup->StopClonePinger();
    if (FWindow) {
        // The test tab's second box is read while the window still exists.
        FStartup->SetNoBye(FWindow->tabTest->CheckBox2->isChecked());
        // The consoles' block goes with the services below.
        FWindow->SetPanelsBlock(nullptr);
    }
    // The wiring's destructor unhooks the verbs and waits for running ones, before the start-up
    // ends.
    FMeeting.reset();
    FStartup->FormDestroy();
}

void TServerProgram::QueuePanel(int index, const QString& text)
{
    QMetaObject::invokeMethod(
        this,
        [this, index, text] {
            if (FWindow)
                FWindow->SetPanel(index, text);
        },
        Qt::QueuedConnection);
}

void TServerProgram::QueueLogLines(const std::vector<TLogLine>& lines)
{
    // Called from the log's threads, so the queue is guarded.
    std::lock_guard lock(FQueuedLinesLock);
    FQueuedLines.insert(FQueuedLines.end(), lines.begin(), lines.end());
    // The list keeps no more than its last lines.
    if (FQueuedLines.size() > 2 * TLogList::kMaxLines)
        FQueuedLines.erase(FQueuedLines.begin(), FQueuedLines.end() - TLogList::kMaxLines);
    // At most one wake-up is pending. ShowQueuedLogLines clears the flag under the same lock, so
    // lines queued after its swap schedule a new one.
    if (FLinesScheduled)
        return;
    FLinesScheduled = true;
    // The main thread is woken once per batch, after the verb's answer.
    WakeSoon(&TServerProgram::ScheduleLogLines, this);
}

void TServerProgram::ScheduleLogLines(void* program)
{
    // A plain function with a void pointer, for WakeSoon. It posts to the program's thread, then
    // waits kLogRepaintMs so that more lines gather into the batch.
    auto* self = static_cast<TServerProgram*>(program);
    QMetaObject::invokeMethod(
        self, [self] { QTimer::singleShot(kLogRepaintMs, self, [self] { self->ShowQueuedLogLines(); }); },
        Qt::QueuedConnection);
}

void TServerProgram::ShowQueuedLogLines()
{
    std::vector<TLogLine> lines;
    {
        std::lock_guard lock(FQueuedLinesLock);
        lines.swap(FQueuedLines);
        FLinesScheduled = false;
    }
    // Without a window, the lines are kept for CreateWindow, trimmed to the list's last kMaxLines.
    if (FWindow) {
        FWindow->AddLogLines(lines);
        return;
    }
    FPendingLines.insert(FPendingLines.end(), lines.begin(), lines.end());
    if (FPendingLines.size() > TLogList::kMaxLines)
        FPendingLines.erase(FPendingLines.begin(), FPendingLines.end() - TLogList::kMaxLines);
}

void TServerProgram::ClientsChanged(const QString& lines, int count)
{
    QMetaObject::invokeMethod(
        this,
        [this, lines, count] {
            // Stored even without a window, so that CreateWindow can show the clients.
            FClientLines = lines;
            FClientCount = count;
            if (FWindow)
                FWindow->SetClients(lines, count);
        },
        Qt::QueuedConnection);
}

void TServerProgram::RoleChanged(TServerRole role)
{
    QMetaObject::invokeMethod(
        this,
        [this, role] {
            if (!FWindow)
                return;
            FWindow->SetRole(WindowRole(role));
            // A role change also swaps the consoles' block the window shows.
            FWindow->SetPanelsBlock(FStartup->PanelsBlock());
        },
        Qt::QueuedConnection);
}

void TServerProgram::ConsolesChanged()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!FWindow)
                return;
            FWindow->ConsolesChanged();
            FWindow->PaintBox1->update();
        },
        Qt::QueuedConnection);
}

void TServerProgram::CloseRequested()
{
    QMetaObject::invokeMethod(this, [this] { Close(); }, Qt::QueuedConnection);
}

void TServerProgram::SqlQuery()
{
    TformData form(&FLog, FWindow.get());
    // A failed opening is reported as a refused action, which the refusal log set in the
    // constructor writes to the Server's log.
    try {
        form.FormCreate(FStartup->Connection(), FSqlHistory);
    } catch (const std::exception& e) {
        ReportRefusal(QStringLiteral("SQL запрос"), e);
        return;
    }
    // What was added in the window ends with it: each opening starts from
    // the SQL folder's statements.
    form.exec();
}

void TServerProgram::SavePlanToFile()
{
    if (!FMeeting)
        return;
    QStringList lines = HallPlanLines(FMeeting->PlanText());
    QByteArray bytes;
    try {
        // An error while building the ini bytes is shown, and nothing is written.
        TMyIniFile ini(&lines);
        bytes = ini.BuildBytes();
    } catch (const EMyIniFile& e) {
        ShowMessage(QStringLiteral("План не записан: ") + QString::fromUtf8(e.what()), TMsgKind::Error);
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old plan file in place.
    QSaveFile file(FOptions.programDir + QStringLiteral("Data/hall_db.pln"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit())
        ShowMessage(QStringLiteral("План не записан: ") + FileErrorText(file), TMsgKind::Error);
}

} // namespace rudivi::server
