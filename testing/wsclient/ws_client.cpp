/*
 * Wraps one link client as a test workstation. LogIn connects, Send does one request and reply
 * exchange, and every message the link's message callback delivers goes to Collect, which appends
 * it to FPushes under FLock and wakes waiters on FArrived. Pushes are fetched by pings, made by
 * PingNow, by a background pinger thread, or by WaitForPush itself when no pinger runs.
 * WaitForPush searches the list only from where it last looked and sleeps in 100 ms steps. The
 * pinger has its own lock, flag and condition variable, so StopPinging can cut its sleep short and
 * join it; the destructor and LogOff both stop it first.
 */
#include "testing/wsclient/ws_client.h"

namespace rudivi::testing {

using link::TArrayOfVariant;
using link::TVariant;

// Collect can run on whichever thread is using the link, including the pinger, which is why it
// locks FLock.
TWsClient::TWsClient(const QString& addr, int port) : FLink(addr, port)
{
    FLink.SetOnMessage([this](link::TTCPclient&, const QString& header, const TArrayOfVariant& params) {
        Collect(header, params);
    });
}

TWsClient::~TWsClient()
{
    StopPinging();
}

bool TWsClient::LogIn(const QString& login, const TArrayOfVariant& extra)
{
    // FLogin is set before connecting, so Login() reports the name even after a refused login.
    FLogin = login;
    // Without extras the link's Connect(login) does the logon. With extras the connection is
    // opened bare, and an explicit LOGIN message carries the login as text followed by the extras;
    // it succeeds only on an "OK" header.
    if (extra.isEmpty())
        return FLink.Connect(login);
    if (!FLink.Connect())
        return false;
    TArrayOfVariant values{TVariant::Text(login)};
    values += extra;
    return FLink.SendAndReceive(QStringLiteral("LOGIN"), values) == QLatin1String("OK");
}

void TWsClient::LogOff()
{
    StopPinging();
    FLink.Disconnect();
}

TWsReply TWsClient::Send(const QString& verb, const TArrayOfVariant& values)
{
    TWsReply reply;
    // SendAndReceive fills the values through the pointer and returns the header.
    reply.Header = FLink.SendAndReceive(verb, values, &reply.Values);
    return reply;
}

bool TWsClient::PingNow()
{
    // Success means SendWithConfirm returned 0; the pushes that arrive during the exchange reach
    // Collect through the message callback.
    return FLink.SendWithConfirm(QStringLiteral("PING")) == 0;
}

void TWsClient::StartPinging(int intervalMs)
{
    // Any running pinger is stopped and joined first, so at most one exists. Assigning to a
    // still-joinable std::thread would terminate the program.
    StopPinging();
    FPingerStop = false;
    FPinger = std::thread([this, intervalMs] {
        std::unique_lock<std::mutex> hold(FPingerLock);
        while (!FPingerStop) {
            // The lock is released around PingNow so StopPinging can set the flag while a ping is
            // in flight. The wait's predicate ends the sleep as soon as the flag is set, rather
            // than waiting out the interval.
            hold.unlock();
            PingNow();
            hold.lock();
            FPingerWake.wait_for(hold, std::chrono::milliseconds(intervalMs), [this] { return FPingerStop; });
        }
    });
}

void TWsClient::StopPinging()
{
    {
        std::lock_guard<std::mutex> hold(FPingerLock);
        FPingerStop = true;
    }
    // The flag is set under the lock but the notify comes after it. The join waits for a ping in
    // progress; with no pinger running, only the flag changes.
    FPingerWake.notify_all();
    if (FPinger.joinable())
        FPinger.join();
}

void TWsClient::Collect(const QString& verb, const TArrayOfVariant& values)
{
    TWsPush push{verb, values, std::chrono::steady_clock::now()};
    // The hook is copied under the lock and called after release, so a hook that prints or calls
    // Pushes() cannot deadlock on FLock.
    std::function<void(const TWsPush&)> hook;
    {
        std::lock_guard<std::mutex> hold(FLock);
        FPushes.push_back(push);
        hook = FOnPush;
    }
    FArrived.notify_all();
    if (hook)
        hook(push);
}

void TWsClient::SetOnPush(std::function<void(const TWsPush&)> hook)
{
    std::lock_guard<std::mutex> hold(FLock);
    FOnPush = std::move(hook);
}

std::vector<TWsPush> TWsClient::Pushes() const
{
    std::lock_guard<std::mutex> hold(FLock);
    return FPushes;
}

std::vector<TWsPush> TWsClient::PushesOf(const QString& verb) const
{
    std::vector<TWsPush> found;
    // Filters a snapshot copied by Pushes() under the lock.
    for (const TWsPush& p : Pushes())
        if (p.Verb == verb)
            found.push_back(p);
    return found;
}

void TWsClient::ClearPushes()
{
    std::lock_guard<std::mutex> hold(FLock);
    FPushes.clear();
}

// The caller must hold FLock; `from` skips pushes already examined.
std::optional<TWsPush> TWsClient::FindPush(const QString& verb, const PushFilter& filter, std::size_t from) const
{
    for (std::size_t i = from; i < FPushes.size(); ++i)
        if (FPushes[i].Verb == verb && (!filter || filter(FPushes[i])))
            return FPushes[i];
    return std::nullopt;
}

std::optional<TWsPush> TWsClient::WaitForPush(const QString& verb, std::chrono::milliseconds limit,
                                              const PushFilter& filter)
{
    constexpr auto kStep = std::chrono::milliseconds(100);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // `checked` marks how far the list has been searched. With 3 pushes already seen, the next
    // scan starts at index 3.
    std::size_t checked = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(FLock);
            if (auto found = FindPush(verb, filter, checked))
                return found;
            checked = FPushes.size();
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                return std::nullopt;
            // Sleeps until the deadline or one 100 ms step, whichever is sooner, and wakes early
            // when Collect notifies. A spurious wakeup costs only another scan.
            FArrived.wait_until(hold, std::min(deadline, now + kStep));
            if (auto found = FindPush(verb, filter, checked))
                return found;
            checked = FPushes.size();
        }
        // With no pinger nothing else fetches pushes, so each step pings. This happens outside
        // FLock because the ping's pushes reach Collect, which locks FLock.
        if (!FPinger.joinable())
            PingNow();
    }
}

} // namespace rudivi::testing
