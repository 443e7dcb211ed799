#pragma once
// The link of a workstation that stays logged in to the Server: finding the
// Server, setting the clock, logging in, the periodic tick that pings, the
// pushes handed to the program on the thread that pinged, and the lost link
// turned into one queued event on the main thread. No widget header here:
// the lost-connection dialogs (controls/forms/unit_zzz.h) sit on top of it.
#include "controls/reconnect_cycle.h"
#include "link/message.h"
#include "link/tcp_client.h"
#include "runtime/hirestimer.h"
#include "runtime/netutils.h"
#include "runtime/time_request.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace rudivi {
class TMyIniFile;
class TSecretStore;
} // namespace rudivi

namespace rudivi::controls {

inline constexpr int kServerPort = 33000;
inline constexpr int kDefaultTickMs = 100;

inline constexpr char kServerFoundText[] = "Найден сервер по адресу ";
inline constexpr char kNoAddressText[] = "Адрес не получен";
inline constexpr char kTimeReceivedText[] = "Время получено от ";
inline constexpr char kTimeNotReceivedText[] = "Время не получено от ";
inline constexpr char kLoadImpossibleText[] = "Загрузка модуля невозможна: ";

// What a workstation's settings file gives the link.
struct TWorkstationSettings {
    QString ntpServer;      // [NTP] Server
    QString workstationKey; // [Main] WorkstationKey, opened; empty: none
};

// Reads [NTP] Server (ntpDefault when missing) and [Main] WorkstationKey,
// which is stored protected (TSecretStore). A key that cannot be opened is
// left empty and the reason, never the value, goes to *problem.
TWorkstationSettings ReadWorkstationSettings(TMyIniFile& ini, TSecretStore& secrets, const QString& ntpDefault,
                                             QString* problem = nullptr);
// Stores the key protected under [Main] WorkstationKey; false (problem says
// why) when it cannot be protected.
bool WriteWorkstationKey(TMyIniFile& ini, TSecretStore& secrets, const QString& key, QString* problem = nullptr);

// The first start steps of a workstation, each logged through log:
// discovery ("Найден сервер по адресу " + address, or "Адрес не получен";
// the address, empty when none, is returned) and the clock from an NTP
// server, asked in the background through request so that nothing waits for
// its reply ("Время получено от " / "Время не получено от " + its name is
// logged when the request ends, on the asking thread's event loop).
QString FindServerLogged(const TFindServer& findServer, const TLogLine& log);
void SyncTimeLogged(TTimeRequest& request, const QString& ntpServer, const TNtpOptions& ntp, const TLogLine& log);

// The program's side of the link.
struct TWorkstationHooks {
    // Each push, after the kit logged it; runs in the thread that pinged
    // (the main thread: the tick pings in BeforeTimer).
    link::TMyHookMessage NewMessage;
    // Every status report of the socket, in the thread that used it.
    link::TMyHookStatus SocketError;
    // After each successful socket connect.
    std::function<void()> ClientConnect;
    // The program's own tick work before the ping, on the main thread; false
    // skips this tick (no ping, no Tick).
    std::function<bool()> BeforePing;
    // The program's own tick work, on the main thread after the ping.
    std::function<void()> Tick;
    // The link was lost: the program's reaction, then its dialog (shown
    // modeless, it runs the reconnect cycle). Main thread, once per loss.
    std::function<void()> LinkLost;
    std::function<void()> ShowLostDialog;
    // After the dialog logged in again and the tick runs again.
    std::function<void()> AfterReconnect;
};

struct TWorkstationOptions {
    int tickIntervalMs = kDefaultTickMs;
    TNtpOptions ntp;
    // The discovery; by default FindServer on port 32999 with an empty probe.
    TFindServer findServer;
    // Where the kit's run-log lines go; by default the program's run log.
    TLogLine log;
};

class TWorkstationLink {
public:
    // Made on the main thread; the hooks may be set until Start.
    TWorkstationLink(QString login, TWorkstationSettings settings, TWorkstationOptions options = {});
    ~TWorkstationLink();
    TWorkstationLink(const TWorkstationLink&) = delete;
    TWorkstationLink& operator=(const TWorkstationLink&) = delete;

    TWorkstationHooks& Hooks() { return FHooks; }

    // The start: discovery (logged "Найден сервер по адресу " + address or
    // "Адрес не получен"), the clock from [NTP] Server asked in the
    // background (logged when its reply or time-out comes), the link to
    // port 33000 and the login (with the workstation key as its second
    // value when there is one). On success the tick is enabled and true
    // returned; on failure "Загрузка модуля невозможна: " + the link's error
    // is shown through the questions interface, the clock's request awaited
    // (its line logged), and false returned: the program then ends with a
    // non-zero exit code.
    bool Start();
    // The stop: the tick disabled, "BYE" sent.
    void Stop();

    link::TTCPclient& TCPClient() { return FTCPClient; }
    // The clock request of the start; running until its reply or time-out.
    const TTimeRequest& TimeRequest() const { return FTimeRequest; }
    THiResTimer& Timer1() { return FTimer1; }
    const QString& LoginName() const { return FLogin; }

    // What the lost-connection dialog works on.
    TReconnectHost ReconnectHost();

    // A request a push causes: run after the exchange that delivered the
    // push, on the main thread. The one way a handler sends in reply.
    void Post(std::function<void()> request);

    // True from the loss until the dialog logged in again.
    bool LinkLostPending() const { return FLost; }

private:
    void OnStatus(link::TTCPclient& sender, link::TSocketReason reason, const QString& value);
    void OnMessage(link::TTCPclient& sender, const QString& header, const link::TArrayOfVariant& params);
    void OnBeforeTimer();
    void ReportLoss();
    void Reconnected();
    void Log(const QString& text) const;

    QString FLogin;
    TWorkstationSettings FSettings;
    TWorkstationOptions FOptions;
    TWorkstationHooks FHooks;
    link::TTCPclient FTCPClient;
    THiResTimer FTimer1;
    std::atomic<bool> FLost{false};
    // Queued calls to the main thread die with it.
    std::unique_ptr<QObject> FMainThread;
    // Given up first when the link goes: its result is logged through it.
    TTimeRequest FTimeRequest;
};

} // namespace rudivi::controls
