#pragma once
// Log calls on their way from the logging threads to the thread that hands
// them on. An entry is taken from a pool and given back once handed on, and
// its texts keep their buffers: a log call in a verb's thread allocates
// nothing in steady state, and no thread frees what another allocated (which
// glibc's allocator pays for with a lock on the allocating thread's heap,
// held against that thread's own allocations).
#include <QColor>
#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

namespace rudivi::server {

struct TLogEntry {
    QString stamp; // "dd.mm.yyyy hh:nn:ss,", shared by the calls of one second
    QString text;  // the message, written into the entry's own buffer
    QColor color;
    bool hasRow = false; // a row of vote.system_log goes with the line
    std::int64_t wallMs = 0;
    std::uint16_t level = 0;
    QString paramStr; // the entry's own copy
    std::int32_t paramInt = 0;
    TLogEntry* next = nullptr;
};

// An entry from the calling thread's spare entries (refilled from the shared
// ones in bunches, made new when there are none), its texts empty.
TLogEntry* TakeLogEntry();
// Entries handed on, back to the shared spares in one go; beyond a bound,
// and with a text grown large, they are freed.
void GiveLogEntries(std::vector<TLogEntry*>& entries);

// The log calls not yet handed on: any thread pushes without a lock (a verb's
// log line must not queue its connection thread behind the others), one
// taker at a time takes them all, oldest first.
class TLogIntake {
public:
    TLogIntake() = default;
    ~TLogIntake();
    TLogIntake(const TLogIntake&) = delete;
    TLogIntake& operator=(const TLogIntake&) = delete;

    // True when the intake was empty: the taker has to be woken.
    bool Push(TLogEntry* entry);
    std::vector<TLogEntry*> TakeAll();
    size_t Count() const { return FCount.load(std::memory_order_relaxed); }

private:
    std::atomic<TLogEntry*> FHead{nullptr}; // the newest first
    std::atomic<size_t> FCount{0};
};

} // namespace rudivi::server
