/*
 * Checks that the run-time program version equals the major, minor and patch numbers the build
 * defines.
 */
#include "runtime/os/version.h"

#include <gtest/gtest.h>

#include "build_version.h"

TEST(Version, ComesFromTheBuild)
{
    const auto v = rudivi::os::ProgramVersion();
    EXPECT_EQ(v.major, RUDIVI_VERSION_MAJOR);
    EXPECT_EQ(v.minor, RUDIVI_VERSION_MINOR);
    EXPECT_EQ(v.release, RUDIVI_VERSION_PATCH);
}
