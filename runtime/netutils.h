#pragma once
// The local IPv4 interfaces and their networks (to find the Server and to
// answer on the right interface), and setting the clock from an NTP server.
#include "runtime/os/sntp.h"
#include "runtime/os/system_time.h"

#include <QChar>
#include <QStringList>
#include <QString>

namespace rudivi {

// The addresses of every interface that is up and not loopback, in the
// system's order, joined by separator. The result is always 0.
int GetLocalIPs(QString& list, QChar separator);

// The broadcast address of the local network that holds localIP: localIP with
// all host bits set, localIP itself when that network is the loopback's,
// "255.255.255.255" when localIP is empty or on no local network.
QString GetBroadcastAddr(const QString& localIP);

// The address of the first interface that is up, not loopback, and whose
// network holds peer; empty when none.
QString GetLocalIPFor(const QString& peer);

struct TNtpOptions {
    std::uint16_t port = 123;
    int timeoutMs = 5000;
    // How the clock is read and set; tests give their own.
    os::WallClock now = [] { return std::chrono::system_clock::now(); };
    os::ClockSetter setClock = os::SetSystemClock;
    // Why the clock was not set, when it was not.
    QString* error = nullptr;
    // A descriptor that, once readable, gives the wait for the reply up.
    int cancelFd = -1;
};

// Asks server by SNTP and sets the clock to its time, when that differs from
// the local clock by at most 3600 s. True when a valid reply came (also when
// the clock was then not set; error says why).
bool SyncTimeNTP(const QString& server, const TNtpOptions& options = {});

} // namespace rudivi
