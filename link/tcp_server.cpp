#include "link/tcp_server.h"

#include <QDebug>

#include <algorithm>
#include <climits>

#include <arpa/inet.h>
#include <malloc.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rudivi::link {

namespace {

const QString kLogin = QStringLiteral("LOGIN");
const QString kPing = QStringLiteral("PING");
const QString kBye = QStringLiteral("BYE");
const QString kOk = QStringLiteral("OK");

constexpr int kReceiveChunk = 64 * 1024;
// A connection that held more than this is followed by a trim of the heap.
constexpr std::int64_t kTrimAfterBytes = 4 * 1024 * 1024;

// The line of a connection ended to keep the unfinished frames within the
// bound: the bound, then what this connection held or would hold.
const QString kRoomEnded = QStringLiteral("незаконченные кадры всех соединений заняли бы больше %1 байт, "
                                          "у этого соединения их больше всех (%2 байт): связь разорвана");

} // namespace

// ---- TClientSocket ----

TClientSocket::~TClientSocket()
{
    ::close(fd_);
}

bool TClientSocket::Write(const QByteArray& frame)
{
    if (broken_)
        return false;
    std::lock_guard<std::mutex> hold(writing_);
    const char* data = frame.constData();
    std::int64_t size = frame.size();
    const ssize_t n = ::send(fd_, data, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
        data += n;
        size -= n;
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        broken_ = true;
        return false;
    }
    if (size == 0)
        return true;
    if (status_)
        status_(TSocketReason::Wait, QString());
    if (WriteAll(fd_, data, size) != 0)
        broken_ = true;
    return !broken_;
}

// ---- one connection ----

class TTCPThread {
public:
    TTCPThread(TTCPserver& server, int fd, const QString& ip)
        : server_(server),
          socket_(fd, ip, [&server](TSocketReason reason, const QString& value) { server.Status(reason, value); }),
          reader_(std::min(server.MaxFrame(), TTCPserver::kMaxFrameBeforeLogin),
                  [this](const QString& s) { Report(s); }),
          lastMsgTime_(NowMs())
    {
    }

    ~TTCPThread()
    {
        Terminate();
        if (thread_.joinable())
            thread_.join();
    }

    void Start() { thread_ = std::thread([this] { Execute(); }); }
    void Terminate()
    {
        terminated_ = true;
        ::shutdown(socket_.Fd(), SHUT_RD); // ends a wait in recv
    }
    void WaitFor()
    {
        if (thread_.joinable())
            thread_.join();
    }
    bool Finished() const { return finished_; }

    QString Login() const
    {
        std::lock_guard<std::mutex> hold(stateLock_);
        return login_;
    }
    QString IP() const { return socket_.PeerIP(); }
    QString Info() const { return Login() + QLatin1Char(' ') + IP(); }
    std::int64_t LastMsgTime() const { return lastMsgTime_; }

    // Appends to the queue when logged in as `login`; returns false when a
    // full queue dropped its oldest message. `matched` tells whether it took it.
    bool Enqueue(const QString& login, const QByteArray& packed, int limit, bool& matched)
    {
        std::lock_guard<std::mutex> hold(stateLock_);
        matched = login_ == login;
        if (!matched)
            return true;
        bool kept = true;
        while (outMessage_.size() >= limit && !outMessage_.isEmpty()) {
            outMessage_.removeFirst();
            kept = false;
        }
        outMessage_.append(TVariant::Bytes(packed));
        return kept;
    }

    // Messages waiting for this connection's next "PING" when logged in as `login`.
    int QueuedFor(const QString& login) const
    {
        std::lock_guard<std::mutex> hold(stateLock_);
        return login_ == login ? static_cast<int>(outMessage_.size()) : 0;
    }

