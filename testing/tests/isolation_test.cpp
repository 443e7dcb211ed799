// The tests run in a namespace whose only interfaces are loopback and the
// veth pair that stands in for the hall's network.
#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <set>
#include <string>

TEST(Isolation, OnlyLoopbackAndTheHallPairExist)
{
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    std::set<std::string> names;
    for (ifaddrs* a = list; a; a = a->ifa_next)
        names.insert(a->ifa_name);
    freeifaddrs(list);
    EXPECT_EQ(names, (std::set<std::string>{"lo", "hall0", "hall1"}));
}
