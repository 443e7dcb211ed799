// The first-come turn that serialises the exchanges of one connection: each
// caller draws a distinct ticket, the tickets wait in the order they were
// drawn, and only the holder of the first ticket may use the connection.
// A caller that waits too long takes its own ticket back and does without.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace rudivi::link {

class TTicketTurn {
public:
    // Draws a fresh ticket, appends it and waits at most `waitMs` until it is
    // first. True when it came first; false when the wait ran out, in which
    // case the ticket is already gone again.
    bool Acquire(std::uint64_t& ticket, int waitMs);
    // Takes a ticket back (nothing when it is no longer there).
    void Release(std::uint64_t ticket);
    // Tickets now waiting or holding the turn.
    int Length() const;

private:
    mutable std::mutex lock_;
    std::condition_variable moved_;
    std::deque<std::uint64_t> queue_;
    std::uint64_t next_ = 0;
};

// Holds a turn for the lifetime of a scope when it was granted.
class TTurnHold {
public:
    TTurnHold(TTicketTurn& turn, int waitMs) : turn_(turn) { got_ = turn_.Acquire(ticket_, waitMs); }
    ~TTurnHold()
    {
        if (got_)
            turn_.Release(ticket_);
    }
    TTurnHold(const TTurnHold&) = delete;
    TTurnHold& operator=(const TTurnHold&) = delete;
    explicit operator bool() const { return got_; }

private:
    TTicketTurn& turn_;
    std::uint64_t ticket_ = 0;
    bool got_ = false;
};

} // namespace rudivi::link
