#pragma once
// A number that no other test running at the same time has. Each test runs in
// a process namespace of its own (testing/netns/isolated.sh), where process ids
// repeat from test to test; isolated.sh hands the test its id in the namespace
// around it.

#include <unistd.h>

#include <cstdlib>

namespace rudivi::testing {

inline long TestInstanceId()
{
    if (const char* id = std::getenv("RUDIVI_TEST_ID"); id && *id)
        return std::strtol(id, nullptr, 10);
    return static_cast<long>(::getpid());
}

} // namespace rudivi::testing
