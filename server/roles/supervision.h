#pragma once
// The master's supervision of its two services, Padmux and Relayon: each is
// attached to when found running (by its caption lock) or started from beside
// the Server's executable, killed when its heartbeat stops changing for longer
// than the hung delay, started again when its process has ended, and asked to
// close (SIGTERM) when the Server ends. Runs in the tick's thread.
#include "link/panels.h"
#include "runtime/os/process.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace rudivi::server {

class TServerLog;

using TSteadyClock = std::chrono::steady_clock;

// Relayon writes its heartbeat every 10 s: a shorter hung delay would kill a
// healthy Relayon between two of its beats.
inline constexpr int kMinHungDelay = 10;
inline constexpr int kDefaultHungDelay = 15;

// Judges a heartbeat on the monotonic clock: hung when the value has not
// changed for longer than the limit (equal is not hung). A step of the wall
// clock therefore neither hides a stopped service nor condemns a healthy one.
class THeartbeatWatch {
public:
    bool IsHung(double heartbeat, TSteadyClock::time_point now, std::chrono::milliseconds limit);
    // Forgets the value seen: the next one starts a new judgement.
    void Reset() { FValue.reset(); }

private:
    std::optional<double> FValue;
    TSteadyClock::time_point FSince;
};

// One supervised service.
class TService {
public:
    // name: the program's file and its caption; the file lies in `folder`
    // (empty: beside the running program).
    TService(TServerLog& log, QString name, QStringList arguments, const QString& folder = {});

    // Attaches to the running service found by its caption, or starts it.
    void AttachOrStart();
    // Watchdog step 1: a service whose window exists and whose heartbeat is
    // stale is killed. True when it was killed.
    bool KillWhenHung(double heartbeat, TSteadyClock::time_point now, std::chrono::milliseconds hungDelay);
    // Watchdog step 2: a held process that has ended is forgotten and started
    // again. True when it was restarted.
    bool RestartWhenEnded();
    // Asks the running service to close (SIGTERM) and waits for its end:
    // the holder of its caption, or, when none holds it yet (a service just
    // started), the process this Server started. One that has not ended
    // after the hung delay is killed. False when none runs.
    bool Close(std::chrono::milliseconds hungDelay);

    os::Process& Process() { return FProcess; }
    const QString& Name() const { return FName; }

private:
    void Start();

    TServerLog& FLog;
    QString FName;
    QStringList FArguments;
    QString FPath; // the file that is started
    os::Process FProcess;
    THeartbeatWatch FWatch;
};

class TServiceSupervisor {
public:
    // The services' files lie in `folder` (empty: beside the running program).
    TServiceSupervisor(TServerLog& log, QStringList serviceArguments, const QString& folder = {});

    // The hung delay from files.configuration, in seconds; below the minimum
    // it is raised to it with a warning.
    void SetHungDelay(int seconds);
    std::chrono::milliseconds HungDelay() const { return FHungDelay; }

    void StartPadmux() { FPadmux.AttachOrStart(); }
    void StartRelayon() { FRelayon.AttachOrStart(); }
    // The blocks the heartbeats are read from (null: that service is not watched).
    void SetBlocks(link::TPanelsBlock* panels, link::TExchangeHeader* exchange);

    // One watchdog step of the master's tick. changed: the consoles' block
    // was changed since the last look (its byte read and cleared in one
    // atomic exchange).
    void WatchdogStep(TSteadyClock::time_point now, const std::function<void()>& changed = {});

    TService& Padmux() { return FPadmux; }
    TService& Relayon() { return FRelayon; }

private:
    TServerLog& FLog;
    TService FPadmux;
    TService FRelayon;
    link::TPanelsBlock* FPanels = nullptr;
    link::TExchangeHeader* FExchange = nullptr;
    std::chrono::milliseconds FHungDelay{kDefaultHungDelay * 1000};
};

} // namespace rudivi::server
