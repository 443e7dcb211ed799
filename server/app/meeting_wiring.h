#pragma once
// The meeting in the running Server: the workstation verbs as the link's
// message hook, the once-a-second meeting tick in a timer thread of its own,
// and what both reach outside the meeting logic (settings, stores, the link,
// the status panels). The verbs and the clock run in every role; the mode
// work of the tick only on a master.
#include "runtime/hirestimer.h"
#include "server/meeting/console_control.h"
#include "server/store/meeting_store.h"
#include "server/meeting/protocol_file.h"
#include "server/meeting/results_report.h"
#include "server/store/records.h"
#include "server/meeting/tick_meeting.h"
#include "server/meeting/verbs_dispatch.h"
#include "server/meeting/verbs_pushes.h"
#include "server/meeting/verbs_services.h"

#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace rudivi::server {

class TServerStartup;

class TMeetingWiring : private VerbSettings,
                       private VerbStores,
                       private VerbLink,
                       private StatusPanels,
                       private ResultSettingsSource {
public:
    TMeetingWiring(TServerStartup& startup, TServerLog& log);
    // Stops the tick (waiting for a running one) and unhooks the verbs.
    ~TMeetingWiring();
    TMeetingWiring(const TMeetingWiring&) = delete;
    TMeetingWiring& operator=(const TMeetingWiring&) = delete;

    // Fills the seat table from the hall plan, hooks the verbs to the link
    // and starts the tick, which shows the clock; in every role, once, at
    // the end of the start-up.
    void Attach();
    // The master's meeting: the consoles' block, the stored plan and the
    // tick's mode work; once, when the Server is master (also after a
    // takeover). Attaches first when that has not happened yet.
    void Start();
    bool Running() const { return FRunning; }
    // The box "расширенный": the verbs' log lines with the sender or without.
    void SetDetailedLog(bool detailed) { FDispatcher.SetDetailedLog(detailed); }

    // What the window's test tab reaches: the result outputs, the settings
    // they read and the consoles.
    ResultCalls Results() { return ResultCalls{FPushes, FMeetingRecords, FMeetingLog, FProtocol}; }
    const ResultSettingsSource& ResultSource() const { return *this; }
    ConsoleControl& Consoles() { return FConsoles; }
    // The status panels the tick and the verbs write, as they change (called
    // in the writing thread).
    void SetOnPanel(std::function<void(int, const QString&)> panel);
    // The vote time of the settings panel (seconds, 0 the Operator's); read by
    // the verbs in connection threads.
    void SetVoteTime(std::int32_t seconds) { FVoteTime = seconds; }
    // The Server's plan text, as the verbs keep it.
    QString PlanText() override;

private:
    void LoadPlan();
    void FillSeats();
    void Tick();

    // VerbSettings
    std::int32_t Session() const override;
    bool Extraordinary() const override;
    bool Continuation() const override;
    bool Test() const override;
    std::int32_t Protocol() const override;
    std::int32_t Garnitura() const override;
    std::int32_t VoteTime() const override;
    bool Reread() const override;
    bool PrintRequest() const override;
    void SetTest(bool test) override;
    // VerbStores
    QByteArray LoadFile(const QString& name) override;
    void SaveFile(const QString& name, const QByteArray& content) override;
    void DeleteFile(const QString& name) override;
    QString FileList(const QString& mask, const QString& order) override;
    std::optional<QByteArray> Photo(std::int32_t card, bool big) override;
    std::optional<std::pair<QString, QString>> Tablets() override;
    QByteArray PlanPicture() override;
    void SavePlan(const QString& text) override;
    void SavePlace(int seat, int mic, const QString& address, const QString& name) override;
    void KeepEntrance() override;
    // VerbLink
    bool IsFirst(const QString& login, const QString& ip) override;
    void RestartTick() override;
    void Pause(int ms) override;
    // StatusPanels
    void SetPanel(int index, const QString& text) override;
    // ResultSettingsSource
    ResultSettings Current() const override;

    TServerStartup& FStartup;
    TServerLog& FLog;

    std::mutex FPlanLock; // the plan text and picture the verbs read and change
    QString FPlanText;
    QByteArray FPlanPicture;

    TMeetingLogToServerLog FMeetingLog;
    TRecords FRecords;
    TMeetingRecordsToDatabase FMeetingRecords;
    MeetingPushes FPushes;
    ConsoleControl FConsoles;
    ProtocolFile FProtocol;
    VerbDispatcher FDispatcher;
    MeetingTick FTick;
    // Padmux as the tick watches it, made when the Server becomes master.
    std::unique_ptr<ConsoleServiceProbe> FServiceProbe;
    std::unique_ptr<ConsoleServiceWatch> FServiceWatch;
    THiResTimer FTimer;

    // The verbs running in connection threads; the end waits for them.
    std::mutex FCallsLock;
    std::condition_variable FCallsDone;
    std::atomic<int> FInFlight{0};
    std::atomic<bool> FClosing{false};

    bool FAttached = false;
    std::atomic<bool> FRunning{false};
    std::atomic<std::int32_t> FVoteTime;
    mutable std::mutex FPanelsLock;
    std::function<void(int, const QString&)> FOnPanel;
};

} // namespace rudivi::server
