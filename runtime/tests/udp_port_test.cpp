// The ports the programs' own UDP sockets take: never one of the system's
// fixed ports (discovery, the message link, the consoles), whatever the
// computer's ephemeral range holds.
#include "runtime/os/udp_port.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace rudivi {
namespace {

using os::TPortRanges;

// IsSystemPort is true exactly inside the two inclusive ranges that SystemPortsText prints. The
// cases probe each edge and the ports just outside it.
TEST(SystemPorts, AreDiscoveryTheLinkAndTheConsoles)
{
    struct Case {
        int port;
        bool fixed;
    };
    for (const Case c : {Case {32998, false}, Case {32999, true}, Case {33000, true}, Case {33001, false},
                         Case {33099, false}, Case {33100, true}, Case {33195, true}, Case {33243, true},
                         Case {33244, false}, Case {30303, false}})
        EXPECT_EQ(IsSystemPort(c.port), c.fixed) << c.port;
    EXPECT_EQ(SystemPortsText(), QStringLiteral("32999-33000,33100-33243"));
}

TEST(PortList, ReadsWhatTheKernelWrites)
{
    struct Case {
        const char* text;
        TPortRanges ranges;
    };
    // ParsePortList reads comma-separated single ports and low-high ranges. A token that is not a
    // number, lies above 65535, runs backwards or has two hyphens is skipped, and the valid tokens
    // are kept.
    const Case cases[] = {
        {"", {}},
        {"48270-48279", {{48270, 48279}}},
        {"32999-33000,33100-33243", {{32999, 33000}, {33100, 33243}}},
        {"8080,9000-9002", {{8080, 8080}, {9000, 9002}}},
        {"x,70000,5-3,1-2-3,443", {{443, 443}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::ParsePortList(QString::fromLatin1(c.text)), c.ranges) << c.text;
}

TEST(UdpPortCandidates, LeaveOutTheFixedAndTheReservedPorts)
{
    // The ephemeral range is given first and the reserved ranges second. The result keeps every
    // port of the range that is neither fixed nor reserved, including both ends here, since they
    // are free.
    const std::vector<int> ports = os::UdpPortCandidates({32768, 60999}, {{48270, 48279}});
    EXPECT_EQ(ports.front(), 32768);
    EXPECT_EQ(ports.back(), 60999);
    EXPECT_TRUE(std::none_of(ports.begin(), ports.end(), [](int p) { return IsSystemPort(p); }));
    EXPECT_TRUE(std::none_of(ports.begin(), ports.end(), [](int p) { return p >= 48270 && p <= 48279; }));
    // 32768..60999 less 2 + 144 fixed and 10 reserved ports.
    EXPECT_EQ(ports.size(), std::size_t(60999 - 32768 + 1 - 146 - 10));
}

TEST(UdpPortCandidates, ARangeOfFixedPortsOnlyGivesTheDynamicRange)
{
    // When nothing in the given range is usable, the candidates fall back to 49152-65535 instead
    // of coming back empty.
    for (const std::pair<int, int>& range : {std::pair {33190, 33199}, std::pair {32999, 33000}}) {
        const std::vector<int> ports = os::UdpPortCandidates(range, {});
        ASSERT_FALSE(ports.empty());
        EXPECT_EQ(ports.front(), 49152);
        EXPECT_EQ(ports.back(), 65535);
    }
    // Partly fixed: what is left of it.
    EXPECT_EQ(os::UdpPortCandidates({33240, 33246}, {{33245, 33245}}), (std::vector<int> {33244, 33246}));
}

TEST(OpenUdpSocket, BindsAPortThatIsNoneOfTheFixedOnes)
{
    // Each open may land on a different port, so the check is repeated to cover more than one
    // pick.
    for (int i = 0; i < 50; ++i) {
        const int fd = os::OpenUdpSocket({htonl(INADDR_LOOPBACK), true});
        ASSERT_GE(fd, 0);
        const std::optional<int> port = os::LocalPort(fd);
        ASSERT_TRUE(port.has_value());
        EXPECT_FALSE(IsSystemPort(*port)) << *port;
        ::close(fd);
    }
}

TEST(OpenUdpSocket, AnAddressThatIsNotLocalIsRefusedWithItsReason)
{
    QString error;
    // The address is expected to belong to no local interface, so the open fails with -1 and fills
    // the error text.
    EXPECT_EQ(os::OpenUdpSocket({htonl(0xC0000201) /* 192.0.2.1 */, false}, &error), -1);
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace rudivi
