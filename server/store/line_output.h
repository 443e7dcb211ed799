#pragma once
// Lines written to a file descriptor (the Server's standard output) by a
// thread of their own, woken once per batch of lines, so that a reader that
// stalls (a pipe nobody reads) never stalls the writer's callers: while the
// queue is full, new lines are dropped and counted, and the count is written
// once the reader takes lines again.
#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace rudivi::server {

class TLineOutput {
public:
    static constexpr size_t kMaxQueuedBytes = 1 << 20;

    explicit TLineOutput(int fd, size_t maxQueuedBytes = kMaxQueuedBytes);
    // Writes what is queued while the reader takes it (at most about a
    // second of waiting), then ends the thread.
    ~TLineOutput();
    TLineOutput(const TLineOutput&) = delete;
    TLineOutput& operator=(const TLineOutput&) = delete;

    // Queues one line (its line end is added); never waits for the reader.
    void Write(const QByteArray& line);
    // Queues `count` lines, each ended by its line end already; dropped
    // whole when they do not fit.
    void WriteLines(QByteArray lines, uint64_t count);
    // Lines dropped so far because the reader stalled.
    uint64_t Dropped() const;
    // Waits until every queued line is written; false after `wait`.
    bool Drain(std::chrono::milliseconds wait);

private:
    void Run();
    static void WakeWriter(void* output);
    // Writes all of `bytes`; false when the reader took nothing for `patience`.
    bool WriteAll(const QByteArray& bytes, std::chrono::milliseconds patience);

    const int FFd;
    const size_t FMaxQueuedBytes;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::deque<QByteArray> FLines;
    size_t FQueuedBytes = 0;
    uint64_t FDropped = 0;
    uint64_t FUnreported = 0;
    bool FWriting = false;
    bool FIdleWait = false; // waiting for a first line: the next line wakes it
    int FDrainers = 0;
    bool FStop = false;
    std::thread FThread;
};

} // namespace rudivi::server
