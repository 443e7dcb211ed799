/*
 * Keeps one client connection to the Server and runs each request/reply exchange while holding a
 * ticket turn: the request frame is written, the frame reader is cleared, and one reply is read
 * against a deadline. Any failed exchange calls Fail, which sends "BYE" and shuts the socket down,
 * so a late reply can never be matched to a later request. Connect opens the new socket in one
 * turn and logs in with a second exchange in a later turn. The socket number is written under
 * writeLock_, the text fields and params under lock_, and the reader, chunk buffer and receive
 * time-out are used only while holding the turn. Messages pushed by the Server come packed in the
 * parameters of an "OK" and reach OnMessage only after the turn is released.
 */
#include "link/tcp_client.h"

#include <QDebug>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace rudivi::link {

namespace {

const QString kOkText = QStringLiteral("OK");
const QString kByeText = QStringLiteral("BYE");

} // namespace

TTCPclient::TTCPclient() = default;

TTCPclient::TTCPclient(const QString& AAddr, int APort) : port_(APort), addr_(AAddr) {}

TTCPclient::~TTCPclient()
{
    // SendBye only shuts the socket down, so the close here is what frees the descriptor.
    SendBye();
    CloseSocket();
}

// ---- the turn ----

bool TTCPclient::AddInQueue(std::uint64_t& qNum)
{
    return turn_.Acquire(qNum, turnWait_.load());
}

void TTCPclient::DeleteFromQueue(std::uint64_t qNum)
{
    turn_.Release(qNum);
}

int TTCPclient::QueueLength() const
{
    return turn_.Length();
}

// ---- connection ----

void TTCPclient::SetLoginValues(const TArrayOfVariant& values)
{
    std::lock_guard<std::mutex> hold(lock_);
    loginValues_ = values;
}

bool TTCPclient::Connect(const QString& aLogin)
{
    // With an empty login, the stored login stays and no "LOGIN" is sent; the result is then true
    // whenever the socket opened.
    if (!aLogin.isEmpty()) {
        std::lock_guard<std::mutex> hold(lock_);
        login_ = aLogin;
    }
    bool opened = false;
    {
        TTurnHold turn(turn_, turnWait_.load());
        if (turn) {
            CloseSocket();
            // Each new connection gets a fresh reader, so bytes from the old socket are dropped;
            // it takes maxFrame_ as it is now, so SetMaxFrame applies from the next Connect.
            rawMessage_ = TFrameReader(maxFrame_, [this](const QString& s) { Report(s); });
            opened = OpenSocket();
        } else {
            lastError_ = EBUSY;
        }
    }
    bool result = false;
    if (opened) {
        // This must be set before LogIn, because SendFrame refuses to write while connected_ is
        // false.
        connected_ = true;
        TArrayOfVariant login{TVariant::Text(aLogin)};
        {
            std::lock_guard<std::mutex> hold(lock_);
            login += loginValues_;
        }
        // LogIn takes its own turn after the opening turn was released, so another thread's
        // exchange may run between the two.
        result = aLogin.isEmpty() || LogIn(login);
        if (onConnect_)
            onConnect_();
    } else {
        // The old socket is closed whatever happened: it no longer counts.
        connected_ = false;
    }
    // Reset on every attempt, so Ping waits a full interval after a connect.
    lastPing_ = NowMs();
    return result;
}

// The login's exchange; a refusal keeps the Server's reason for LastErrorDesc.
bool TTCPclient::LogIn(const TArrayOfVariant& login)
{
    TArrayOfVariant reply;
    const QString header = SendAndReceive(QStringLiteral("LOGIN"), login, &reply);
    if (header == kOkText)
        return true;
    // OpenSocket cleared lastError_, so a non-zero value here comes from the failed login
    // exchange.
    if (lastError_ != 0)
        return false; // the exchange failed: its error says why
    if (header.isEmpty()) {
        lastError_ = EBUSY; // no turn for the exchange
        return false;
    }
    QString refusal = QStringLiteral("сервер отказал во входе");
    // The Server's first parameter, when it is non-empty text, is appended after a colon to the
    // fixed refusal text.
    if (!reply.isEmpty() && reply.first().IsText() && !reply.first().AsText().isEmpty())
        refusal += QStringLiteral(": ") + reply.first().AsText();
    std::lock_guard<std::mutex> hold(lock_);
    loginRefusal_ = refusal;
    return false;
}

