/*
 * Checks TTicketTurn from several threads. The tests check that tickets are unique and granted in
 * the order drawn, that a caller whose wait runs out leaves no ticket behind, and that TTurnHold
 * scopes never overlap. They coordinate by polling Length(), so they rely on Acquire appending its
 * ticket to the queue before it starts waiting.
 */
#include "link/ticket_turn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace rudivi::link;
using namespace std::chrono_literals;

TEST(TicketTurn, TicketsAreDistinctAndServedInTheOrderDrawn)
{
    TTicketTurn turn;
    std::uint64_t first = 0;
    // A wait of 0 succeeds here only because the queue is empty, so the ticket is first at once;
    // this thread keeps the turn until the release below.
    ASSERT_TRUE(turn.Acquire(first, 0));
    // Later callers queue behind the holder, each with a ticket of its own.
    std::vector<int> served;
    std::mutex servedLock;
    std::vector<std::thread> waiters;
    std::set<std::uint64_t> tickets{first};
    std::mutex ticketLock;
    // Length counts the holder too, so once waiter i has queued there are i + 2 tickets: for i = 0
    // that is the holder plus waiter 0.
    for (int i = 0; i < 5; ++i) {
        waiters.emplace_back([&, i] {
            std::uint64_t t = 0;
            ASSERT_TRUE(turn.Acquire(t, 10000));
            {
                std::lock_guard<std::mutex> hold(ticketLock);
                EXPECT_TRUE(tickets.insert(t).second) << "a ticket was given twice";
            }
            {
                std::lock_guard<std::mutex> hold(servedLock);
                served.push_back(i);
            }
            turn.Release(t);
        });
        // The next waiter draws only after this one has queued.
        while (turn.Length() < i + 2)
            std::this_thread::sleep_for(1ms);
    }
    turn.Release(first);
    for (std::thread& t : waiters)
        t.join();
    // The served order matches the creation order only because each waiter queued before the next
    // one started.
    EXPECT_EQ(served, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(turn.Length(), 0);
}

TEST(TicketTurn, AWaiterThatGivesUpTakesItsTicketBack)
{
    TTicketTurn turn;
    std::uint64_t holder = 0;
    ASSERT_TRUE(turn.Acquire(holder, 0));
    std::uint64_t late = 0;
    // The holder still has the turn, so this call waits 20 ms, gives up and removes its own
    // ticket, which leaves Length at 1.
    EXPECT_FALSE(turn.Acquire(late, 20));
    EXPECT_EQ(turn.Length(), 1);
    turn.Release(late); // harmless: it is gone already
    turn.Release(holder);
    std::uint64_t next = 0;
    // Tickets come from a counter that only rises, so this new ticket differs from both earlier
    // ones even though both have left the queue.
    EXPECT_TRUE(turn.Acquire(next, 0));
    EXPECT_NE(next, holder);
    EXPECT_NE(next, late);
}

TEST(TicketTurn, HoldsExcludeEachOther)
{
    TTicketTurn turn;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 200; ++k) {
                TTurnHold hold(turn, 10000);
                ASSERT_TRUE(hold);
                // Incrementing on entry and decrementing on exit means any value above 1 shows
                // that two holds were active at once.
                if (++inside > 1)
                    overlap = true;
                --inside;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(overlap);
}
