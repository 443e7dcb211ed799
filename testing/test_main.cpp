// The main of every test binary. Tests bind sockets, broadcast discovery
// datagrams and start the system's programs, so they run only inside a private
// network namespace (testing/netns/isolated.sh, which scripts/test.sh uses).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// isolated.sh names the namespace it made in RUDIVI_NETNS; the test runs only
// when it is still in that very namespace.
bool InPrivateNetworkNamespace()
{
    const char* made = std::getenv("RUDIVI_NETNS");
    char link[64] = {};
    const ssize_t n = readlink("/proc/self/ns/net", link, sizeof link - 1);
    return made && n > 0 && std::string(link, static_cast<size_t>(n)) == made;
}

bool OnlyListing(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (!OnlyListing(argc, argv) && !InPrivateNetworkNamespace()) {
        std::fprintf(stderr,
                     "These tests must run inside a private network namespace.\n"
                     "Use scripts/test.sh, or testing/netns/isolated.sh <command>.\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
