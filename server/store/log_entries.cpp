#include "server/store/log_entries.h"

#include <algorithm>
#include <mutex>

namespace rudivi::server {

namespace {

// Entries a thread takes from the shared spares at a time.
constexpr size_t kBunch = 64;
// Spare entries kept beyond what is in use: about what a flood has in flight.
constexpr size_t kMaxSpare = 25000;
// A text buffer larger than this is not kept with a spare entry.
constexpr qsizetype kMaxKeptText = 512;

struct TSpares {
    std::mutex lock;
    std::vector<TLogEntry*> entries;
};

// Never destroyed: a thread that ends after the program's statics still
// gives its entries back.
TSpares& Spares()
{
    static TSpares* spares = new TSpares;
    return *spares;
}

struct TThreadSpares {
    std::vector<TLogEntry*> entries;
    ~TThreadSpares() { GiveLogEntries(entries); }
};

thread_local TThreadSpares tSpares;

void Forget(QString& text)
{
    if (text.capacity() > kMaxKeptText)
        text = QString();
    else
        text.resize(0); // keeps the buffer
}

} // namespace

TLogEntry* TakeLogEntry()
{
    std::vector<TLogEntry*>& mine = tSpares.entries;
    if (mine.empty()) {
        TSpares& shared = Spares();
        std::lock_guard lock(shared.lock);
        const size_t n = std::min(kBunch, shared.entries.size());
        mine.insert(mine.end(), shared.entries.end() - static_cast<std::ptrdiff_t>(n), shared.entries.end());
        shared.entries.resize(shared.entries.size() - n);
    }
    if (mine.empty())
        return new TLogEntry;
    TLogEntry* entry = mine.back();
    mine.pop_back();
    return entry;
}

void GiveLogEntries(std::vector<TLogEntry*>& entries)
{
    for (TLogEntry* e : entries) {
        Forget(e->text);
        Forget(e->paramStr);
        e->hasRow = false;
        e->next = nullptr;
    }
    TSpares& shared = Spares();
    std::vector<TLogEntry*> surplus;
    {
        std::lock_guard lock(shared.lock);
        const size_t room = kMaxSpare - std::min(kMaxSpare, shared.entries.size());
        const size_t kept = std::min(room, entries.size());
        shared.entries.insert(shared.entries.end(), entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(kept));
        surplus.assign(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
    }
    for (TLogEntry* e : surplus)
        delete e;
    entries.clear();
}

TLogIntake::~TLogIntake()
{
    std::vector<TLogEntry*> left = TakeAll();
    GiveLogEntries(left);
}

bool TLogIntake::Push(TLogEntry* entry)
{
    // Counted before it can be taken, so the count never goes below zero.
    FCount.fetch_add(1, std::memory_order_relaxed);
    entry->next = FHead.load(std::memory_order_relaxed);
    while (!FHead.compare_exchange_weak(entry->next, entry, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return entry->next == nullptr;
}

std::vector<TLogEntry*> TLogIntake::TakeAll()
{
    TLogEntry* e = FHead.exchange(nullptr, std::memory_order_acquire);
    std::vector<TLogEntry*> taken;
    for (; e; e = e->next)
        taken.push_back(e);
    FCount.fetch_sub(taken.size(), std::memory_order_relaxed);
    std::reverse(taken.begin(), taken.end()); // pushed newest first
    return taken;
}

} // namespace rudivi::server
