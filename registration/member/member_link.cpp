/*
 * Wraps one workstation link to the Server behind the desk's link interface. Connect finds an
 * address, frees any old link, builds a new one whose finder hands back that address once, and
 * starts it. Up, Request, Address and Ping forward to the link's TCP client and return empty or do
 * nothing without a link.
 */
#include "registration/member/member_link.h"

namespace rudivi::member {

TMemberLink::TMemberLink(controls::TWorkstationSettings settings, controls::TWorkstationOptions options)
    : FSettings(std::move(settings)), FOptions(std::move(options))
{
    // Missing hooks fall back to the default finder and the run log, so Connect can call both
    // without checks.
    if (!FOptions.findServer)
        FOptions.findServer = controls::DefaultFindServer();
    if (!FOptions.log)
        FOptions.log = [](const QString& text) { WriteLog(text); };
}

TMemberLink::~TMemberLink()
{
    Free();
}

void TMemberLink::Free()
{
    if (FLink)
        FLink->Stop();
    FLink.reset();
}

TMemberLink::TResult TMemberLink::Connect()
{
    QString address;
    if (!FOptions.findServer(address) || address.isEmpty()) {
        FOptions.log(QString::fromUtf8(controls::kNoAddressText));
        return TResult::NoServer;
    }
    // Freed only after an address was found, so a failed search keeps the old link.
    Free();
    // The link's start reports the address found here and asks again only
    // when its lost-connection dialog looks for the Server.
    controls::TWorkstationOptions options = FOptions;
    // Shared so every copy of the finder sees the address cleared after its first use; later
    // calls, such as the lost-connection dialog's retries, search again.
    auto first = std::make_shared<QString>(address);
    options.findServer = [first, find = FOptions.findServer](QString& reply) {
        if (!first->isEmpty()) {
            reply = *first;
            first->clear();
            return true;
        }
        return find(reply);
    };
    FLink = std::make_unique<controls::TWorkstationLink>(QString::fromUtf8(kLogin), FSettings, options);
    if (FOnNewLink)
        FOnNewLink(*FLink);
    if (!FLink->Start()) {
        FLink.reset();
        return TResult::Refused;
    }
    // The desk's own one-second tick pings.
    FLink->Timer1().SetEnabled(false);
    return TResult::Linked;
}

bool TMemberLink::Up() const
{
    return FLink && FLink->TCPClient().Connected();
}

QString TMemberLink::Request(const QString& verb, const link::TArrayOfVariant& params, link::TArrayOfVariant* reply)
{
    if (!FLink)
        return {};
    return FLink->TCPClient().SendAndReceive(verb, params, reply);
}

QString TMemberLink::Address() const
{
    return FLink ? FLink->TCPClient().Addr() : QString();
}

void TMemberLink::Ping()
{
    if (Up())
        FLink->TCPClient().Ping();
}

} // namespace rudivi::member
