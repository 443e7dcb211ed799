#pragma once
// The Server program as one object: the start-up and its role, the meeting
// once the Server is master, and the main window that shows them. Changes
// from other threads (log lines, connections, the role, status panels, the
// deputy list) are handed to the main thread, which alone touches the window.
#include "server/app/meeting_wiring.h"
#include "server/forms/form_main.h"
#include "server/roles/startup_server.h"
#include "server/store/line_output.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace rudivi::server {

class TServerProgram : public QObject, public TServerView {
public:
    explicit TServerProgram(const TStartupOptions& options);
    ~TServerProgram() override;

    // The start-up steps, then the window; false when the program must end.
    bool FormCreate();
    // Shows the window; on a master asks whether this is a working meeting.
    void Show();
    // Closes the window through its normal close path (SIGTERM, "BYE").
    void Close();

    TformMain* Window() { return FWindow.get(); }
    TServerStartup& Startup() { return *FStartup; }

private:
    class TWindow;

    // TServerView
    void ClientsChanged(const QString& lines, int count) override;
    void RoleChanged(TServerRole role) override;
    void ConsolesChanged() override;
    void CloseRequested() override;
    TBounds WindowBounds() const override;
    void PanelChanged(int index, const QString& text) override { QueuePanel(index, text); }

    void AttachMeeting();
    void StartMeeting();
    void CreateWindow();
    TformMainHooks WindowHooks();
    void ShowHall();
    void RefillDeputies();
    void Timer1Timer();
    bool CloseQuery();
    // The orderly end, once.
    void FormDestroy();

    // The deputy card form: a new deputy (no card) or the deputy with the card.
    void EditDeputy(std::optional<std::int32_t> card);
    void SqlQuery();
    void SavePlanToFile();

    // A log line from any thread: the window takes the lines in batches, at
    // most one repaint per kLogRepaintMs.
    void QueueLogLines(const std::vector<TLogLine>& lines);
    static void ScheduleLogLines(void* program);
    void ShowQueuedLogLines();
    // A status panel's text from any thread, shown on the main thread.
    void QueuePanel(int index, const QString& text);

    static constexpr int kLogRepaintMs = 100;

    TStartupOptions FOptions;
    // Standard output, written by a thread of its own: a reader that stalls
    // never stalls the Server. Made before the log and gone after it.
    TLineOutput FStdout{1};
    TServerLog FLog;
    std::unique_ptr<TServerStartup> FStartup;
    // The meeting: made for every role (the test tab reaches its outputs),
    // started only once the Server is master.
    std::unique_ptr<TMeetingWiring> FMeeting;
    std::unique_ptr<TformMain> FWindow;
    QTimer Timer1;
    QStringList FSqlHistory;
    // What arrived before the window existed (a question during the start-up
    // runs the event loop): shown when it is made.
    std::vector<TLogLine> FPendingLines;
    std::mutex FQueuedLinesLock;
    std::vector<TLogLine> FQueuedLines; // on their way to the main thread
    bool FLinesScheduled = false;
    QString FClientLines;
    int FClientCount = 0;
    bool FDestroyed = false;
};

} // namespace rudivi::server
