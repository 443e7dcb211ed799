/*
 * Watches two helper programs, Padmux and Relayon, each found by its window caption. A service
 * that is already running is attached to, and one that is not is started. Each watchdog step kills
 * a service whose heartbeat in its shared block has stood still past the hung delay, restarts one
 * whose own process has ended, and passes on Padmux's change flag. The kill is checked before the
 * restart, so a service killed in a step may be started again in that same step.
 */
#include "server/roles/supervision.h"

#include "runtime/killhung.h"
#include "runtime/os/caption_lock.h"
#include "server/store/server_log.h"

#include <QDir>

#include <atomic>
#include <csignal>
#include <thread>

namespace rudivi::server {

// The first heartbeat, or one that differs from the last, restarts the clock. Only a value left
// unchanged for longer than limit counts as hung. Example: with a limit of 5000 ms and a heartbeat
// stuck at 42 since t=0, the call at t=5001 ms returns true.
bool THeartbeatWatch::IsHung(double heartbeat, TSteadyClock::time_point now, std::chrono::milliseconds limit)
{
    if (!FValue || *FValue != heartbeat) {
        FValue = heartbeat;
        FSince = now;
        return false;
    }
    return now - FSince > limit;
}

TService::TService(TServerLog& log, QString name, QStringList arguments, const QString& folder)
    : FLog(log),
      FName(std::move(name)),
      FArguments(std::move(arguments)),
      FPath(folder.isEmpty() ? os::PathBesideProgram(FName) : QDir(folder).filePath(FName))
{
}

void TService::AttachOrStart()
{
    FWatch.Reset();
    os::Process running = os::FindProgramByCaption(FName);
    if (running.IsValid()) {
        FProcess = std::move(running);
        FLog.AddLog(LogSuccess, QStringLiteral("Подключение к работающему ") + FName);
        return;
    }
    Start();
}

void TService::Start()
{
    QString error;
    FProcess = os::RunProgram(FPath, FArguments, &error);
    if (!FProcess.IsValid())
        FLog.AddLog(LogError, QStringLiteral("Не удалось запустить %1: %2").arg(FName, error));
}

bool TService::KillWhenHung(double heartbeat, TSteadyClock::time_point now, std::chrono::milliseconds hungDelay)
{
    os::Process holder = os::FindProgramByCaption(FName);
    if (!holder.IsValid()) {
        // No window, no judgement: a service starting up is not yet hung.
        FWatch.Reset();
        return false;
    }
    if (!FWatch.IsHung(heartbeat, now, hungDelay))
        return false;
    // The holder of the caption is the very process meant, whoever started it.
    KillProcess(holder);
    FLog.AddLog(LogWarning, FName + QStringLiteral(" снят после зависания"));
    FWatch.Reset();
    // The pause gives the killed process time to end before the step goes on to RestartWhenEnded.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return true;
}

bool TService::RestartWhenEnded()
{
    if (!FProcess.IsValid() || !FProcess.HasEnded())
        return false;
    // Start assigns FProcess again. If that start fails, FProcess stays invalid and later calls
    // return false without retrying.
    FProcess = os::Process();
    FLog.AddLog(LogWarning, FName + QStringLiteral(" будет перезапущен"));
    FWatch.Reset();
    Start();
    return true;
}

bool TService::Close(std::chrono::milliseconds hungDelay)
{
    os::Process holder = os::FindProgramByCaption(FName);
    // The caption's holder is preferred, which also covers a copy started outside this Server.
    // Without one, the process this Server started is used. With neither, or when SIGTERM cannot
    // be sent, the result is false.
    os::Process& target = holder.IsValid() ? holder : FProcess;
    if (!target.IsValid() || !target.Signal(SIGTERM))
        return false;
    // The hung delay is the grace period for SIGTERM. After it, the process is killed and given
    // one more second.
    if (!target.WaitForEnd(static_cast<int>(hungDelay.count()))) {
        KillProcess(target);
        FLog.AddLog(LogWarning, FName + QStringLiteral(" снят после зависания"));
        target.WaitForEnd(1000);
    }
    return true;
}

TServiceSupervisor::TServiceSupervisor(TServerLog& log, QStringList serviceArguments, const QString& folder)
    : FLog(log),
      FPadmux(log, QStringLiteral("Padmux"), serviceArguments, folder),
      FRelayon(log, QStringLiteral("Relayon"), serviceArguments, folder)
{
}

void TServiceSupervisor::SetHungDelay(int seconds)
{
    // Example: 2 s with a floor of 5 s gives 5000 ms.
    if (seconds < kMinHungDelay) {
        FLog.AddLog(LogWarning, QStringLiteral("Задержка зависания %1 с меньше периода Relayon, принято %2 с")
                                    .arg(seconds)
                                    .arg(kMinHungDelay));
        seconds = kMinHungDelay;
    }
    FHungDelay = std::chrono::milliseconds(static_cast<long long>(seconds) * 1000);
}

void TServiceSupervisor::SetBlocks(link::TPanelsBlock* panels, link::TExchangeHeader* exchange)
{
    FPanels = panels;
    FExchange = exchange;
}

void TServiceSupervisor::WatchdogStep(TSteadyClock::time_point now, const std::function<void()>& changed)
{
    if (FPanels)
        FPadmux.KillWhenHung(link::LoadShared(FPanels->Header.Heartbeat), now, FHungDelay);
    FPadmux.RestartWhenEnded();
    if (FPanels) {
        // Read and clear in one exchange, so that a change Padmux marks
        // between the two is never lost.
        const std::uint8_t wasChanged = std::atomic_ref<std::uint8_t>(FPanels->Header.Changed).exchange(0);
        if (wasChanged && changed)
            changed();
    }
    if (FExchange)
        FRelayon.KillWhenHung(link::LoadShared(FExchange->Heartbeat), now, FHungDelay);
    FRelayon.RestartWhenEnded();
    if (FExchange)
        link::StoreShared(FExchange->Reserved8[0], std::uint8_t{0});
}

} // namespace rudivi::server
