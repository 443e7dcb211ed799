/*
 * Tests the POSIX shared memory wrapper. A leading slash is put before the given name.
 * OpenFileMapping creates an owner-only, zero-filled object of the asked size and maps it at
 * m.memory, and CloseFileMapping clears the pointer. Errors return as errno values: an empty name,
 * a name containing a slash and a zero size are each refused.
 */
#include "runtime/os/file_mapping.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/mman.h>
#include <sys/stat.h>

using namespace rudivi::os;

TEST(FileMapping, NameKeptAsGivenZeroFilledOwnerOnly)
{
    EXPECT_EQ(FileMappingObjectName("VotingExchange"), "/VotingExchange");
    // Removes any leftover object so that the size and mode checks see one created by this run.
    shm_unlink("/VotingExchange");
    const mode_t old = umask(0); // the mode does not depend on the umask
    FileMapping m;
    ASSERT_EQ(OpenFileMapping("VotingExchange", 18, m), 0);
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat("/dev/shm/VotingExchange", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 18);
    const auto* bytes = static_cast<const unsigned char*>(m.memory);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(bytes[i], 0);
    EXPECT_EQ(CloseFileMapping(m), 0);
    EXPECT_EQ(m.memory, nullptr);
}

TEST(FileMapping, BadNamesAndSizesAreErrors)
{
    FileMapping m;
    EXPECT_EQ(OpenFileMapping("", 18, m), EINVAL);
    EXPECT_EQ(OpenFileMapping("a/b", 18, m), EINVAL);
    EXPECT_EQ(OpenFileMapping("VotingExchange", 0, m), EINVAL);
    EXPECT_EQ(m.memory, nullptr);
}
