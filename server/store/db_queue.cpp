#include "server/store/db_queue.h"

#include <algorithm>

namespace rudivi::server {

namespace {
// Tickets run through 0 .. 2,147,483,646 and start again.
constexpr uint32_t kTicketLimit = 2147483647u;
} // namespace

TDbQueue::TDbQueue(int polls, std::chrono::milliseconds step) : FPolls(polls), FStep(step) {}

uint32_t TDbQueue::Append(std::unique_lock<std::mutex>&)
{
    // A counter keeps the tickets of waiting callers distinct; a value still in
    // the list (after a wrap-around) is skipped.
    uint32_t ticket;
    do {
        ticket = FNextTicket;
        FNextTicket = (FNextTicket + 1) % kTicketLimit;
    } while (std::find(FList.begin(), FList.end(), ticket) != FList.end());
    FList.push_back(ticket);
    return ticket;
}

bool TDbQueue::WaitFirst(std::unique_lock<std::mutex>& lock, uint32_t ticket)
{
    const auto deadline = std::chrono::steady_clock::now() + FStep * FPolls;
    const bool first = FChanged.wait_until(lock, deadline, [&] { return FList.front() == ticket; });
    if (first) {
        FOwner = std::this_thread::get_id();
        FNested = 0;
    }
    return first;
}

bool TDbQueue::TryNested(uint32_t& ticket)
{
    if (FList.empty() || FOwner != std::this_thread::get_id())
        return false;
    ticket = FList.front();
    ++FNested;
    return true;
}

bool TDbQueue::DbQueueEnter(uint32_t& ticket)
{
    std::unique_lock lock(FLock);
    if (TryNested(ticket))
        return true;
    ticket = Append(lock);
    if (WaitFirst(lock, ticket))
        return true;
    // Giving up: the ticket leaves the list, so that nobody waits behind it.
    FList.erase(std::find(FList.begin(), FList.end(), ticket));
    lock.unlock();
    FChanged.notify_all();
    return false;
}

void TDbQueue::DbQueueEnterPatiently(uint32_t& ticket, const std::function<void()>& stillWaiting)
{
    std::unique_lock lock(FLock);
    if (TryNested(ticket))
        return;
    ticket = Append(lock);
    while (!WaitFirst(lock, ticket)) {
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
    return FList.empty() || FList.front() != ticket;
}

void TDbQueue::DbQueueLeave(uint32_t ticket)
{
    {
        std::lock_guard lock(FLock);
        const bool holder = !FList.empty() && FList.front() == ticket && FOwner == std::this_thread::get_id();
        if (holder && FNested > 0) {
            --FNested;
            return;
        }
        const auto it = std::find(FList.begin(), FList.end(), ticket);
        if (it == FList.end())
            return;
        if (it == FList.begin())
            FOwner = std::thread::id();
        FList.erase(it);
    }
    FChanged.notify_all();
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