    // This connection's share of the bytes held for unfinished frames.
    std::int64_t Share() const { return accounted_; }
    // Under the server's room lock: whether it may still be ended for room
    // (not ending already, its memory not yet given back).
    bool MayEndForRoom() const { return !terminated_ && !released_ && endingShare_ == 0; }
    // Under the server's room lock: ends the connection to free `share` bytes.
    void EndForRoom(std::int64_t share)
    {
        endingShare_ = share;
        Terminate();
    }
    void Report(const QString& text) { server_.Report(Info() + QStringLiteral(": ") + text); }

private:

    void Execute()
    {
        try {
            Run();
        } catch (const std::exception& e) {
            Report(QStringLiteral("связь разорвана ошибкой обработчика: %1").arg(QString::fromLocal8Bit(e.what())));
        } catch (...) {
            Report(QStringLiteral("связь разорвана ошибкой обработчика"));
        }
        ::shutdown(socket_.Fd(), SHUT_RDWR);
        {
            // Room asked of this connection is no longer counted as coming:
            // its bytes go now.
            std::lock_guard<std::mutex> hold(server_.roomLock_);
            server_.endingBytes_ -= endingShare_;
            endingShare_ = 0;
            released_ = true;
        }
        const bool heldMuch = reader_.Held() > kTrimAfterBytes;
        reader_.Clear();
        AccountHeld();
        if (heldMuch)
            ::malloc_trim(0); // give a large frame buffer back to the system
        finished_ = true;
        server_.wake_.Signal();
    }

