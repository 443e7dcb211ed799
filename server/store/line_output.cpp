/*
 * Writes lines to a file descriptor from a thread of its own, so a caller only appends to a queue
 * under a lock. Write and WriteLines queue bytes up to a byte bound and count what does not fit.
 * Run waits for lines, gathers the lines that follow within kGather, and sends them as one buffer
 * through WriteAll, which polls in 100 ms steps. Drain waits on FIdle until the queue is empty and
 * no write is under way. The destructor sets FStop and joins, and from then on a stalled reader is
 * waited for only about a second.
 */
#include "server/store/line_output.h"

#include "runtime/wake_deferral.h"

#include <cerrno>
#include <utility>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace rudivi::server {

namespace {
// WriteAll's poll timeout, and the unit in which its waiting is counted against the patience.
constexpr std::chrono::milliseconds kPollStep{100};
// Patience for a stalled reader once stopping; before the stop, WriteAll waits without limit.
constexpr std::chrono::milliseconds kEndPatience{1000};
// Lines that come within this of the first one after a pause go out with it.
constexpr std::chrono::milliseconds kGather{20};
} // namespace

TLineOutput::TLineOutput(int fd, size_t maxQueuedBytes) : FFd(fd), FMaxQueuedBytes(maxQueuedBytes)
{
    // The thread starts in the body, after every member is initialised, because Run locks FLock at
    // once.
    FThread = std::thread([this] { Run(); });
}

TLineOutput::~TLineOutput()
{
    {
        std::lock_guard lock(FLock);
        FStop = true;
    }
    FWake.notify_all();
    // join returns once Run has sent what was left (or given up after kEndPatience), or after a
    // write failed earlier.
    FThread.join();
}

void TLineOutput::WakeWriter(void* output)
{
    static_cast<TLineOutput*>(output)->FWake.notify_one();
}

void TLineOutput::Write(const QByteArray& line)
{
    WriteLines(line + '\n', 1);
}

// The writer is woken by the first lines after it went idle, once per batch.
void TLineOutput::WriteLines(QByteArray lines, uint64_t count)
{
    bool wake = false;
    {
        std::lock_guard lock(FLock);
        // Example: with the 1 MiB bound and 1,048,000 bytes queued, only 576 bytes are left, so a
        // 600-byte line is dropped and counted, while a 20-byte line after it still fits.
        if (FQueuedBytes + static_cast<size_t>(lines.size()) > FMaxQueuedBytes) {
            FDropped += count;
            FUnreported += count;
            return;
        }
        FQueuedBytes += static_cast<size_t>(lines.size());
        FLines.push_back(std::move(lines));
        // exchange clears the flag, so only the first line after the writer went idle wakes it.
        wake = std::exchange(FIdleWait, false);
    }
    if (wake)
        WakeSoon(&TLineOutput::WakeWriter, this);
}

uint64_t TLineOutput::Dropped() const
{
    std::lock_guard lock(FLock);
    return FDropped;
}

bool TLineOutput::Drain(std::chrono::milliseconds wait)
{
    std::unique_lock lock(FLock);
    // A drainer cuts the writer's kGather pause short, so Drain does not wait it out.
    ++FDrainers;
    FWake.notify_one();
    const bool drained = FIdle.wait_for(lock, wait, [&] { return FLines.empty() && !FWriting; });
    --FDrainers;
    return drained;
}

void TLineOutput::Run()
{
    ::pthread_setname_np(::pthread_self(), "log output");
    std::unique_lock lock(FLock);
    for (;;) {
        FIdleWait = true;
        FWake.wait(lock, [&] { return FStop || !FLines.empty(); });
        FIdleWait = false;
        if (FLines.empty() && FStop)
            return;
        // Lines arriving within 20 ms of the first one join the same write; a drain or the stop
        // ends this wait early.
        FWake.wait_for(lock, kGather, [&] { return FStop || FDrainers > 0; });
        QByteArray bytes;
        if (FUnreported > 0) {
            // The count of dropped lines goes before the queued lines, so it appears where the gap
            // was.
            bytes = QByteArray::number(static_cast<qulonglong>(FUnreported)) + " строк журнала не выведено\n";
            FUnreported = 0;
        }
        // Everything queued goes out in one write.
        while (!FLines.empty()) {
            bytes += FLines.front();
            FQueuedBytes -= static_cast<size_t>(FLines.front().size());
            FLines.pop_front();
        }
        FWriting = true;
        // The stop is sampled under the lock; WriteAll also rechecks FStop while it waits, so a
        // stop during a long stall still shortens it.
        const bool stopping = FStop;
        lock.unlock();
        const bool written = WriteAll(bytes, stopping ? kEndPatience : std::chrono::milliseconds::max());
        lock.lock();
        FWriting = false;
        FIdle.notify_all();
        // After a failed write the thread ends, and later lines stay queued until the byte bound
        // drops new ones.
        if (!written)
            return;
    }
}

bool TLineOutput::WriteAll(const QByteArray& bytes, std::chrono::milliseconds patience)
{
    qsizetype done = 0;
    auto waited = std::chrono::milliseconds::zero();
    while (done < bytes.size()) {
        pollfd p{FFd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(kPollStep.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            waited += kPollStep;
            // A reader that takes nothing: the end does not wait for it for long.
            {
                std::lock_guard lock(FLock);
                if (FStop && patience == std::chrono::milliseconds::max())
                    patience = kEndPatience;
            }
            if (waited >= patience)
                return false;
            continue;
        }
        if (p.revents & (POLLERR | POLLNVAL))
            return false;
        // poll promises room for at least one atomic pipe write, so this
        // write returns at once; a longer rest is written in pieces.
        const size_t chunk = std::min<size_t>(static_cast<size_t>(bytes.size() - done), PIPE_BUF);
        const ssize_t n = ::write(FFd, bytes.constData() + done, chunk);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        // A partial write leaves the rest for the next pass; waited is reset because the reader
        // took bytes.
        done += n;
        waited = std::chrono::milliseconds::zero();
    }
    return true;
}

} // namespace rudivi::server
