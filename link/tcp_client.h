// The client side of the message link: one connection to the Server shared by
// every thread of a program. An exchange (send one request, read one reply)
// runs only in its turn: a first-come queue of distinct tickets, so exchanges
// run one at a time in the order they asked.
#pragma once

#include "link/message.h"
#include "link/socket_io.h"
#include "link/ticket_turn.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace rudivi::link {

class TTCPclient;

using TMyHookStatus = std::function<void(TTCPclient& Sender, TSocketReason Reason, const QString& Value)>;
using TMyHookMonitor = std::function<void(TTCPclient& Sender, bool Writing, const char* Data, std::int64_t Length)>;
using TMyHookMessage = std::function<void(TTCPclient& Sender, const QString& Header, const TArrayOfVariant& Params)>;

class TTCPclient {
public:
    // SendWithConfirm's result when the turn did not come: nothing was sent.
    static constexpr int kNoTurn = -2;
    static constexpr int kDefaultTurnWaitMs = 2000;
    static constexpr int kDefaultPingIntervalMs = 500;

    TTCPclient();
    TTCPclient(const QString& AAddr, int APort);
    // Sends "BYE" (without a turn) and closes the socket.
    ~TTCPclient();
    TTCPclient(const TTCPclient&) = delete;
    TTCPclient& operator=(const TTCPclient&) = delete;

    // Connects to Addr:Port; with a login, logs in and succeeds on "OK".
    bool Connect(const QString& aLogin = QString());
    // Values sent after the login text in "LOGIN" (the clone's key).
    void SetLoginValues(const TArrayOfVariant& values);
    // Sends "BYE" and takes the connection down; Connected becomes False.
    void Disconnect();

    // One exchange: the reply's header ("" when the turn did not come, the
    // read failed or timed out); Params() holds the reply's parameters, and
    // so does *reply when given.
    QString SendAndReceive(const QString& aMessage, const TArrayOfVariant& aParams = {},
                           TArrayOfVariant* reply = nullptr);
    // One exchange expecting "OK": 0 on "OK" (every packed message among the
    // reply's parameters goes to OnMessage, in this thread), -1 on another
    // header, the error number when the exchange failed, kNoTurn when the
    // turn did not come.
    int SendWithConfirm(const QString& aMessage, const TArrayOfVariant& aParams = {});
    // "PING" when connected and more than the ping interval has passed since
    // the last successful one.
    void Ping();

    QString LoadText(const QString& FileName);
    bool SaveText(const QString& FileName, const QString& value);
    bool SaveFile(const QString& FileName, const QByteArray& value);

    // The turn: every exchange calls them around its work. AddInQueue waits
    // (at most the turn wait) until its ticket is first; false when it gave
    // up, in which case its ticket is already gone.
    bool AddInQueue(std::uint64_t& qNum);
    void DeleteFromQueue(std::uint64_t qNum);
    // Tickets now waiting or holding the turn.
    int QueueLength() const;

    QString Addr() const;
    void SetAddr(const QString& addr);
    int Port() const { return port_; }
    void SetPort(int port) { port_ = port; }
    QString Login() const;
    int ConnectionTimeout() const { return connectionTimeout_; }
    void SetConnectionTimeout(int ms) { connectionTimeout_ = ms; }
    int SendTimeout() const { return sendTimeout_; }
    void SetSendTimeout(int ms);
    int ReadTimeout() const { return readTimeout_; }
    void SetReadTimeout(int ms) { readTimeout_ = ms; }
    int TurnWait() const { return turnWait_; }
    void SetTurnWait(int ms) { turnWait_ = ms; }
    int PingInterval() const { return pingInterval_; }
    void SetPingInterval(int ms) { pingInterval_ = ms; }
    // Replies longer than this end the connection (64 MiB unless set).
    void SetMaxFrame(std::int64_t bytes) { maxFrame_ = bytes; }

    bool Connected() const { return connected_; }
    std::int64_t LastMsgTime() const { return lastMsgTime_; }
    int LastError() const { return lastError_; }
    // The text of the last error; after a refused login (LastError 0) the
    // refusal with the reason the Server gave.
    QString LastErrorDesc() const;
    TArrayOfVariant Params() const;

    void SetOnStatus(TMyHookStatus hook) { onStatus_ = std::move(hook); }
    void SetOnMonitor(TMyHookMonitor hook) { onMonitor_ = std::move(hook); }
    void SetOnMessage(TMyHookMessage hook) { onMessage_ = std::move(hook); }
    void SetOnConnect(std::function<void()> hook) { onConnect_ = std::move(hook); }
    // Where malformed replies are reported (default: the Qt warning log).
    void SetOnReport(std::function<void(const QString&)> hook) { onReport_ = std::move(hook); }

private:
    struct Reply {
        int error = 0;
        TMessage message;
    };

    Reply Exchange(const QString& aMessage, const TArrayOfVariant& aParams);
    int SendFrame(const QByteArray& frame);
    Reply ReadReply();
    void Fail(int error);
    void SendBye();
    void CloseSocket();
    bool OpenSocket();
    bool LogIn(const TArrayOfVariant& login);
    void Deliver(const TArrayOfVariant& queued);
    void Status(TSocketReason reason, const QString& value);
    void Report(const QString& text) const;

    int port_ = 0;
    QString addr_ = QStringLiteral("127.0.0.1");
    QString login_ = QStringLiteral("TCPclient");
    std::atomic<int> connectionTimeout_{5000};
    std::atomic<int> sendTimeout_{10000};
    std::atomic<int> readTimeout_{10000};
    std::atomic<int> turnWait_{kDefaultTurnWaitMs};
    std::atomic<int> pingInterval_{kDefaultPingIntervalMs};
    std::atomic<std::int64_t> maxFrame_{TFrameReader::kDefaultMaxFrame};

    // The socket: replaced only in a turn, written under writeLock_ (the
    // "BYE" of Disconnect and Destroy comes without a turn).
    int fd_ = -1;
    std::mutex writeLock_;
    TFrameReader rawMessage_; // received bytes not yet unpacked; turn only
    std::vector<char> chunk_ = std::vector<char>(64 * 1024); // one receive; turn only
    int receiveTimeoutSet_ = -1; // the socket's receive time-out as set; turn only

    std::atomic<bool> connected_{false};
    std::atomic<std::int64_t> lastMsgTime_{0};
    std::atomic<std::int64_t> lastPing_{0};
    std::atomic<int> lastError_{0};

    TTicketTurn turn_;
    mutable std::mutex lock_; // addr_, login_, params_, loginRefusal_
    TArrayOfVariant params_;
    TArrayOfVariant loginValues_;
    QString loginRefusal_; // the last login's refusal, empty when none

    TMyHookStatus onStatus_;
    TMyHookMonitor onMonitor_;
    TMyHookMessage onMessage_;
    std::function<void()> onConnect_;
    std::function<void(const QString&)> onReport_;
};

} // namespace rudivi::link