    // Waits in recv itself, with the socket's receive time-out as the
    // bound: one system call a message, no poll before it. Terminate shuts
    // the socket's reading side down, which ends the wait at once.
    void Run()
    {
        std::vector<char> chunk(kReceiveChunk);
        int timeoutSet = -1;
        while (!terminated_) {
            const std::int64_t now = NowMs();
            const std::int64_t silent = now - lastMsgTime_;
            const int limit = server_.SilenceLimit();
            if (silent > limit)
                return;
            // Right after a message the silence left is the whole limit: the
            // time-out is set again only when the limit changes or a frame
            // has begun.
            std::int64_t waitMs = std::int64_t(limit) + 1;
            if (frameSince_ >= 0) {
                const std::int64_t left = server_.FrameTimeLimit() - (now - frameSince_);
                if (left < 0) {
                    Report(QStringLiteral("кадр не получен целиком за %1 мс: связь разорвана")
                               .arg(server_.FrameTimeLimit()));
                    return;
                }
                waitMs = std::min<std::int64_t>(waitMs - silent, left + 1);
            }
            const int timeout = static_cast<int>(std::clamp<std::int64_t>(waitMs, 1, INT_MAX));
            if (timeout != timeoutSet) {
                SetReceiveTimeout(socket_.Fd(), timeout);
                timeoutSet = timeout;
            }
            const ssize_t n = ::recv(socket_.Fd(), chunk.data(), chunk.size(), 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue; // a time-out: the silence and the frame's time are looked at again
            if (n <= 0 || terminated_)
                return; // the peer closed its end, the connection broke or it was told to end
            lastMsgTime_ = NowMs();
            if (!Take(QByteArrayView(chunk.data(), n)))
                return;
            bool large = false;
            while (std::optional<TMessage> m = reader_.Next()) {
                large = large || reader_.LastFrame() > kTrimAfterBytes;
                if (!Handle(*m))
                    return;
            }
            if (large) {
                // The frame's buffer and its copies are gone: give the
                // memory back to the system, not only to the heap.
                reader_.Release();
                ::malloc_trim(0);
            }
            AccountHeld();
            if (reader_.Pending() == 0)
                frameSince_ = -1;
            else if (frameSince_ < 0)
                frameSince_ = lastMsgTime_;
            if (socket_.Broken())
                return;
        }
    }

    // Appends a received chunk when the bytes held for unfinished frames of
    // all connections stay within the server's bound, or can be brought
    // back within it by ending connections that hold more than this one.
    bool Take(QByteArrayView data)
    {
        const std::int64_t growth = reader_.NeededFor(data) - reader_.Held();
        if (growth > 0 && !server_.MakeRoom(*this, growth)) {
            Report(kRoomEnded.arg(server_.MaxPending()).arg(reader_.Held() + growth));
            return false;
        }
        const bool ok = reader_.Append(data);
        AccountHeld();
        return ok;
    }

    // Keeps the server's count of held bytes in step with this reader.
    void AccountHeld()
    {
        // The count is shared by every connection: it is touched only when
        // this reader's share changed.
        const std::int64_t held = reader_.Held();
        if (held == accounted_)
            return;
        server_.pendingBytes_ += held - accounted_;
        accounted_ = held;
    }

    // Handles one message; false when the connection ends.
    bool Handle(const TMessage& m)
    {
        if (m.header == kLogin) {
            const QString login = m.params.isEmpty() ? QString() : m.params.first().AsText();
            if (const THookLoginCheck check = server_.CurrentHooks().onLoginCheck) {
                const TLoginAnswer answer = check(login, m.params);
                if (!answer.Taken) {
                    TArrayOfVariant reason;
                    if (!answer.Reason.isEmpty())
                        reason << TVariant::Text(answer.Reason);
                    socket_.Write(FramedMessage(QStringLiteral("NO"), reason));
                    return false;
                }
            }
            {
                std::lock_guard<std::mutex> hold(stateLock_);
                login_ = login;
            }
            reader_.SetMaxFrame(server_.MaxFrame());
            // The logon is handled before the "OK": a workstation told it is
            // logged in is already known as logged in.
            if (const THookClientEvent hook = server_.CurrentHooks().onLogon)
                hook(login, IP());
            socket_.Write(FramedMessage(kOk));
        } else if (m.header == kPing) {
            TArrayOfVariant queued;
            {
                std::lock_guard<std::mutex> hold(stateLock_);
                queued.swap(outMessage_);
            }
            socket_.Write(FramedMessage(kOk, queued));
        } else if (m.header == kBye) {
            return false;
        } else if (m.header == kOk && m.params.isEmpty()) {
            // a bare "OK" needs nothing
        } else if (const THookMessage& hook = server_.CurrentHooks().onMessage) {
            hook(socket_, Login(), m.header, m.params);
        }
        return !socket_.Broken();
    }

    TTCPserver& server_;
    TClientSocket socket_;
    TFrameReader reader_;
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::int64_t> lastMsgTime_;
    std::int64_t frameSince_ = -1; // when the unfinished frame began, -1 when none
    std::atomic<std::int64_t> accounted_{0}; // this reader's share of the server's held bytes
    // Under the server's room lock: the share counted as coming back since
    // another connection ended this one for room; whether it came back.
    std::int64_t endingShare_ = 0;
    bool released_ = false;

    mutable std::mutex stateLock_; // login_ and outMessage_
    QString login_;
    TArrayOfVariant outMessage_; // packed messages, oldest first
};

// ---- TTCPserver ----

TTCPserver::TTCPserver(int port, TSocketStatus statusProc)
{
    auto hooks = std::make_unique<Hooks>();
    hooks->onStatus = std::move(statusProc);
    hooks_.store(hooks.get(), std::memory_order_release);
    hookSets_.push_back(std::move(hooks));
    port_ = port;
    Listen();
    if (listenFd_ >= 0)
        listener_ = std::thread([this] {
            while (!stopping_) {
                const TWaitResult w = WaitReadable(listenFd_, &wake_, -1);
                if (w == TWaitResult::Woken)
                    wake_.Drain();
                else if (w == TWaitResult::Readable)
                    Accept();
                ReapFinished();
            }
            active_ = false;
        });
}

TTCPserver::~TTCPserver()
{
    stopping_ = true;
    wake_.Signal();
    if (listener_.joinable())
        listener_.join();
    EndAll();
    if (listenFd_ >= 0)
        ::close(listenFd_);
}

void TTCPserver::Listen()
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        Status(TSocketReason::Error, ErrorText(errno));
        return;
    }
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<std::uint16_t>(port_));
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, SOMAXCONN) != 0) {
        Status(TSocketReason::Error, ErrorText(errno));
        ::close(listenFd_);
        listenFd_ = -1;
        port_ = 0;
        return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Once per bind, with the address and port actually bound.
    Status(TSocketReason::Bind, AddressPortText(addr));
    Status(TSocketReason::Listen, QString());
    active_ = true;
}

