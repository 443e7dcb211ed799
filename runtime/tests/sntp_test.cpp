/*
 * Checks SyncTimeNTP against a fake SNTP server on the loopback address. Each test builds the
 * server's replies from the request it receives and runs one query through Query, which uses a
 * fixed local clock and a setter that only records. It then checks the result, the error text, and
 * whether and to what time the clock would have been set. The NTP time conversions and the real
 * clock setter's refusal are checked separately.
 */
#include "runtime/netutils.h"
#include "testing/sntp/fake_sntp_server.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono;
using namespace std::chrono_literals;
using rudivi::SyncTimeNTP;
using rudivi::TNtpOptions;
namespace os = rudivi::os;
using rudivi::testing::FakeSntpServer;

TEST(SntpTime, RoundTripsAcrossTheEraOf2036)
{
    // 2085978495 and 2085978496 sit on either side of where the 32-bit NTP seconds field wraps:
    // 2^32 − 2208988800 = 2085978496.
    for (const std::int64_t unix : {0LL, 1000000000LL, 1773000000LL, 2085978495LL, 2085978496LL, 2208988800LL}) {
        const auto t = system_clock::time_point(seconds(unix)) + 250ms;
        const auto back = os::FromNtpTime(os::ToNtpTime(t));
        // The 32-bit fraction resolves about 0.23 ns, so a round trip must come back within a
        // microsecond.
        EXPECT_LT(back > t ? back - t : t - back, 1us) << unix;
    }
    // The Unix epoch is 2208988800 seconds after the NTP epoch, and the seconds are held in the
    // top 32 bits.
    EXPECT_EQ(os::ToNtpTime(system_clock::time_point(seconds(0))) >> 32, 2208988800u);
}

namespace {

const system_clock::time_point kLocal = system_clock::time_point(seconds(1773000000)); // March 2026

struct ReplyFields {
    int leap = 0, version = 4, mode = 4, stratum = 2;
    seconds offset = 100s;       // server time minus the local clock
    bool zeroReceive = false, zeroTransmit = false;
    std::uint64_t originateDelta = 0; // added to the echo
    int size = 48;
};

QByteArray Reply(const QByteArray& request, const ReplyFields& f)
{
    // The buffer is at least 48 bytes so every field write stays inside it. It is then truncated
    // to size, so a size of 47 sends a packet one byte short.
    QByteArray r(std::max(f.size, 48), '\0');
    // The first byte holds leap in the top two bits, version in the next three and mode in the low
    // three; the defaults 0, 4 and 4 give 0x24.
    r[0] = static_cast<char>(f.leap << 6 | f.version << 3 | f.mode);
    r[1] = static_cast<char>(f.stratum);
    // The originate field echoes the request's transmit time at offset 40, shifted by
    // originateDelta to make an echo that does not match.
    const std::uint64_t originate = qFromBigEndian<std::uint64_t>(request.constData() + 40) + f.originateDelta;
    const std::uint64_t server = os::ToNtpTime(kLocal + f.offset);
    qToBigEndian(originate, r.data() + 24);
    qToBigEndian(f.zeroReceive ? 0 : server, r.data() + 32);
    qToBigEndian(f.zeroTransmit ? 0 : server, r.data() + 40);
    r.truncate(f.size);
    return r;
}

struct Outcome {
    bool result = false;
    std::optional<system_clock::time_point> setTo;
    QString error;
};

// One query against the fake, with a fixed local clock and a setter that
// only records: the machine's clock is never touched.
Outcome Query(const FakeSntpServer& server, int timeoutMs = 300, bool setterRefuses = false)
{
    Outcome o;
    TNtpOptions options;
    options.port = server.Port();
    options.timeoutMs = timeoutMs;
    options.now = [] { return kLocal; };
    options.setClock = [&](system_clock::time_point t, QString* error) {
        if (setterRefuses) {
            *error = QStringLiteral("no privilege");
            return false;
        }
        o.setTo = t;
        return true;
    };
    options.error = &o.error;
    o.result = SyncTimeNTP(QStringLiteral("127.0.0.1"), options);
    return o;
}

// The clock is set to the server's time (plus half a loopback round trip and
// the moments since; the bound is generous).
void ExpectSetNear(const Outcome& o, seconds offset)
{
    ASSERT_TRUE(o.setTo.has_value());
    const auto want = kLocal + offset;
    EXPECT_LT(*o.setTo > want ? *o.setTo - want : want - *o.setTo, 5s);
}

} // namespace

TEST(SyncTimeNTP, TheRequestIsOneClientPacketOf48Bytes)
{
    QByteArray seen;
    FakeSntpServer server([&](const QByteArray& request) {
        seen = request;
        return std::vector<FakeSntpServer::Out>{{Reply(request, {})}};
    });
    // A 5000 ms timeout is used where a reply is expected; the default of 300 ms keeps the failing
    // cases short.
    const Outcome o = Query(server, 5000);
    EXPECT_TRUE(o.result);
    ExpectSetNear(o, 100s);
    ASSERT_EQ(seen.size(), 48);
    EXPECT_EQ(seen[0] & 7, 3);          // client
    EXPECT_EQ((seen[0] >> 3) & 7, 4);   // version 4
    EXPECT_EQ(server.Requests(), 1);
}

