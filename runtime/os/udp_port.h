#pragma once
// The system's fixed UDP ports (discovery 32999, the message link's 33000,
// the consoles' 33100 to 33243) and a UDP socket for the programs' own
// exchanges that need no fixed port (the time request, the discovery probe,
// the consoles' start-up and broadcast sockets). Left to the kernel, such a
// socket takes any port of the ephemeral range, which holds the fixed ports:
// a console whose port the time request took for its five seconds is deaf
// meanwhile. So every such socket binds explicitly to a port outside them.
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <netinet/in.h>

namespace rudivi {

inline constexpr int kSystemDiscoveryPort = 32999;
inline constexpr int kSystemMessagePort = 33000;
inline constexpr int kSystemConsoleBasePort = 33100;
inline constexpr int kSystemConsoleCount = 144;

// True for a port of the system's fixed ones.
bool IsSystemPort(int port);
// The fixed ports as net.ipv4.ip_local_reserved_ports takes them:
// "32999-33000,33100-33243".
QString SystemPortsText();

namespace os {

// Ranges of ports, both ends included.
using TPortRanges = std::vector<std::pair<int, int>>;

// A port list as net.ipv4.ip_local_reserved_ports gives it ("1,5-9"); what
// is not a port or a range of ports is skipped.
TPortRanges ParsePortList(const QString& text);

// The ports a socket of ours may take: the ephemeral range less the ports
// reserved on the computer and the system's fixed ports; when that leaves
// none, the dynamic range 49152 to 65535 less the same.
std::vector<int> UdpPortCandidates(std::pair<int, int> ephemeral, const TPortRanges& reserved);

struct TUdpSocketOptions {
    in_addr_t Address = htonl(INADDR_ANY); // network order
    bool Broadcast = false;
};

// A UDP socket (close-on-exec) bound to the address on a free port of
// UdpPortCandidates for this computer's ephemeral range and reserved ports;
// -1 and error set when none could be bound.
int OpenUdpSocket(const TUdpSocketOptions& options = {}, QString* error = nullptr);

// The local port a socket is bound to, none when it is not.
std::optional<int> LocalPort(int fd);

} // namespace os
} // namespace rudivi
