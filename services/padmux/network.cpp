/*
 * Builds a TNetwork from this machine's interfaces, using the runtime network helpers to turn each
 * local address into its subnet's broadcast address.
 */
#include "services/padmux/network.h"

#include "runtime/netutils.h"

namespace rudivi::padmux {

TNetwork MachineNetwork()
{
    TNetwork network;
    network.LocalBroadcasts = [] {
        QString list;
        GetLocalIPs(list, QLatin1Char(','));
        std::vector<std::string> addresses;
        // GetLocalIPs joins the addresses with commas, and SkipEmptyParts drops empty pieces, so
        // an empty list yields no broadcasts.
        for (const QString& ip : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
            addresses.push_back(GetBroadcastAddr(ip).toStdString());
        return addresses;
    };
    network.BroadcastAddrFor = [](const std::string& address) {
        return GetBroadcastAddr(QString::fromStdString(address)).toStdString();
    };
    return network;
}

} // namespace rudivi::padmux
