#include "runtime/netutils.h"

#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

using namespace rudivi;

namespace {

// Runs "ip" inside this test's own network namespace (testing/netns).
bool Ip(const QStringList& args)
{
    // QProcess::execute returns the exit code, or a negative value if ip could not start or
    // crashed, so only a clean exit counts as success.
    return QProcess::execute(QStringLiteral("ip"), args) == 0;
}

QSet<QString> LocalIPs()
{
    QString list;
    // GetLocalIPs reports success as 0, and the list is split on the same separator it was joined
    // with.
    EXPECT_EQ(GetLocalIPs(list, QLatin1Char(';')), 0);
    const QStringList ips = list.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return QSet<QString>(ips.begin(), ips.end());
}

// The namespace has loopback and the veth pair hall0 10.77.0.1/24 and
// hall1 10.77.0.2/24; a test may change it and puts it back after.
class Interfaces : public ::testing::Test {
protected:
    void TearDown() override
    {
        // TearDown runs even after a failed ASSERT, so the namespace is restored for the next
        // test. Deleting an address that was never added only makes ip fail, which is ignored.
        Ip({"link", "set", "hall1", "up"});
        Ip({"addr", "del", "10.78.5.5/16", "dev", "hall0"});
    }
};

} // namespace

TEST_F(Interfaces, LocalIPsSkipLoopbackAndInterfacesThatAreDown)
{
    EXPECT_EQ(LocalIPs(), (QSet<QString>{"10.77.0.1", "10.77.0.2"}));
    QString list;
    GetLocalIPs(list, QLatin1Char('\n'));
    // With two addresses, a list joined by one separator has exactly one newline and none at the
    // end.
    EXPECT_EQ(list.count(QLatin1Char('\n')), 1);
    EXPECT_FALSE(list.endsWith(QLatin1Char('\n')));

    ASSERT_TRUE(Ip({"link", "set", "hall1", "down"}));
    EXPECT_EQ(LocalIPs(), (QSet<QString>{"10.77.0.1"}));
    EXPECT_EQ(GetLocalIPFor(QStringLiteral("10.77.0.99")), QStringLiteral("10.77.0.1"));
}

TEST_F(Interfaces, BroadcastAddressOfTheNetworkThatHoldsTheAddress)
{
    ASSERT_TRUE(Ip({"addr", "add", "10.78.5.5/16", "dev", "hall0"}));
    // The /16 on hall0 gives 10.78.255.255. Loopback addresses come back unchanged. Addresses on
    // no local network, and empty or malformed input, fall back to 255.255.255.255.
    const std::pair<const char*, const char*> cases[] = {
        {"10.77.0.1", "10.77.0.255"},   {"10.77.0.200", "10.77.0.255"},     {"10.78.200.1", "10.78.255.255"},
        {"127.0.0.1", "127.0.0.1"},     {"127.9.9.9", "127.9.9.9"},         {"192.168.1.1", "255.255.255.255"},
        {"", "255.255.255.255"},        {"not an address", "255.255.255.255"}, {"10.77.0", "255.255.255.255"},
    };
    for (const auto& [ip, broadcast] : cases)
        EXPECT_EQ(GetBroadcastAddr(QString::fromLatin1(ip)), QString::fromLatin1(broadcast)) << ip;
}

TEST_F(Interfaces, LocalIPForAPeer)
{
    ASSERT_TRUE(Ip({"addr", "add", "10.78.5.5/16", "dev", "hall0"}));
    const std::pair<const char*, const char*> cases[] = {
        {"10.78.1.2", "10.78.5.5"}, {"127.0.0.1", ""}, {"8.8.8.8", ""}, {"", ""}, {"junk", ""},
    };
    for (const auto& [peer, local] : cases)
        EXPECT_EQ(GetLocalIPFor(QString::fromLatin1(peer)), QString::fromLatin1(local)) << peer;
    const QString onHall = GetLocalIPFor(QStringLiteral("10.77.0.50"));
    EXPECT_TRUE(onHall == QStringLiteral("10.77.0.1") || onHall == QStringLiteral("10.77.0.2")) << onHall.toStdString();
}
