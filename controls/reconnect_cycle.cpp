/*
 * Drives the reconnect countdown. The constructor supplies a default discovery and ties a
 * one-second QTimer to CountdownStep; Start takes the link down and counts from 10; each tick
 * lowers the bar and at zero calls Attempt, which the user may also call directly. Only a
 * successful Attempt sets Tag to 1, stops the timer, restarts the main timer and then calls the
 * reconnected and close hooks.
 */
#include "controls/reconnect_cycle.h"

#include "link/discovery.h"
#include "link/tcp_client.h"
#include "runtime/hirestimer.h"

namespace rudivi::controls {

TFindServer DefaultFindServer()
{
    return [](QString& reply) { return link::FindServer(link::kDiscoveryPort, reply); };
}

TReconnectCycle::TReconnectCycle(TReconnectHost host) : FHost(std::move(host))
{
    // Attempt calls findServer unchecked, so a default is always put in place.
    if (!FHost.findServer)
        FHost.findServer = DefaultFindServer();
    FTimer.setInterval(kCountdownMs);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { CountdownStep(); });
}

void TReconnectCycle::Start()
{
    if (FHost.client)
        FHost.client->Disconnect();
    if (FHost.mainTimer)
        FHost.mainTimer->SetEnabled(false);
    FCountdown = kCountdownStart;
    SetBar(kCountdownStart);
    FTimer.start();
    // Tag goes to 0, so the dialog refuses to close until a later attempt succeeds.
    FTag = 0;
}

void TReconnectCycle::CountdownStep()
{
    --FCountdown;
    SetBar(FCountdown);
    if (FCountdown <= 0) {
        FCountdown = kCountdownStart;
        // A failed attempt leaves the timer running, so the next one comes ten ticks later.
        Attempt();
    }
}

bool TReconnectCycle::Attempt()
{
    QString found;
    if (!FHost.findServer(found))
        return false;
    if (!FHost.client)
        return false;
    if (found != FHost.client->Addr()) {
        if (FHost.log)
            FHost.log(QString::fromUtf8(kNewServerText) + found);
        FHost.client->SetAddr(found);
    }
    if (!FHost.client->Connect(FHost.client->Login()))
        return false;
    // Set before the close hook so the dialog's closeEvent, which checks CanClose, accepts.
    FTag = 1;
    FTimer.stop();
    if (FHost.mainTimer)
        FHost.mainTimer->SetEnabled(true);
    if (FHost.log)
        FHost.log(QString::fromUtf8(kRestoredText));
    if (FHost.reconnected)
        FHost.reconnected();
    if (FOnClose)
        FOnClose();
    return true;
}

void TReconnectCycle::Stop()
{
    FTimer.stop();
}

void TReconnectCycle::SetBar(int position)
{
    FBarPosition = position;
    if (FOnBar)
        FOnBar(position);
}

} // namespace rudivi::controls
