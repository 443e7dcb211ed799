#pragma once
// A scripted workstation: one link connection to the Server under any login,
// verbs sent with typed values, pings that collect the pushes queued for this
// login, and every push kept in order for a test or a person to read.
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "link/message.h"
#include "link/tcp_client.h"

namespace rudivi::testing {

struct TWsReply {
    QString Header; // "" when no reply came (unknown verb, failed exchange)
    link::TArrayOfVariant Values;
};

struct TWsPush {
    QString Verb;
    link::TArrayOfVariant Values;
    std::chrono::steady_clock::time_point At; // when the ping delivered it
};

class TWsClient {
public:
    using PushFilter = std::function<bool(const TWsPush&)>;

    TWsClient(const QString& addr, int port);
    // Stops pinging; the link's own end sends "BYE".
    ~TWsClient();
    TWsClient(const TWsClient&) = delete;
    TWsClient& operator=(const TWsClient&) = delete;

    // Connects and logs in; extra values travel after the login (a clone key).
    bool LogIn(const QString& login, const link::TArrayOfVariant& extra = {});
    void LogOff();
    bool Connected() const { return FLink.Connected(); }
    QString Login() const { return FLogin; }

    // One exchange: the reply's header and values.
    TWsReply Send(const QString& verb, const link::TArrayOfVariant& values = {});
    // "PING" now: true on "OK"; the pushes it carried are kept.
    bool PingNow();
    // Pings every intervalMs from a thread of its own until StopPinging.
    void StartPinging(int intervalMs);
    void StopPinging();

    // Every push collected so far, in order of arrival.
    std::vector<TWsPush> Pushes() const;
    std::vector<TWsPush> PushesOf(const QString& verb) const;
    void ClearPushes();
    // Waits (pinging at each step when no pinger runs) until a push with this
    // verb and accepted by `filter` has arrived; nothing after `limit`.
    std::optional<TWsPush> WaitForPush(const QString& verb, std::chrono::milliseconds limit,
                                       const PushFilter& filter = {});
    // Called for each push as it arrives, in the pinging thread.
    void SetOnPush(std::function<void(const TWsPush&)> hook);

    // How long an exchange waits for its reply (an unknown verb gets none).
    void SetReplyWait(int ms) { FLink.SetReadTimeout(ms); }
    link::TTCPclient& Link() { return FLink; }

private:
    void Collect(const QString& verb, const link::TArrayOfVariant& values);
    std::optional<TWsPush> FindPush(const QString& verb, const PushFilter& filter, std::size_t from) const;

    link::TTCPclient FLink;
    QString FLogin;

    mutable std::mutex FLock;
    std::condition_variable FArrived;
    std::vector<TWsPush> FPushes;
    std::function<void(const TWsPush&)> FOnPush;

    std::mutex FPingerLock;
    std::condition_variable FPingerWake;
    bool FPingerStop = false;
    std::thread FPinger;
};

} // namespace rudivi::testing