TEST(SyncTimeNTP, RepliesThatDoNotCount)
{
    // Each case breaks one thing: a mode other than server, leap 3, a stratum outside 1 to 15, a
    // zero timestamp, a packet one byte short, or an originate that does not echo the request.
    const std::pair<const char*, ReplyFields> cases[] = {
        {"client mode", {.mode = 3}},        {"broadcast mode", {.mode = 5}},     {"alarm", {.leap = 3}},
        {"stratum 0", {.stratum = 0}},       {"stratum 16", {.stratum = 16}},     {"no receive time", {.zeroReceive = true}},
        {"no transmit time", {.zeroTransmit = true}}, {"47 bytes", {.size = 47}}, {"other originate", {.originateDelta = 1}},
    };
    for (const auto& [name, fields] : cases) {
        FakeSntpServer server([&](const QByteArray& request) {
            return std::vector<FakeSntpServer::Out>{{Reply(request, fields)}};
        });
        const Outcome o = Query(server);
        EXPECT_FALSE(o.result) << name;
        EXPECT_FALSE(o.setTo.has_value()) << name;
        EXPECT_FALSE(o.error.isEmpty()) << name;
    }
}

TEST(SyncTimeNTP, RepliesThatCount)
{
    // These stay valid: version 3, a stratum at either end of 1 to 15, a leap warning, 20 extra
    // bytes after the 48, and an offset just under an hour either way.
    const std::pair<const char*, ReplyFields> cases[] = {
        {"version 3", {.version = 3}}, {"stratum 1", {.stratum = 1}}, {"stratum 15", {.stratum = 15}},
        {"leap warning", {.leap = 1}}, {"with a key and digest", {.size = 68}}, {"behind", {.offset = -3599s}},
        {"ahead", {.offset = 3599s}},
    };
    for (const auto& [name, fields] : cases) {
        FakeSntpServer server([&](const QByteArray& request) {
            return std::vector<FakeSntpServer::Out>{{Reply(request, fields)}};
        });
        const Outcome o = Query(server, 5000);
        EXPECT_TRUE(o.result) << name;
        ExpectSetNear(o, fields.offset);
    }
}

TEST(SyncTimeNTP, MoreThanAnHourOffIsAValidReplyThatLeavesTheClock)
{
    // Beyond an hour either way, or a year ahead, the reply still counts and the result is true,
    // yet nothing is set and the error text is filled.
    for (const seconds offset : {3601s, -3601s, seconds(86400 * 365)}) {
        FakeSntpServer server([&](const QByteArray& request) {
            return std::vector<FakeSntpServer::Out>{{Reply(request, {.offset = offset})}};
        });
        const Outcome o = Query(server, 5000);
        EXPECT_TRUE(o.result);
        EXPECT_FALSE(o.setTo.has_value());
        EXPECT_FALSE(o.error.isEmpty());
    }
}

// Only the server asked, from its port, echoing our time, can set the clock;
// datagrams that do not count are dropped and the wait goes on.
TEST(SyncTimeNTP, StrayAndForgedDatagramsAreDroppedAndTheRightReplyStillCounts)
{
    FakeSntpServer server([&](const QByteArray& request) {
        // Four datagrams answer the one request. The first three must be dropped while the wait
        // goes on, so only the 100 s offset of the last one is applied.
        return std::vector<FakeSntpServer::Out>{
            {Reply(request, {.offset = 900s}), true},                       // right packet, other port
            {Reply(request, {.offset = 800s, .originateDelta = 77})},       // forged echo
            {QByteArray("garbage")},                                         // not a reply at all
            {Reply(request, {.offset = 100s})},                             // the real one
        };
    });
    const Outcome o = Query(server, 5000);
    EXPECT_TRUE(o.result);
    ExpectSetNear(o, 100s);
}

TEST(SyncTimeNTP, AReplyFromAnotherPortAloneDoesNotCount)
{
    FakeSntpServer server([&](const QByteArray& request) {
        return std::vector<FakeSntpServer::Out>{{Reply(request, {}), true}};
    });
    // With only the other-port reply, the 300 ms wait runs out and nothing is set.
    const Outcome o = Query(server);
    EXPECT_FALSE(o.result);
    EXPECT_FALSE(o.setTo.has_value());
}

TEST(SyncTimeNTP, ASetterWithoutThePrivilegeSaysSo)
{
    FakeSntpServer server([&](const QByteArray& request) {
        return std::vector<FakeSntpServer::Out>{{Reply(request, {})}};
    });
    const Outcome o = Query(server, 5000, true);
    // The reply itself was good, so the result stays true and the setter's own message becomes the
    // error.
    EXPECT_TRUE(o.result);
    EXPECT_EQ(o.error, QStringLiteral("no privilege"));
}

TEST(SyncTimeNTP, NoServerNoAnswer)
{
    FakeSntpServer silent([](const QByteArray&) { return std::vector<FakeSntpServer::Out>{}; });
    Outcome o = Query(silent);
    EXPECT_FALSE(o.result);
    EXPECT_FALSE(o.error.isEmpty());
    // A silent server still receives exactly one request.
    EXPECT_EQ(silent.Requests(), 1);

    TNtpOptions options;
    options.setClock = [](system_clock::time_point, QString*) {
        ADD_FAILURE() << "set without a server";
        return false;
    };
    // An empty or blank host fails without the setter ever being called.
    EXPECT_FALSE(SyncTimeNTP(QString(), options));
    EXPECT_FALSE(SyncTimeNTP(QStringLiteral("   "), options));
}

// The real setter refuses inside the project's namespaces, so no test and no
// run of the meeting can change this machine's clock.
TEST(SyncTimeNTP, TheSystemClockIsNeverSetInsideTheTestNamespace)
{
    QString why;
    // The real setter is asked to move the clock three hours ahead and must refuse with a reason.
    EXPECT_FALSE(os::SetSystemClock(system_clock::now() + 3h, &why));
    EXPECT_FALSE(why.isEmpty());
}
