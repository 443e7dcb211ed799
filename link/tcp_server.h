// The server side of the message link: a listener, one thread per accepted
// connection answering the link verbs ("LOGIN", "PING", "BYE", a bare "OK")
// by itself, and per connection a queue of packed messages that the next
// "PING" of that workstation collects. Application verbs go to OnMessage.
#pragma once

#include "link/message.h"
#include "link/socket_io.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rudivi::link {

class TTCPThread;
class TListenerThread;

// The socket of one accepted connection, as the message hook sees it.
class TClientSocket {
public:
    // `status` is told Wait when a frame has to wait for the peer to take it.
    TClientSocket(int fd, const QString& peerIP, TSocketStatus status = {})
        : fd_(fd), peerIP_(peerIP), status_(std::move(status))
    {
    }
    ~TClientSocket();
    TClientSocket(const TClientSocket&) = delete;
    TClientSocket& operator=(const TClientSocket&) = delete;

    // Writes one whole frame. False when the peer is gone or does not read
    // within the send time-out; the connection then ends. A frame the socket
    // cannot take at once (the peer reads slower than it is sent to) is
    // reported as Wait before the write waits for the peer.
    bool Write(const QByteArray& frame);
    QString PeerIP() const { return peerIP_; }
    bool Broken() const { return broken_; }
    int Fd() const { return fd_; }

private:
    int fd_;
    QString peerIP_;
    TSocketStatus status_;
    std::mutex writing_;
    std::atomic<bool> broken_{false};
};

using THookClientEvent = std::function<void(const QString& Login, const QString& IP)>;
// The answer to a "LOGIN": taken, or refused with the reason that the
// refused peer is told.
struct TLoginAnswer {
    TLoginAnswer(bool taken = true) : Taken(taken) {}
    static TLoginAnswer Refused(const QString& reason)
    {
        TLoginAnswer answer(false);
        answer.Reason = reason;
        return answer;
    }
    bool Taken;
    QString Reason;
};
// Asked before a "LOGIN" is accepted, with the login and every value of the
// request; a refusal answers "NO" (with its reason as a text value when it
// has one) and ends the connection.
using THookLoginCheck = std::function<TLoginAnswer(const QString& Login, const TArrayOfVariant& Params)>;
using THookMessage =
    std::function<void(TClientSocket& Socket, const QString& login, const QString& msg, const TArrayOfVariant& Params)>;

class TTCPserver {
public:
    static constexpr int kDefaultQueueLimit = 10;
    static constexpr int kDefaultSilenceLimitMs = 30000;
    static constexpr int kSendTimeoutMs = 10000;
    static constexpr std::int64_t kMaxFrameBeforeLogin = 64 * 1024;
    static constexpr std::int64_t kDefaultMaxPending = 128 * 1024 * 1024;
    static constexpr int kDefaultFrameTimeLimitMs = 30000;

    // Binds 0.0.0.0:port and starts the listener at once; when the bind
    // fails the listener ends and Active stays False. Port 0 takes a free
    // port (see Port()).
    TTCPserver(int port, TSocketStatus statusProc = {});
    // Ends the listener, then every connection from the last to the first,
    // each reported by OnLogoff in the destroying thread.
    ~TTCPserver();
    TTCPserver(const TTCPserver&) = delete;
    TTCPserver& operator=(const TTCPserver&) = delete;

    // Packs, frames and writes one message to a connection, in the calling
    // thread (the dispatcher answers from inside OnMessage).
    void Send(TClientSocket& Socket, const QString& Msg, const TArrayOfVariant& Params = {});

    // Queues a message for every connection logged in as Login (exact
    // comparison). A full queue drops its oldest message; the result is False
    // when any queue dropped one, True otherwise (also when none matched).
    bool OutMessage(const QString& Login, const QString& Msg, const TArrayOfVariant& Params = {});

    // Messages queued for the connections logged in as Login, not yet fetched.
    int Queued(const QString& Login) const;

    // The queue limit of the connections of one login (10 unless set).
    void SetQueueLimit(const QString& Login, int limit);
    int QueueLimit(const QString& Login) const;