void TTCPserver::Accept()
{
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SetSendTimeout(fd, kSendTimeoutMs);
    const QString ip = AddressText(peer);
    Status(TSocketReason::Accept, ip);
    auto thread = std::make_shared<TTCPThread>(*this, fd, ip);
    {
        std::lock_guard<std::mutex> hold(listLock_);
        threads_.push_back(thread);
    }
    thread->Start();
}

bool TTCPserver::MakeRoom(TTCPThread& asking, std::int64_t growth)
{
    std::vector<std::pair<std::shared_ptr<TTCPThread>, std::int64_t>> ended;
    bool room = true;
    {
        std::lock_guard<std::mutex> list(listLock_);
        std::lock_guard<std::mutex> hold(roomLock_);
        // What connections already ending still hold is counted as free.
        std::int64_t excess = pendingBytes_ - endingBytes_ + growth - maxPending_;
        if (excess > 0) {
            std::vector<std::pair<std::shared_ptr<TTCPThread>, std::int64_t>> holders;
            for (const auto& t : threads_)
                if (t.get() != &asking && t->MayEndForRoom() && t->Share() > 0)
                    holders.emplace_back(t, t->Share());
            std::sort(holders.begin(), holders.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
            const std::int64_t own = asking.Share() + growth;
            for (const auto& [t, share] : holders) {
                if (excess <= 0 || share <= own)
                    break;
                t->EndForRoom(share);
                endingBytes_ += share;
                excess -= share;
                ended.emplace_back(t, share);
            }
            room = excess <= 0;
        }
    }
    for (const auto& [t, share] : ended)
        t->Report(kRoomEnded.arg(MaxPending()).arg(share));
    return room;
}

void TTCPserver::ReapFinished()
{
    std::vector<std::shared_ptr<TTCPThread>> done;
    {
        std::lock_guard<std::mutex> hold(listLock_);
        for (auto it = threads_.end(); it != threads_.begin();) {
            --it;
            if ((*it)->Finished()) {
                done.push_back(*it);
                it = threads_.erase(it);
            }
        }
    }
    for (const auto& t : done) {
        t->WaitFor();
        const QString login = t->Login(), ip = t->IP();
        if (const THookClientEvent hook = CurrentHooks().onLogoff)
            hook(login, ip);
    }
}

void TTCPserver::EndAll()
{
    for (;;) {
        std::shared_ptr<TTCPThread> last;
        {
            std::lock_guard<std::mutex> hold(listLock_);
            if (threads_.empty())
                return;
            last = threads_.back();
            threads_.pop_back();
        }
        last->Terminate();
        last->WaitFor();
        const QString login = last->Login(), ip = last->IP();
        last.reset();
        if (const THookClientEvent hook = CurrentHooks().onLogoff)
            hook(login, ip);
    }
}

void TTCPserver::Send(TClientSocket& Socket, const QString& Msg, const TArrayOfVariant& Params)
{
    Socket.Write(FramedMessage(Msg, Params));
}

bool TTCPserver::OutMessage(const QString& Login, const QString& Msg, const TArrayOfVariant& Params)
{
    const QByteArray packed = PackMessage(Msg, Params); // shared by every copy
    std::lock_guard<std::mutex> hold(listLock_);
    const int limit = queueLimits_.value(Login, kDefaultQueueLimit);
    bool kept = true;
    for (const auto& t : threads_) {
        bool matched = false;
        if (!t->Enqueue(Login, packed, limit, matched))
            kept = false;
    }
    return kept;
}

int TTCPserver::Queued(const QString& Login) const
{
    std::lock_guard<std::mutex> hold(listLock_);
    int n = 0;
    for (const auto& t : threads_)
        n += t->QueuedFor(Login);
    return n;
}

void TTCPserver::SetQueueLimit(const QString& Login, int limit)
{
    std::lock_guard<std::mutex> hold(listLock_);
    queueLimits_.insert(Login, limit < 1 ? 1 : limit);
}

int TTCPserver::QueueLimit(const QString& Login) const
{
    std::lock_guard<std::mutex> hold(listLock_);
    return queueLimits_.value(Login, kDefaultQueueLimit);
}

std::shared_ptr<TTCPThread> TTCPserver::Find(const QString& info) const
{
    std::lock_guard<std::mutex> hold(listLock_);
    for (const auto& t : threads_)
        if (t->Info() == info)
            return t;
    return nullptr;
}

void TTCPserver::DropConnection(const QString& info)
{
    if (const auto t = Find(info))
        t->Terminate();
}

int TTCPserver::Activity(const QString& info) const
{
    const auto t = Find(info);
    return t ? static_cast<int>(NowMs() - t->LastMsgTime()) : -1;
}

bool TTCPserver::IsFirst(const QString& Login, const QString& IP) const
{
    std::lock_guard<std::mutex> hold(listLock_);
    for (const auto& t : threads_)
        if (t->Login() == Login)
            return t->IP() == IP;
    return false;
}

int TTCPserver::ClientCount() const
{
    std::lock_guard<std::mutex> hold(listLock_);
    return static_cast<int>(threads_.size());
}

QString TTCPserver::Clients() const
{
    std::lock_guard<std::mutex> hold(listLock_);
    QString out;
    for (const auto& t : threads_)
        out += t->Info() + QStringLiteral("\r\n");
    return out;
}

bool TTCPserver::Active() const
{
    return active_;
}

int TTCPserver::Port() const
{
    return port_;
}

void TTCPserver::ChangeHooks(const std::function<void(Hooks&)>& change)
{
    std::lock_guard<std::mutex> hold(hooksLock_);
    auto changed = std::make_unique<Hooks>(CurrentHooks());
    change(*changed);
    hooks_.store(changed.get(), std::memory_order_release);
    hookSets_.push_back(std::move(changed));
}

void TTCPserver::SetOnLogon(THookClientEvent hook)
{
    ChangeHooks([&](Hooks& h) { h.onLogon = std::move(hook); });
}

void TTCPserver::SetOnMessage(THookMessage hook)
{
    ChangeHooks([&](Hooks& h) { h.onMessage = std::move(hook); });
}

void TTCPserver::SetOnLogoff(THookClientEvent hook)
{
    ChangeHooks([&](Hooks& h) { h.onLogoff = std::move(hook); });
}

void TTCPserver::SetOnLoginCheck(THookLoginCheck hook)
{
    ChangeHooks([&](Hooks& h) { h.onLoginCheck = std::move(hook); });
}

void TTCPserver::SetOnReport(std::function<void(const QString&)> hook)
{
    ChangeHooks([&](Hooks& h) { h.onReport = std::move(hook); });
}

void TTCPserver::SetSilenceLimit(int ms)
{
    silenceLimitMs_ = ms;
}

void TTCPserver::SetMaxFrame(std::int64_t bytes)
{
    maxFrame_ = bytes;
}

void TTCPserver::SetMaxPending(std::int64_t bytes)
{
    maxPending_ = bytes;
}

void TTCPserver::SetFrameTimeLimit(int ms)
{
    frameTimeLimitMs_ = ms;
}

void TTCPserver::Status(TSocketReason reason, const QString& value) const
{
    if (const TSocketStatus hook = CurrentHooks().onStatus)
        hook(reason, value);
}

void TTCPserver::Report(const QString& text) const
{
    if (const auto hook = CurrentHooks().onReport)
        hook(text);
    else
        qWarning().noquote() << "TCP server:" << text;
}

} // namespace rudivi::link
