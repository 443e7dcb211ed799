// Finding the Server: a UDP probe broadcast on every local interface in turn;
// the first answer that names an IPv4 address is the Server's.
#pragma once

#include "runtime/os/udp_port.h"

#include <QString>

namespace rudivi::link {

inline constexpr int kDiscoveryPort = kSystemDiscoveryPort;
inline constexpr int kDiscoveryWaitMs = 1000;

// Sends `probe` (Windows-1251 bytes; empty: an empty datagram) to the directed
// broadcast address of each local interface and waits up to waitMs there for
// an answer. An answer that is empty or not a dotted IPv4 address counts as
// none. True with the answer in `reply`; false with `reply` empty when no
// interface got one.
bool FindServer(int port, QString& reply, const QString& probe = QString(), int waitMs = kDiscoveryWaitMs);

} // namespace rudivi::link
