// The real Relayon program: its heartbeat as the Server's supervision sees it.
#include "link/panels.h"
#include "link/shared_memory.h"
#include "runtime/os/caption_lock.h"
#include "testing/consolesim/service_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

using namespace rudivi;
using namespace rudivi::link;
using rudivi::testing::TServiceProcess;

namespace {

// The factor 86400 turns a difference in day fractions into seconds; for example, 0.00005 days is
// 4.32 s.
double AgeSeconds(double heartbeat) { return (NowValue() - heartbeat) * 86400.0; }

} // namespace

TEST(RelayonProgram, KeepsItsHeartbeatFreshAndClosesOnSigterm)
{
    // Removes any leftover block, so the test's own block is the one the program opens.
    shm_unlink("/VotingExchange");
    TSharedMemory block(ExchangeBlockName, ExchangeBlockSize);
    // All bytes start as 0xFF, so any byte the program writes shows up as changed.
    std::memset(block.Memory(), 0xFF, ExchangeBlockSize);
    TExchangeHeader& exchange = ExchangeView(block.Memory());
    const double stale = LoadShared(exchange.Heartbeat);

    TServiceProcess relayon(QStringLiteral(RUDIVI_RELAYON_PROGRAM));
    const auto waitChange = [&](double from) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        // The heartbeat is compared with memcmp because all-0xFF bytes form a NaN, which never
        // compares equal to itself.
        while (std::memcmp(&exchange.Heartbeat, &from, sizeof from) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return LoadShared(exchange.Heartbeat);
    };
    const double first = waitChange(stale);
    EXPECT_LT(std::fabs(AgeSeconds(first)), 5.0);
    const auto* bytes = static_cast<const unsigned char*>(block.Memory());
    // StartHeartbeat zeroes byte 8 and leaves every byte after it alone.
    EXPECT_EQ(bytes[8], 0);
    for (int i = 9; i < ExchangeBlockSize; ++i)
        EXPECT_EQ(bytes[i], 0xFF) << i; // nobody writes the rest

    // The timer beats again about 10 s later.
    const double second = waitChange(first);
    EXPECT_GT(second, first);
    EXPECT_LT(std::fabs(AgeSeconds(second)), 5.0);

    // The caption is held by the child that was started, and it is gone once the child has ended
    // with code 0.
    EXPECT_EQ(os::FindProgramByCaption(QStringLiteral("Relayon")).Id(), relayon.Process().Id());
    EXPECT_EQ(relayon.Close(), 0);
    EXPECT_FALSE(os::FindProgramByCaption(QStringLiteral("Relayon")).IsValid());
}

TEST(RelayonProgram, ASecondCopyEndsAtOnce)
{
    TServiceProcess first(QStringLiteral(RUDIVI_RELAYON_PROGRAM));
    // Wait until the first one holds its caption.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!os::FindProgramByCaption(QStringLiteral("Relayon")).IsValid() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TServiceProcess second(QStringLiteral(RUDIVI_RELAYON_PROGRAM));
    // The second copy must end with code 0 within 20 s while the first keeps running.
    ASSERT_TRUE(second.Process().WaitForEnd(20000));
    EXPECT_EQ(second.Process().ExitCode(), 0);
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(first.Close(), 0);
}

TEST(RelayonProgram, ABlockThatCannotBeOpenedEndsTheProgram)
{
    shm_unlink("/VotingExchange");
    // A directory at the block's path makes the open fail, so the program must end with code 1.
    ASSERT_EQ(mkdir("/dev/shm/VotingExchange", 0700), 0);
    TServiceProcess relayon(QStringLiteral(RUDIVI_RELAYON_PROGRAM));
    ASSERT_TRUE(relayon.Process().WaitForEnd(20000));
    EXPECT_EQ(relayon.Process().ExitCode(), 1);
    rmdir("/dev/shm/VotingExchange");
}
