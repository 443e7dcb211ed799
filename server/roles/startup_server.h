#pragma once
// The Server program's life without its window: the start-up steps in their
// order, the role (master, clone, reduced) and what each role starts, the
// workstations' logons and logoffs, the master's tick of supervision, and the
// orderly end. The main window calls these from its own events and shows what
// the view is told; nothing here touches a widget.
#include "link/shared_memory.h"
#include "link/tcp_client.h"
#include "link/tcp_server.h"
#include "server/store/configuration.h"
#include "server/store/database.h"
#include "server/store/db_queue.h"
#include "server/store/deputies.h"
#include "server/store/entrance_store.h"
#include "server/roles/discovery_answer.h"
#include "server/store/file_store.h"
#include "server/meeting/meeting_model.h"
#include "server/store/meeting_settings.h"
#include "server/store/message_out.h"
#include "server/roles/replication_apply.h"
#include "server/roles/roles.h"
#include "server/store/server_log.h"
#include "server/store/server_settings.h"
#include "server/roles/supervision.h"
#include "runtime/time_request.h"
#include "runtime/os/udp_port.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace rudivi {
class TMyIniFile;
class TSecretStore;
} // namespace rudivi

namespace rudivi::server {

inline constexpr int kMessagePort = kSystemMessagePort;
inline constexpr int kPortWaitMs = 10000;
inline constexpr int kProbeWaitMs = 1000;
// The queue of the "Clone" login: a burst of results between two of the
// clone's pings must reach it whole.
inline constexpr int kCloneQueueLimit = 10000;

struct TStartupOptions {
    QString programDir;                // where Padmux, Relayon and Server.cfg lie
    int messagePort = kMessagePort;
    int discoveryPort = kDiscoveryPort;
    int portWaitMs = kPortWaitMs;
    int probeWaitMs = kProbeWaitMs;
    QStringList serviceArguments;      // given to a started Padmux or Relayon
};

// What the window shows; called in whichever thread the change happens.
class TServerView {
public:
    virtual ~TServerView() = default;
    // The TCP server's client lines and their count.
    virtual void ClientsChanged(const QString& lines, int count) = 0;
    // The role changed (the clone's takeover) or was decided.
    virtual void RoleChanged(TServerRole role) = 0;
    // The consoles' block changed since the last tick.
    virtual void ConsolesChanged() = 0;
    // The master said "BYE": the clone closes through its normal close path.
    virtual void CloseRequested() = 0;
    // The main window's left, top, width and height now (the window as it
    // will open when it does not exist yet).
    virtual TBounds WindowBounds() const = 0;
    // A status panel's text changed (from any thread).
    virtual void PanelChanged(int index, const QString& text) = 0;
};

// The link's per-login queues as the stores' output; a message dropped from
// the clone's queue is logged.
class TServerOut : public TMessageOut {
public:
    explicit TServerOut(TServerLog& log) : FLog(log) {}
    void Attach(link::TTCPserver* server);
    bool OutMessage(const QString& login, const QString& msg, const link::TArrayOfVariant& params) override;

private:
    TServerLog& FLog;
    std::mutex FLock;
    link::TTCPserver* FServer = nullptr;
};

class TServerStartup {
public:
    TServerStartup(TServerLog& log, TStartupOptions options, TServerView& view);
    ~TServerStartup();

    // The start-up steps (FormCreate). False: a fatal condition was logged
    // and shown, and the program ends without showing its window.
    bool FormCreate();
    // After the window is shown: the master asks whether this is a working meeting.
    void FormShow();
    // True when the window may close (asks when clients are connected).
    bool FormCloseQuery();
    // The once-a-second tick: the master's watchdog, the reduced Server's
    // warning. It never waits for the network (a clone pings in a thread of
    // its own).
    void Tick();
    // The orderly end, in its order; the caller has stopped the tick.
    void FormDestroy();
    // A clone stops pinging its master: a ping that waits ends at once, a
    // takeover under way is waited for. The first step of the end, before
    // what a takeover would start is taken down.
    void StopClonePinger();

    TServerRole Role() const { return static_cast<TServerRole>(FRole.load()); }
    bool StartupComplete() const { return FStartupComplete; }
    // What becomes of the Server once it is master: the meeting's verbs and
    // tick. Called on the main thread (the start-up, or the clone's tick that
    // finds its master lost), after the services and their blocks exist and
    // before the Server answers discovery, so that no workstation reaches a
    // master that does not yet run the meeting.
    void SetOnMasterStart(std::function<void()> start) { FOnMasterStart = std::move(start); }
    // Called once the message server is active, in every role, before any
    // workstation can find this Server: the verbs are hooked here.
    void SetOnMessageServer(std::function<void()> ready) { FOnMessageServer = std::move(ready); }
    // The test tab's "Не посылать BYE".
    void SetNoBye(bool noBye) { FNoBye = noBye; }

    link::TTCPserver* TcpServer() { return FTcpServer.get(); }
    TServiceSupervisor& Supervisor() { return FSupervisor; }
    TMeetingSettings& Settings() { return FSettings; }
    TDatabase& Database() { return FDb; }
    // The database settings of Server.cfg (the SQL browser opens its own connection).
    const TConnectionSettings& Connection() const { return FConnection; }

