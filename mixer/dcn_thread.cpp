#include "mixer/dcn_thread.h"

#include "runtime/myfuncs.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/socket.h>
#include <unistd.h>

namespace rudivi::mixer {

namespace {
constexpr qsizetype kBlockSize = 64 * 1024;
} // namespace

// What the connection thread and its queued hand-overs share. A hand-over
// that runs after the thread object is gone finds `destroyed` and does
// nothing; a thread told to stop no longer waits for its hand-overs.
struct TDCNThread::THandOver {
    std::mutex lock;
    std::condition_variable changed;
    std::uint64_t issued = 0;
    std::uint64_t done = 0;
    bool stop = false;
    bool destroyed = false;
};

TDCNThread::TDCNThread(const QString& addr, TDCNTimes times)
    : FAddr(addr), FTimes(times), FLastMsgOut(TickCount()), FLastMsgIn(TickCount()),
      FReader([this](const QString& text) { Report(text); }), FHandOver(std::make_shared<THandOver>())
{
}

TDCNThread::~TDCNThread()
{
    {
        std::lock_guard<std::mutex> hold(FHandOver->lock);
        FHandOver->destroyed = true;
    }
    Terminate();
    WaitFor();
    if (FSock >= 0)
        ::close(FSock);
}

void TDCNThread::Start()
{
    if (!FThread.joinable())
        FThread = std::thread([this] { Execute(); });
}

void TDCNThread::Terminate()
{
    FTerminated = true;
    {
        std::lock_guard<std::mutex> hold(FHandOver->lock);
        FHandOver->stop = true;
    }
    FHandOver->changed.notify_all();
    FWake.Signal();
}

void TDCNThread::WaitFor()
{
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

bool TDCNThread::StopAsked() const
{
    return FTerminated || FFailure != 0;
}

void TDCNThread::Fail(int error)
{
    FFailure = error != 0 ? error : EIO;
    {
        std::lock_guard<std::mutex> hold(FHandOver->lock);
        FHandOver->stop = true;
    }
    FHandOver->changed.notify_all();
    FWake.Signal();
}

void TDCNThread::Report(const QString& text) const
{
    if (FOnReport)
        FOnReport(text);
    else
        qWarning().noquote() << text;
}

// ---- the connection loop ----

void TDCNThread::Execute()
{
    int fd = -1;
    if (link::ConnectTcp(FAddr, kDCNPort, FTimes.connect, &FWake, fd) != 0) {
        FFinished = true;
        return;
    }
    link::SetSendTimeout(fd, FTimes.send);
    FSock = fd;
    FLastMsgOut = TickCount();
    FLastMsgIn = TickCount();
    FConnected = true;
    const QString why = RunLoop();
    FConnected = false;
    // The unit sees the end at once; the descriptor itself is closed by the
    // destructor, when no other thread can still be sending on it.
    ::shutdown(FSock, SHUT_RDWR);
    if (!FTerminated && FOnStatus)
        FOnStatus(link::TSocketReason::Error, why);
    FFinished = true;
}

int TDCNThread::KeepAliveDueIn() const
{
    const std::int64_t left = std::int64_t(FTimes.keepAlive) + 1 - TicksSince(FLastMsgOut);
    return static_cast<int>(std::max<std::int64_t>(0, left));
}

int TDCNThread::SilenceDueIn() const
{
    const std::int64_t left = std::int64_t(FTimes.silence) + 1 - TicksSince(FLastMsgIn);
    return static_cast<int>(std::max<std::int64_t>(0, left));
}

QString TDCNThread::RunLoop()
{
    while (!StopAsked()) {
        // The loop sleeps until the unit sends, the owner wakes it, or the
        // keep-alive or the silence rule is due; a send of the main thread
        // only moves the keep-alive later, so it needs no wake-up.
        const link::TWaitResult w =
            link::WaitReadable(FSock, &FWake, std::min(KeepAliveDueIn(), SilenceDueIn()));
        if (w == link::TWaitResult::Woken) {
            FWake.Drain();
            continue;
        }
        QString why;
        if (w == link::TWaitResult::Readable && !Receive(why))
            return why;
        if (StopAsked())
            break;
        // Silence counts only while nothing waits to be read: bytes that
        // came while the main thread was busy with earlier ones are no
        // silence of the unit.
        if (w == link::TWaitResult::TimedOut && SilenceDueIn() == 0)
            return QStringLiteral("no data from the unit for %1 ms").arg(FTimes.silence);
        if (KeepAliveDueIn() == 0 && !KeepAlive())
            return link::ErrorText(FFailure.exchange(0));
    }
    const int failure = FFailure;
    return failure != 0 ? link::ErrorText(failure) : QString();
}

bool TDCNThread::Receive(QString& why)
{
    QByteArray block(kBlockSize, Qt::Uninitialized);
    const ssize_t n = ::recv(FSock, block.data(), static_cast<size_t>(block.size()), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return true;
    if (n < 0) {
        why = link::ErrorText(errno);
        return false;
    }
    if (n == 0) {
        // A readable socket without bytes is a unit that closed the link.
        why = QStringLiteral("the unit closed the connection");
        return false;
    }
    FLastMsgIn = TickCount();
    block.truncate(n);
    ParseBuffer(block);
    if (FReader.Failed()) {
        why = QStringLiteral("the unit's byte stream cannot be framed");
        return false;
    }
    return true;
}

bool TDCNThread::KeepAlive(bool waitForAlive)
{
    if (!SendKeepAlive())
        return false;
    if (FOnAlive)
        RunOnMainThread([this] { FOnAlive(); }, waitForAlive);
    return true;
}

bool TDCNThread::SendKeepAlive()
{
    std::uint64_t ticket = 0;
    int error = 0;
    if (AcquireTurn(ticket))
        error = Send(KeepAlivePacket());
    ReleaseTurn(ticket);
    FLastMsgOut = TickCount();
    if (error != 0)
        FFailure = error;
    return error == 0;
}

void TDCNThread::ParseBuffer(QByteArrayView block)
{
    FReader.Append(block);
    while (!StopAsked()) {
        std::optional<TDCNMessage> m = FReader.Next();
        if (!m)
            break;
        FErr = m->Err;
        FHeader = m->header;
        FParams = std::move(m->params);
        DoMessage();
        FParams.clear();
    }
}

// ---- hand-overs to the main thread ----

void TDCNThread::DoMessage()
{
    if (!FOnMessage)
        return;
    RunOnMainThread([this, type = FHeader.MsgType, fn = FHeader.FnId, err = FErr, params = FParams] {
        FOnMessage(type, fn, err, params);
    });
}

void TDCNThread::RunOnMainThread(std::function<void()> call, bool wait)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    const std::shared_ptr<THandOver> h = FHandOver;
    std::uint64_t id = 0;
    {
        std::lock_guard<std::mutex> hold(h->lock);
        if (h->stop)
            return;
        id = ++h->issued;
    }
    QMetaObject::invokeMethod(
        app,
        [this, h, id, call = std::move(call)] {
            {
                std::lock_guard<std::mutex> hold(h->lock);
                if (h->destroyed)
                    return;
            }
            try {
                call();
            } catch (const std::exception& e) {
                Report(QStringLiteral("central unit handler failed: %1").arg(QString::fromUtf8(e.what())));
            }
            {
                std::lock_guard<std::mutex> hold(h->lock);
                h->done = id;
            }
            h->changed.notify_all();
        },
        Qt::QueuedConnection);
    if (!wait)
        return;
    // The keep-alive rule holds while the main thread is busy: however long
    // it takes over the unit's messages, the keep-alive goes out in its time
    // (its icon change queued behind the message being handled).
    std::unique_lock<std::mutex> hold(h->lock);
    const auto handled = [&] { return h->done >= id || h->stop; };
    while (!handled()) {
        if (const int due = KeepAliveDueIn(); due > 0) {
            h->changed.wait_for(hold, std::chrono::milliseconds(due), handled);
            continue;
        }
        hold.unlock();
        if (!KeepAlive(false))
            Fail(FFailure.exchange(0));
        hold.lock();
    }
}

// ---- sends ----

bool TDCNThread::AcquireTurn(std::uint64_t& ticket)
{
    return FQueue.Acquire(ticket, FTimes.turnWait);
}

void TDCNThread::ReleaseTurn(std::uint64_t ticket)
{
    FQueue.Release(ticket);
}

int TDCNThread::Send(const QByteArray& bytes)
{
    const int fd = FSock;
    if (fd < 0 || !FConnected)
        return ENOTCONN;
    return link::WriteAll(fd, bytes.constData(), bytes.size());
}

void TDCNThread::SendCall(std::uint32_t FnId, const TArrayOfVariant& params)
{
    std::uint64_t ticket = 0;
    int error = 0;
    if (AcquireTurn(ticket))
        error = Send(BuildPacket(FnId, params));
    ReleaseTurn(ticket);
    if (error != 0)
        Fail(error);
    else
        FLastMsgOut = TickCount();
}

} // namespace rudivi::mixer