    // A connection is named by its info text: login, a blank, peer address.
    void DropConnection(const QString& info);
    // Milliseconds since that connection last received data, -1 when none.
    int Activity(const QString& info) const;
    // True when the first connection (in order of acceptance) logged in as
    // Login has the peer address IP.
    bool IsFirst(const QString& Login, const QString& IP) const;

    int ClientCount() const;
    // The info texts, one line each, every line ended by CR LF.
    QString Clients() const;
    bool Active() const;
    // The port listened on (useful after asking for port 0); 0 when not bound.
    int Port() const;

    void SetOnLogon(THookClientEvent hook);
    void SetOnMessage(THookMessage hook);
    void SetOnLogoff(THookClientEvent hook);
    void SetOnLoginCheck(THookLoginCheck hook);
    // Where malformed frames and oversized streams are reported (default:
    // the Qt warning log).
    void SetOnReport(std::function<void(const QString&)> hook);

    // A connection silent for this long ends (30000 ms unless set).
    void SetSilenceLimit(int ms);
    int SilenceLimit() const { return silenceLimitMs_; }
    // Frames longer than this end their connection (64 MiB unless set).
    // Before its "LOGIN" a connection's frames may hold at most
    // kMaxFrameBeforeLogin bytes, whatever is set here.
    void SetMaxFrame(std::int64_t bytes);
    std::int64_t MaxFrame() const { return maxFrame_; }
    // The bytes all connections together may hold for frames not yet
    // complete (128 MiB unless set). Data that would go beyond ends the
    // connections holding the most, largest first, as long as they hold
    // more than the one receiving would; when it would hold the most
    // itself, it ends. So one whose own frames are small keeps its link
    // while others flood.
    void SetMaxPending(std::int64_t bytes);
    std::int64_t MaxPending() const { return maxPending_; }
    std::int64_t PendingBytes() const { return pendingBytes_; }
    // A frame begun must be complete within this time, or its connection
    // ends (30000 ms unless set): a peer sending a byte now and then cannot
    // hold a connection and its buffer for ever.
    void SetFrameTimeLimit(int ms);
    int FrameTimeLimit() const { return frameTimeLimitMs_; }

private:
    friend class TTCPThread;

    struct Hooks {
        THookClientEvent onLogon, onLogoff;
        THookLoginCheck onLoginCheck;
        THookMessage onMessage;
        std::function<void(const QString&)> onReport;
        TSocketStatus onStatus;
    };
    // The hooks as they stand, read by every message with one load; a change
    // makes a new set, so a message in flight keeps the one it took.
    const Hooks& CurrentHooks() const { return *hooks_.load(std::memory_order_acquire); }
    void ChangeHooks(const std::function<void(Hooks&)>& change);
    void Status(TSocketReason reason, const QString& value) const;
    void Report(const QString& text) const;
    bool MakeRoom(TTCPThread& asking, std::int64_t growth);

    void Listen();
    void Accept();
    void ReapFinished();
    void EndAll();
    std::shared_ptr<TTCPThread> Find(const QString& info) const;

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> active_{false};
    std::atomic<bool> stopping_{false};
    TWakeup wake_; // a stop request or a finished connection
    std::thread listener_;

    std::mutex hooksLock_; // one change at a time
    // Every set made, kept to the end: a handful, set while the program
    // wires itself, and one may be in use by a message in flight.
    std::vector<std::unique_ptr<const Hooks>> hookSets_;
    std::atomic<const Hooks*> hooks_{nullptr};

    mutable std::mutex listLock_;
    std::vector<std::shared_ptr<TTCPThread>> threads_; // in order of acceptance
    QHash<QString, int> queueLimits_;

    std::atomic<int> silenceLimitMs_{kDefaultSilenceLimitMs};
    std::atomic<std::int64_t> maxFrame_{TFrameReader::kDefaultMaxFrame};
    std::atomic<std::int64_t> maxPending_{kDefaultMaxPending};
    std::atomic<std::int64_t> pendingBytes_{0};
    std::mutex roomLock_;          // endingBytes_ and the connections' shares being ended
    std::int64_t endingBytes_ = 0; // held by connections ended for room, not yet given back
    std::atomic<int> frameTimeLimitMs_{kDefaultFrameTimeLimitMs};
};

} // namespace rudivi::link
