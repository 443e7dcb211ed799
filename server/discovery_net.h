#pragma once
// The local network as Server discovery needs it: the machine's IPv4
// interfaces, the interface a peer shares a subnet with, and the probe a
// starting Server broadcasts to find a running one.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace rudivi::server {

struct TLocalInterface {
    std::uint32_t address = 0; // host byte order
    std::uint32_t netmask = 0;
    bool up = false;
    bool loopback = false;
};

// The machine's IPv4 interfaces in the platform's order.
std::vector<TLocalInterface> LocalInterfaces();

// The dotted address of the first interface that is up, not loopback, and
// whose network holds peer; empty when none does (or peer is no address).
QString GetLocalIPFor(const QString& peer, const std::vector<TLocalInterface>& interfaces = LocalInterfaces());

// The directed broadcast address of an interface's network.
std::uint32_t BroadcastOf(const TLocalInterface& iface);

QString AddressText(std::uint32_t address);

// The discovery probe: for each interface that is up and not loopback, in
// order, the probe's bytes go to its network's broadcast address and the
// given port from a socket of its own, and one answer is awaited at most
// waitMs. The first answer's text; nothing when no interface got one.
std::optional<QString> ProbeForServer(const QByteArray& probe, int port, int waitMs);

} // namespace rudivi::server
