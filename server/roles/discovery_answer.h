#pragma once
// The Server's answer to discovery: a UDP socket on port 32999 whose every
// received datagram is answered with the address of the local interface that
// shares the sender's subnet. A reduced Server does not answer a starting
// Server's probe "server"; it notes that a master announced itself instead.
#include "link/discovery.h"
#include "link/udp_thread.h"

#include <atomic>
#include <functional>
#include <memory>

namespace rudivi::server {

class TServerLog;

using link::kDiscoveryPort;
inline constexpr char kServerProbe[] = "server";

class TDiscoveryAnswer {
public:
    // reduced: whether the Server answering is a reduced one, asked per datagram.
    TDiscoveryAnswer(std::function<bool()> reduced, int port = kDiscoveryPort);
    ~TDiscoveryAnswer();

    bool Bound() const;
    // Reads and clears the announced-master flag.
    bool TakeAnnouncedMaster() { return FAnnounced.exchange(false); }

private:
    void UDPParse(link::TUDPthread& sender, bool writing, const char* data, std::size_t length,
                  const link::TUdpPeer& peer);

    std::function<bool()> FReduced;
    std::atomic<bool> FAnnounced{false};
    std::unique_ptr<link::TUDPthread> FThread;
};

} // namespace rudivi::server
