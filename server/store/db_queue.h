#pragma once
// The first-come ticket queue through which every thread of the Server takes
// its turn on the one database connection. A caller works on the connection
// only while its ticket is the first of the list.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace rudivi::server {

class TDbQueue {
public:
    // A caller gives up after `polls` waits of `step` each (200 x 10 ms).
    explicit TDbQueue(int polls = 200, std::chrono::milliseconds step = std::chrono::milliseconds(10));

    // Appends a fresh ticket and waits for its turn. True when the ticket
    // became first; false when the caller gave up, in which case its ticket
    // has been taken out of the list again. A thread that already holds the
    // turn gets it again at once (a nested turn; leave it as often).
    bool DbQueueEnter(uint32_t& ticket);

    // Like DbQueueEnter, but never gives up: after every full wait that did
    // not bring the turn, `stillWaiting` is called (the ticket keeps its place).
    void DbQueueEnterPatiently(uint32_t& ticket, const std::function<void()>& stillWaiting);

    // True while the first ticket of the list differs from `ticket`.
    bool DbQueueNotFirst(uint32_t ticket) const;

    // Removes the first entry equal to `ticket` (nothing when there is none).
    void DbQueueLeave(uint32_t ticket);

    // True when the calling thread holds the turn.
    bool HeldByThisThread() const;

    // Number of tickets in the list (holder included).
    size_t Waiting() const;

private:
    // A waiting caller with the condition it waits on: the turn is handed to
    // the new first caller alone, so a release wakes one thread, not all.
    struct TWaiter {
        uint32_t ticket;
        std::shared_ptr<std::condition_variable> wake;
    };

    TWaiter Append(std::unique_lock<std::mutex>& lock);
    bool WaitFirst(std::unique_lock<std::mutex>& lock, const TWaiter& waiter);
    bool TryNested(uint32_t& ticket);
    void Remove(std::deque<TWaiter>::iterator it);
    bool IsFirst(uint32_t ticket) const { return !FList.empty() && FList.front().ticket == ticket; }

    const int FPolls;
    const std::chrono::milliseconds FStep;
    mutable std::mutex FLock;
    std::deque<TWaiter> FList;
    uint32_t FNextTicket = 0;
    std::thread::id FOwner;
    int FNested = 0;
};

// Holds a turn for the lifetime of the object; gives it back in every path.
class TDbTurn {
public:
    enum class TWait { GiveUp, Patiently };
    TDbTurn(TDbQueue& queue, TWait wait = TWait::GiveUp, std::function<void()> stillWaiting = {});
    ~TDbTurn();
    TDbTurn(const TDbTurn&) = delete;
    TDbTurn& operator=(const TDbTurn&) = delete;

    bool Held() const { return FHeld; }

private:
    TDbQueue& FQueue;
    uint32_t FTicket = 0;
    bool FHeld = false;
};

} // namespace rudivi::server
