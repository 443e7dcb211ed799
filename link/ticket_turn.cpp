/*
 * Implements the ticket queue with one mutex that guards a deque of tickets and a rising counter,
 * plus a condition variable that waiters block on. Release and a timed-out Acquire both notify
 * after erasing, so whichever waiter is now at the front rechecks and proceeds.
 */
#include "link/ticket_turn.h"

#include <algorithm>
#include <chrono>

namespace rudivi::link {

bool TTicketTurn::Acquire(std::uint64_t& ticket, int waitMs)
{
    std::unique_lock<std::mutex> hold(lock_);
    ticket = ++next_;
    queue_.push_back(ticket);
    const std::uint64_t mine = ticket;
    // A negative waitMs is clamped to 0, which still succeeds when this ticket is already first.
    const bool first = moved_.wait_for(hold, std::chrono::milliseconds(std::max(waitMs, 0)),
                                       [&] { return queue_.front() == mine; });
    if (!first) {
        std::erase(queue_, mine);
        hold.unlock();
        moved_.notify_all();
    }
    return first;
}

void TTicketTurn::Release(std::uint64_t ticket)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::erase(queue_, ticket);
    }
    moved_.notify_all();
}

int TTicketTurn::Length() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(queue_.size());
}

} // namespace rudivi::link
