#include "link/shared_memory.h"
#include "runtime/platform_errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using rudivi::link::ESharedMemoryError;
using rudivi::link::TSharedMemory;

namespace {

// Runs `body` in a child process and returns its exit status.
template <typename Body>
int InChild(Body body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        int status = 1;
        try {
            status = body();
        } catch (...) {
        }
        _exit(status);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(SharedMemory, TwoProcessesSeeTheSameBytesAndTheFirstFindsZeros)
{
    shm_unlink("/VotingPanels"); // a fresh block, whatever ran before here
    // The child creates the block, checks it is zero-filled and writes into it.
    const int child = InChild([] {
        TSharedMemory block("VotingPanels", 10264);
        const auto* bytes = static_cast<const unsigned char*>(block.Memory());
        for (int i = 0; i < block.Size(); ++i)
            if (bytes[i] != 0)
                return 2;
        std::memcpy(static_cast<char*>(block.Memory()) + 100, "written by the child", 20);
        return 0;
    });
    ASSERT_EQ(child, 0);

    // The object is /VotingPanels, readable by its owner only.
    struct stat st {};
    ASSERT_EQ(stat("/dev/shm/VotingPanels", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 10264);

    TSharedMemory block("VotingPanels", 10264);
    EXPECT_EQ(block.Size(), 10264);
    EXPECT_EQ(std::memcmp(static_cast<char*>(block.Memory()) + 100, "written by the child", 20), 0);

    // And a write here is seen by another process while both have it open.
    std::memcpy(static_cast<char*>(block.Memory()) + 200, "parent", 6);
    const int reader = InChild([] {
        TSharedMemory again("VotingPanels", 10264);
        return std::memcmp(static_cast<char*>(again.Memory()) + 200, "parent", 6) == 0 ? 0 : 3;
    });
    EXPECT_EQ(reader, 0);
}

TEST(SharedMemory, ABlockOpenedLargerGrowsWithZeros)
{
    {
        TSharedMemory small("VotingExchange", 18);
        std::memset(small.Memory(), 0x55, 18);
    }
    TSharedMemory large("VotingExchange", 4096);
    const auto* bytes = static_cast<const unsigned char*>(large.Memory());
    EXPECT_EQ(bytes[17], 0x55);
    for (int i = 18; i < 4096; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
}

TEST(SharedMemory, FailureRaisesTheSystemsText)
{
    for (const char* name : {"", "bad/name"}) {
        try {
            TSharedMemory block(name, 16);
            FAIL() << name;
        } catch (const ESharedMemoryError& e) {
            EXPECT_EQ(e.ErrorCode(), EINVAL);
            // The system's reason, in Russian.
            EXPECT_EQ(QString::fromUtf8(e.what()), rudivi::SystemErrorText(EINVAL));
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("недопустимый аргумент"));
        }
    }
    EXPECT_THROW(TSharedMemory("VotingPanels", 0), ESharedMemoryError);
}

TEST(SharedMemory, CloseUnmapsOnce)
{
    TSharedMemory block("Scratch", 64);
    EXPECT_NE(block.Memory(), nullptr);
    block.Close();
    EXPECT_EQ(block.Memory(), nullptr);
    EXPECT_NO_THROW(block.Close());
}
