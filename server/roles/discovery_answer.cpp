/*
 * Runs a UDP listener whose hook answers each received datagram with the local address facing the
 * sender, encoded in CP1251. A reduced Server instead swallows the exact "server" probe and raises
 * an atomic flag, which TakeAnnouncedMaster reads and clears.
 */
#include "server/roles/discovery_answer.h"

#include "runtime/cp1251.h"
#include "runtime/netutils.h"

#include <cstring>

namespace rudivi::server {

TDiscoveryAnswer::TDiscoveryAnswer(std::function<bool()> reduced, int port)
    : FReduced(std::move(reduced))
{
    FThread = std::make_unique<link::TUDPthread>(
        std::string(), port, false,
        [this](link::TUDPthread& sender, bool writing, const char* data, std::size_t length,
               const link::TUdpPeer& peer) { UDPParse(sender, writing, data, length, peer); });
}

TDiscoveryAnswer::~TDiscoveryAnswer()
{
    // The thread ends before the members its hook reads.
    FThread.reset();
}

bool TDiscoveryAnswer::Bound() const
{
    return FThread && FThread->Bound();
}

void TDiscoveryAnswer::UDPParse(link::TUDPthread& sender, bool writing, const char* data, std::size_t length,
                                const link::TUdpPeer& peer)
{
    // Hook calls for outgoing datagrams are ignored.
    if (writing)
        return;
    // Only an exact match counts: same length and same bytes, with no terminating zero expected in
    // the datagram.
    const bool serverProbe = length == std::strlen(kServerProbe) && std::memcmp(data, kServerProbe, length) == 0;
    if (serverProbe && FReduced()) {
        FAnnounced = true;
        return;
    }
    const QByteArray answer = ToCp1251(GetLocalIPFor(QString::fromStdString(peer.AddressText())));
    sender.SendTo(peer, answer.constData(), static_cast<std::size_t>(answer.size()));
}

} // namespace rudivi::server