    // What the meeting's wiring (server/app/meeting_wiring.h) reaches.
    MeetingModel& Meeting() { return FMeeting; }
    TDeputies& DeputyStore() { return FDeputies; }
    TEntranceStore& Entrance() { return FEntrance; }
    TFileStore& Files() { return FFiles; }
    TMessageOut& Out() { return FOut; }
    const std::optional<THallRow>& Hall() const { return FHall; }
    const TConfiguration& Configuration() const { return FConfiguration; }
    const TStartupOptions& Options() const { return FOptions; }
    // When the start began; the results protocol file is named after it.
    const QDateTime& StartTime() const { return FStartTime; }
    link::TPanelsBlock* PanelsBlock() { return FPanels ? static_cast<link::TPanelsBlock*>(FPanels->Memory()) : nullptr; }
    // [Panels] Reread of Server.cfg: the cards are reread before a vote.
    bool Reread() const { return FReread; }

private:
    bool Fatal(const QString& logText, const QString& shownText);
    // The start's end for a database it cannot reach, or cannot use.
    bool NoDatabase();
    bool NotReady(const QString& problem);
    // Steps 8 to 16: the start on an open database.
    bool StartOnDatabase();
    std::optional<TRoleDecision> DecideRoleStep();
    bool ConnectDatabase();
    bool LoadHall();
    bool StartTcpServer();
    void InitMasterClone();
    void InitMaster();
    bool InitClone();
    void InitMini();
    // The clone's pings run in a thread of their own: a master that stops
    // answering holds the ping for the link's read time-out, and its loss
    // starts the takeover there, never on the window thread.
    void StartClonePinger();
    void ClonePinger();

    link::TLoginAnswer LoginAllowed(const QString& login, const link::TArrayOfVariant& params);
    void SocketError(link::TSocketReason reason, const QString& value);
    bool CloneLoggedIn() const;
    void WaitForCloneToLeave();
    void ServerStatus(link::TSocketReason reason, const QString& value);
    void ClientLogon(const QString& login, const QString& ip);
    void ClientLogoff(const QString& login, const QString& ip);
    void RefreshClients();

    TServerLog& FLog;
    TStartupOptions FOptions;
    TServerView& FView;

    std::atomic<std::uint8_t> FRole{static_cast<std::uint8_t>(TServerRole::Master)};
    std::atomic<bool> FStartupComplete{false};
    std::atomic<bool> FClosing{false};
    bool FNoBye = false;
    bool FReread = false;
    std::int64_t FMaxFrame = std::int64_t(TServerSettings::kDefaultMaxFrameMB) * 1024 * 1024;
    QString FMasterAddress; // found by the probe: the clone's master
    QDateTime FStartTime;
    TConnectionSettings FConnection;

    TDbQueue FQueue;
    TDatabase FDb;
    TServerOut FOut;
    MeetingModel FMeeting;
    TMeetingSettings FSettings;
    TDeputies FDeputies;
    TEntranceStore FEntrance;
    TFileStore FFiles;
    TConfiguration FConfiguration;
    std::optional<THallRow> FHall;
    TServiceSupervisor FSupervisor;

    std::function<void()> FOnMasterStart;
    std::function<void()> FOnMessageServer;
    std::unique_ptr<link::TTCPserver> FTcpServer;
    std::unique_ptr<TDiscoveryAnswer> FDiscovery;
    std::unique_ptr<link::TSharedMemory> FPanels;
    std::unique_ptr<link::TSharedMemory> FExchange;
    // The clone's link to its master and what applies the master's messages.
    std::unique_ptr<TReplicationReceiver> FReceiver;
    std::unique_ptr<link::TTCPclient> FCloneLink;
    std::atomic<bool> FCloneLinkUp{false}; // logged in to the master
    std::atomic<bool> FTakenOver{false};
    std::thread FClonePinger;
    std::mutex FPingerLock;
    std::condition_variable FPingerWake;
    std::atomic<bool> FPingerStop{false};
    // The pinger has returned (after a takeover: once the takeover is done).
    std::atomic<bool> FPingerEnded{false};
    // [Main] CloneKey: when set, a "Clone" login must carry it as its second
    // value, and a clone sends its own. Never logged or shown.
    // A key of Server.cfg [Main], stored protected.
    struct TLoginKey {
        bool set = false;
        bool known = false; // false when the stored key cannot be opened
        QString key;
        // The login's second value is the key (in a time that does not
        // depend on where the texts differ).
        bool CarriedBy(const link::TArrayOfVariant& params) const;
    };
    static TLoginKey ReadLoginKey(TMyIniFile& ini, TSecretStore& secrets, const QString& name, TServerLog& log);
    TLoginKey FCloneKey;       // [Main] CloneKey: the clone's login
    TLoginKey FWorkstationKey; // [Main] WorkstationKey: every other login
    // The start's clock request; given up first when the Server goes.
    TTimeRequest FTimeRequest;
};

} // namespace rudivi::server
