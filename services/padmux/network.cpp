#include "services/padmux/network.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace rudivi::padmux {

namespace {

// Every IPv4 address entry of the interfaces that are up, loopback left out.
QList<QNetworkAddressEntry> LocalIPv4Entries()
{
    QList<QNetworkAddressEntry> entries;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.broadcast().isNull())
                entries.append(entry);
    }
    return entries;
}

} // namespace

TNetwork MachineNetwork()
{
    TNetwork network;
    network.LocalBroadcasts = [] {
        std::vector<std::string> addresses;
        for (const QNetworkAddressEntry& entry : LocalIPv4Entries())
            addresses.push_back(entry.broadcast().toString().toStdString());
        return addresses;
    };
    network.BroadcastAddrFor = [](const std::string& address) {
        const QHostAddress host(QString::fromStdString(address));
        for (const QNetworkAddressEntry& entry : LocalIPv4Entries())
            if (host.isInSubnet(entry.ip(), entry.prefixLength()))
                return entry.broadcast().toString().toStdString();
        return std::string("255.255.255.255");
    };
    return network;
}

} // namespace rudivi::padmux