bool TTCPclient::OpenSocket()
{
    int fd = -1;
    sockaddr_in target{};
    const int error = ConnectTcp(Addr(), port_, connectionTimeout_, nullptr, fd, &target);
    // An unresolved host leaves target zeroed; Fail also runs Disconnect, which finds no socket
    // and only clears connected_.
    if (error == EHOSTUNREACH && fd < 0 && target.sin_family == 0) {
        Fail(error);
        return false;
    }
    if (error != 0) {
        lastError_ = error;
        Status(TSocketReason::Error, ErrorText(error));
        return false;
    }
    link::SetSendTimeout(fd, sendTimeout_);
    // Marks the new socket's receive time-out as unset, so the next ReadReply sets it.
    receiveTimeoutSet_ = -1;
    {
        std::lock_guard<std::mutex> hold(writeLock_);
        fd_ = fd;
    }
    // The last error and refusal are cleared only after a successful open; a failed open keeps
    // them for LastErrorDesc.
    lastError_ = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        loginRefusal_.clear();
    }
    Status(TSocketReason::Connect, AddressPortText(target));
    return true;
}

void TTCPclient::CloseSocket()
{
    std::lock_guard<std::mutex> hold(writeLock_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void TTCPclient::SendBye()
{
    std::lock_guard<std::mutex> hold(writeLock_);
    if (fd_ < 0)
        return;
    const QByteArray bye = FramedMessage(kByeText);
    // The write result is ignored: the shutdown happens whether or not "BYE" went out.
    WriteAll(fd_, bye.constData(), bye.size());
    // Shut down rather than close: a thread in an exchange may still wait on
    // this descriptor, and the number must not be reused under it.
    ::shutdown(fd_, SHUT_RDWR);
}

void TTCPclient::Disconnect()
{
    SendBye();
    // fd_ stays open until the next Connect or the destructor closes it.
    connected_ = false;
}

// Every failed exchange ends the connection: after a time-out a late reply
// can never be taken for the answer to the next request.
void TTCPclient::Fail(int error)
{
    lastError_ = error;
    Status(TSocketReason::Error, ErrorText(error));
    Disconnect();
}

// ---- exchanges ----

int TTCPclient::SendFrame(const QByteArray& frame)
{
    // ENOTCONN is returned when there is no socket or after Disconnect, and nothing is written.
    int error = ENOTCONN;
    {
        std::lock_guard<std::mutex> hold(writeLock_);
        if (fd_ >= 0 && connected_)
            error = WriteAll(fd_, frame.constData(), frame.size());
    }
    if (error == 0) {
        lastMsgTime_ = NowMs();
        if (onMonitor_)
            onMonitor_(*this, true, frame.constData(), frame.size());
    }
    return error;
}

// The first wait is recv itself, bound by the socket's receive time-out (one
// system call for a reply that comes whole); the rest of a reply in pieces
// waits in poll for the time that is left.
TTCPclient::Reply TTCPclient::ReadReply()
{
    Reply r;
    // With a time-out of 0 or less the deadline has already passed, so the loop reports ETIMEDOUT
    // before any recv.
    const int timeout = readTimeout_;
    const std::int64_t deadline = NowMs() + timeout;
    // setsockopt runs only when the value changes. For example, 10000 is set once and later
    // exchanges at 10000 skip it.
    if (timeout > 0 && receiveTimeoutSet_ != timeout) {
        SetReceiveTimeout(fd_, timeout);
        receiveTimeoutSet_ = timeout;
    }
    bool first = true;
    for (;;) {
        if (std::optional<TMessage> m = rawMessage_.Next()) {
            r.message = std::move(*m);
            return r;
        }
        if (rawMessage_.Failed()) {
            r.error = EPROTO;
            return r;
        }
        const std::int64_t left = deadline - NowMs();
        // The first pass blocks in recv under SO_RCVTIMEO; each later pass polls only for the time
        // left before recv.
        if (left <= 0 || (!first && WaitReadable(fd_, nullptr, static_cast<int>(left)) == TWaitResult::TimedOut)) {
            r.error = ETIMEDOUT;
            return r;
        }
        first = false;
        const ssize_t n = ::recv(fd_, chunk_.data(), chunk_.size(), 0);
        // EAGAIN after the receive time-out loops back to the deadline check, which then reports
        // ETIMEDOUT.
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0) {
            // An orderly close by the peer (0 bytes) is reported as ECONNRESET.
            r.error = n == 0 ? ECONNRESET : errno;
            return r;
        }
        if (onMonitor_)
            onMonitor_(*this, false, chunk_.data(), n);
        rawMessage_.Append(QByteArrayView(chunk_.data(), n));
    }
}

TTCPclient::Reply TTCPclient::Exchange(const QString& aMessage, const TArrayOfVariant& aParams)
{
    Reply r;
    r.error = SendFrame(FramedMessage(aMessage, aParams));
    if (r.error == 0) {
        // This drops bytes left over from an earlier exchange.
        rawMessage_.Clear(); // nothing but this request's reply counts
        r = ReadReply();
    }
    if (r.error != 0) {
        // After a failure the caller sees an empty header and parameters.
        r.message = TMessage{};
        Fail(r.error);
    }
    return r;
}

QString TTCPclient::SendAndReceive(const QString& aMessage, const TArrayOfVariant& aParams, TArrayOfVariant* reply)
{
    TTurnHold turn(turn_, turnWait_.load());
    // When no turn comes, lastError_ and params_ stay unchanged.
    if (!turn)
        return QString();
    const Reply r = Exchange(aMessage, aParams);
    {
        std::lock_guard<std::mutex> hold(lock_);
        // params_ is replaced even after a failure, with an empty list.
        params_ = r.message.params;
    }
    if (reply)
        *reply = r.message.params;
    return r.message.header;
}

int TTCPclient::SendWithConfirm(const QString& aMessage, const TArrayOfVariant& aParams)
{
    Reply r;
    {
        TTurnHold turn(turn_, turnWait_.load());
        if (!turn)
            return kNoTurn;
        r = Exchange(aMessage, aParams);
    }
    // The pushes are handed over after the turn is given back, so a handler
    // that sends a request of its own cannot wait behind this exchange.
    if (r.error != 0)
        return r.error;
    {
        std::lock_guard<std::mutex> hold(lock_);
        params_ = r.message.params;
    }
    // Any other header leaves params_ holding the reply's parameters.
    if (r.message.header != kOkText)
        return -1;
    Deliver(r.message.params);
    return 0;
}

void TTCPclient::Deliver(const TArrayOfVariant& queued)
{
    if (!onMessage_)
        return;
    for (const TVariant& v : queued) {
        QByteArray bytes = v.AsBytes();
        // Each parameter may hold several packed messages back to back; the loop ends only when
        // UnpackMessage empties bytes or fails.
        while (!bytes.isEmpty()) {
            QString header;
            TArrayOfVariant params;
            if (!UnpackMessage(bytes, header, params)) {
                // A bad message drops the rest of its parameter; later parameters are still
                // delivered.
                Report(QStringLiteral("сбойное сообщение из очереди отброшено"));
                break;
            }
            onMessage_(*this, header, params);
        }
    }
}

void TTCPclient::Ping()
{
    // Example with an interval of 500 and the last ping at 1000: at 1400 nothing is sent, at 1501
    // "PING" goes out.
    if (!connected_ || NowMs() - lastPing_ <= pingInterval_)
        return;
    if (SendWithConfirm(QStringLiteral("PING")) == 0)
        lastPing_ = NowMs();
}

QString TTCPclient::LoadText(const QString& FileName)
{
    TArrayOfVariant reply;
    // An empty text means a non-"OK" reply, a missing parameter or a failed exchange.
    if (SendAndReceive(QStringLiteral("LOADTEXT"), {TVariant::Text(FileName)}, &reply) != kOkText || reply.isEmpty())
        return QString();
    return reply.first().AsText();
}

bool TTCPclient::SaveText(const QString& FileName, const QString& value)
{
    return SendAndReceive(QStringLiteral("SAVETEXT"), {TVariant::Text(FileName), TVariant::Text(value)}) == kOkText;
}

bool TTCPclient::SaveFile(const QString& FileName, const QByteArray& value)
{
    return SendAndReceive(QStringLiteral("SAVEFILE"), {TVariant::Text(FileName), TVariant::Bytes(value)}) == kOkText;
}

// ---- properties ----

QString TTCPclient::Addr() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return addr_;
}

void TTCPclient::SetAddr(const QString& addr)
{
    std::lock_guard<std::mutex> hold(lock_);
    addr_ = addr;
}

QString TTCPclient::Login() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return login_;
}

void TTCPclient::SetSendTimeout(int ms)
{
    // The value is kept for future sockets and applied now to an open one.
    sendTimeout_ = ms;
    std::lock_guard<std::mutex> hold(writeLock_);
    if (fd_ >= 0)
        link::SetSendTimeout(fd_, ms);
}

QString TTCPclient::LastErrorDesc() const
{
    // The error number's text takes precedence; the refusal is shown only while lastError_ is 0.
    if (lastError_ != 0)
        return ErrorText(lastError_);
    std::lock_guard<std::mutex> hold(lock_);
    return loginRefusal_;
}

TArrayOfVariant TTCPclient::Params() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return params_;
}

void TTCPclient::Status(TSocketReason reason, const QString& value)
{
    if (onStatus_)
        onStatus_(*this, reason, value);
}

void TTCPclient::Report(const QString& text) const
{
    // Without a hook, the text goes to the Qt warning log.
    if (onReport_)
        onReport_(text);
    else
        qWarning().noquote() << "TCP client:" << text;
}

} // namespace rudivi::link
