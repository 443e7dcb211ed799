/*
 * Gives one thread at a time the database turn. Each caller appends a waiter with a distinct
 * ticket and its own condition variable, then waits until its ticket is at the front. The winner's
 * thread is stored in FOwner, so a re-entry from that thread counts a nesting level in FNested
 * rather than queueing behind itself. Leaving either undoes a nesting level or removes the ticket,
 * and removing the front wakes only the new front. DbQueueEnter gives up after FPolls times FStep,
 * DbQueueEnterPatiently waits on, and TDbTurn pairs an enter with a leave by scope.
 */
#include "server/store/db_queue.h"

#include <algorithm>

namespace rudivi::server {

namespace {
// Tickets run through 0 .. 2,147,483,646 and start again.
constexpr uint32_t kTicketLimit = 2147483647u;
} // namespace

TDbQueue::TDbQueue(int polls, std::chrono::milliseconds step) : FPolls(polls), FStep(step) {}

// The lock parameter only shows that the caller holds FLock. The counter wraps, so 2147483646 is
// followed by 0. The waiter is returned as a copy whose shared condition variable stays valid
// while the deque changes.
TDbQueue::TWaiter TDbQueue::Append(std::unique_lock<std::mutex>&)
{
    // A counter keeps the tickets of waiting callers distinct; a value still in
    // the list (after a wrap-around) is skipped.
    uint32_t ticket;
    const auto taken = [&](uint32_t t) {
        return std::any_of(FList.begin(), FList.end(), [t](const TWaiter& w) { return w.ticket == t; });
    };
    do {
        ticket = FNextTicket;
        FNextTicket = (FNextTicket + 1) % kTicketLimit;
    } while (taken(ticket));
    FList.push_back(TWaiter{ticket, std::make_shared<std::condition_variable>()});
    return FList.back();
}

bool TDbQueue::WaitFirst(std::unique_lock<std::mutex>& lock, const TWaiter& waiter)
{
    // With 20 polls of 100 ms, for example, the deadline is 2 s away. The predicate is checked
    // before waiting, so a waiter already at the front returns at once.
    const auto deadline = std::chrono::steady_clock::now() + FStep * FPolls;
    const bool first = waiter.wake->wait_until(lock, deadline, [&] { return IsFirst(waiter.ticket); });
    if (first) {
        FOwner = std::this_thread::get_id();
        FNested = 0;
    }
    return first;
}

// Only the thread that won the front re-enters this way. It reuses the front's ticket, so its
// later leave finds that ticket.
bool TDbQueue::TryNested(uint32_t& ticket)
{
    if (FList.empty() || FOwner != std::this_thread::get_id())
        return false;
    ticket = FList.front().ticket;
    ++FNested;
    return true;
}

// Takes a waiter out; when that gives the list a new first caller, that
// caller alone is woken.
void TDbQueue::Remove(std::deque<TWaiter>::iterator it)
{
    // FOwner is cleared, so TryNested of the leaving thread cannot match a new front before that
    // front's WaitFirst sets its own thread.
    const bool wasFirst = it == FList.begin();
    if (wasFirst)
        FOwner = std::thread::id();
    FList.erase(it);
    if (wasFirst && !FList.empty())
        FList.front().wake->notify_one();
}

bool TDbQueue::DbQueueEnter(uint32_t& ticket)
{
    std::unique_lock lock(FLock);
    if (TryNested(ticket))
        return true;
    const TWaiter waiter = Append(lock);
    ticket = waiter.ticket;
    if (WaitFirst(lock, waiter))
        return true;
    // Giving up: the ticket leaves the list, so that nobody waits behind it.
    Remove(std::find_if(FList.begin(), FList.end(), [&](const TWaiter& w) { return w.ticket == ticket; }));
    return false;
}

void TDbQueue::DbQueueEnterPatiently(uint32_t& ticket, const std::function<void()>& stillWaiting)
{
    std::unique_lock lock(FLock);
    if (TryNested(ticket))
        return;
    const TWaiter waiter = Append(lock);
    ticket = waiter.ticket;
    // The ticket keeps its place across rounds. stillWaiting runs with the lock released, so it
    // may itself use the queue.
    while (!WaitFirst(lock, waiter)) {
        if (stillWaiting) {
            lock.unlock();
            stillWaiting();
            lock.lock();
        }
    }
}

bool TDbQueue::DbQueueNotFirst(uint32_t ticket) const
{
    std::lock_guard lock(FLock);
    // Also true for a ticket no longer in the list.
    return !IsFirst(ticket);
}

void TDbQueue::DbQueueLeave(uint32_t ticket)
{
    std::lock_guard lock(FLock);
    const bool holder = IsFirst(ticket) && FOwner == std::this_thread::get_id();
    // Enter, nested enter (FNested 1), leave (FNested 0), leave (ticket removed). A ticket not in
    // the list is ignored.
    if (holder && FNested > 0) {
        --FNested;
        return;
    }
    const auto it = std::find_if(FList.begin(), FList.end(), [&](const TWaiter& w) { return w.ticket == ticket; });
    if (it != FList.end())
        Remove(it);
}

bool TDbQueue::HeldByThisThread() const
{
    std::lock_guard lock(FLock);
    return !FList.empty() && FOwner == std::this_thread::get_id();
}

size_t TDbQueue::Waiting() const
{
    std::lock_guard lock(FLock);
    return FList.size();
}

TDbTurn::TDbTurn(TDbQueue& queue, TWait wait, std::function<void()> stillWaiting) : FQueue(queue)
{
    // A patient wait always ends holding the turn. A GiveUp wait may not, and then the destructor
    // leaves nothing.
    if (wait == TWait::Patiently) {
        FQueue.DbQueueEnterPatiently(FTicket, stillWaiting);
        FHeld = true;
    } else {
        FHeld = FQueue.DbQueueEnter(FTicket);
    }
}

TDbTurn::~TDbTurn()
{
    if (FHeld)
        FQueue.DbQueueLeave(FTicket);
}

} // namespace rudivi::server
