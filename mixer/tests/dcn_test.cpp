// The command interface and its connection thread against the unit double.
#include "mixer/dcn.h"
#include "mixer/tests/unit_fixture.h"
#include "testing/unitsim/script.h"

#include <QThread>

#include <atomic>
#include <functional>

using namespace rudivi::mixer;
using namespace rudivi::mixer::test;
using rudivi::testing::ToHex;
using rudivi::testing::TUnitCall;

namespace {

// Function ids the double must see, in exactly this order, once Initalize(false) runs; the
// translator test copies this list and appends to it, so its order matters there too.
const std::vector<std::uint16_t> kStartSequence{4102, 4147, 4103, 52, 32, 46, 37, 43, 30};

// Hex of the whole raw call, used only as a failure message so that a malformed call shows its
// bytes.
std::string CallHex(const TUnitCall& c)
{
    return ToHex(c.Raw);
}

// An empty fixture, so these tests inherit UnitTest's set-up under their own suite name.
class DcnTest : public UnitTest {};

} // namespace

TEST_F(DcnTest, StartSequenceAsksTheUnitAndCachesItsAnswers)
{
    auto sim = MakeSim();
    // The state is set before the TDCN exists, so every answer is already in place when the start
    // sequence asks for it.
    sim->SetState([] {
        rudivi::testing::TUnitState s;
        s.Settings.OperatingMode = 1;
        s.Settings.ActiveMics = 2;
        s.Settings.MaxRequests = 0;
        s.Settings.AttentionTone = 3;
        s.SystemMode = 200; // outside the enumeration: kept
        s.Version = "7.0.2";
        return s;
    }());
    // The connection is up right after construction, since Connected() is asserted on the next
    // line with no pumping in between.
    TDCN dcn(UnitAddress("127.0.0.1"), ShortTimes());
    ASSERT_TRUE(dcn.Connected());
    ASSERT_TRUE(Accepted(*sim));
    std::vector<TSeen> seen;
    // Record appends one TSeen per answer the dcn hands to the main thread, so seen grows only
    // while the event loop turns.
    Record(dcn, seen);
    dcn.Initalize(false);
    // Waits for one answer per call in the sequence; any fewer would leave the loops below reading
    // past the end of seen.
    ASSERT_TRUE(Pump([&] { return seen.size() >= kStartSequence.size(); }));
    EXPECT_EQ(sim->CallFnIds(), kStartSequence);
    // Initalize(false) must leave Translator off.
    EXPECT_FALSE(dcn.Translator);
    const std::vector<TUnitCall> calls = sim->Calls();
    // Every call must be well formed; only the two calls that carry parameters have those bytes
    // checked.
    for (const TUnitCall& c : calls) {
        EXPECT_TRUE(c.WellFormed) << CallHex(c);
        if (c.FnId == 4147) {
            EXPECT_EQ(ToHex(c.Params), "0000");
        } else if (c.FnId == 52) {
            EXPECT_EQ(ToHex(c.Params), "01");
        }
    }
    // Answers arrive in the same order as the calls, each with type 4 and error 0.
    for (std::size_t i = 0; i < kStartSequence.size(); ++i) {
        EXPECT_EQ(seen[i].fn, kStartSequence[i]);
        EXPECT_EQ(seen[i].type, 4);
        EXPECT_EQ(seen[i].err, 0);
    }
    EXPECT_EQ(dcn.VersionInfo.Version, QStringLiteral("7.0.2"));
    // A SystemMode of 200 lies outside the enumeration but still survives the cast back to int, so
    // it is not clamped.
    EXPECT_EQ(static_cast<int>(dcn.VersionInfo.SystemMode), 200);
    EXPECT_EQ(dcn.VersionInfo.OperatingMode, 3);
    // The settings cache holds the values set in the double's state above.
    EXPECT_EQ(static_cast<int>(dcn.MMSettings.OperatingMode), 1);
    EXPECT_EQ(dcn.MMSettings.ActiveMics, 2);
    EXPECT_EQ(dcn.MMSettings.MaxRequests, 0);
    EXPECT_EQ(dcn.MMSettings.AttentionTone, 3);
    EXPECT_TRUE(dcn.MMSettings.AllowCancelRequest);
}

TEST_F(DcnTest, TranslatorModeAddsOnlyItsTwoCalls)
{
    // Each pass uses a fresh double, so the call lists of the two modes never mix.
    for (bool translator : {false, true}) {
        auto sim = MakeSim();
        {
            TDCN dcn(UnitAddress("127.0.0.1"), ShortTimes());
            ASSERT_TRUE(dcn.Connected());
    ASSERT_TRUE(Accepted(*sim));
            dcn.Initalize(translator);
            EXPECT_EQ(dcn.Translator, translator);
            // The bool adds one to the count, so translator mode waits for the start sequence and
            // the first extra call.
            ASSERT_TRUE(sim->WaitUntil([&](const TUnitSim& s) { return SimCalls(s, kStartSequence.size() + translator); }));
            // Lets the remaining answers reach the main thread before the dcn is destroyed.
            PumpFor(50ms);
        }
        // Expected order: the start sequence, the two translator calls when enabled, then the two
        // calls sent on destruction.
        std::vector<std::uint16_t> want = kStartSequence;
        if (translator)
            want.push_back(568);
        if (translator)
            want.push_back(569);
        want.push_back(31);
        want.push_back(4104);
        // Waits until every expected call has arrived and the client has closed, so the list
        // compared below is complete.
        ASSERT_TRUE(sim->WaitUntil([&](const TUnitSim& s) { return SimCalls(s, want.size()) && s.ClientClosed(); }));
        EXPECT_EQ(sim->CallFnIds(), want) << "translator " << translator;
    }
}

TEST_F(DcnTest, NothingIsSentWithoutALink)
{
    // This double refuses connections, so the TDCN ends up with no link.
    auto sim = MakeSim("127.0.0.1", false); // refuses
    TDCN dcn(UnitAddress("127.0.0.1"), ShortTimes());
    EXPECT_FALSE(dcn.Connected());
    // Asking for translator mode without a link leaves Translator false.
    dcn.Initalize(true);
    EXPECT_FALSE(dcn.Translator);
    dcn.MicOn(5, true);
    dcn.MMGetSettings();
    // Once the double accepts again, the 100 ms pump shows that the earlier calls made no
    // connection and queued nothing.
    sim->Refuse(false);
    PumpFor(100ms);
    EXPECT_EQ(sim->Accepted(), 0);

    // A default-constructed TDCN has no address; its calls must return without effect.
    TDCN standby; // no address: no thread at all
    EXPECT_FALSE(standby.Connected());
    standby.Initalize(false);
    standby.RequestsClear();
}

namespace {

// One operation under test: a name for failure messages, the call made on the dcn, and the
// expected hex of the whole raw call.
struct TOpCase {
    const char* name;
    std::function<void(TDCN&)> op;
    const char* bytes;
};

} // namespace

TEST_F(DcnTest, EachOperationSendsItsCall)
{
    // The header is spelled out for the three examples of the format; the
    // others give the type, FnId, mark and length bytes that lead every call.
    const std::vector<TOpCase> cases = {
        {"MicOn of 12 with the speaker list", [](TDCN& d) { d.MicOn(12, true); },
         "033000431400000000000000000000003000" "0c00"},
        {"SetNotebook 5 and 7", [](TDCN& d) { d.SetNotebook({5, 7}); },
         "032a00431c00000000000000000000002a00" "02000500020007000200"},
        {"MMGetSettings", [](TDCN& d) { d.MMGetSettings(); }, "032000431200000000000000000000002000"},
        {"MMSetSettings 1, 2, 30", [](TDCN& d) { d.MMSetSettings(1, 2, 30); },
         "032100431e00000000000000000000002100" "010002001e00ffff01000000"},
        {"MMSetActiveMics 4", [](TDCN& d) { d.MMSetActiveMics(4); }, "033500431400000000000000000000003500" "0400"},
        {"MicOn of a notebook seat", [](TDCN& d) { d.MicOn(7, false); },
         "032200431500000000000000000000002200" "0700ff"},
        {"MicOff of a notebook seat", [](TDCN& d) { d.MicOff(7, false); },
         "032200431500000000000000000000002200" "070000"},
        {"MicOff with the speaker list", [](TDCN& d) { d.MicOff(300, true); },
         "033100431400000000000000000000003100" "2c01"},
        {"MicsClear", [](TDCN& d) { d.MicsClear(); }, "032f00431200000000000000000000002f00"},
        {"GetMics", [](TDCN& d) { d.GetMics(); }, "032e00431200000000000000000000002e00"},
        {"RemoveFromNotebook 9", [](TDCN& d) { d.RemoveFromNotebook(9); },
         "032d00431400000000000000000000002d00" "0900"},
        {"NotebookClear", [](TDCN& d) { d.NotebookClear(); }, "032c00431200000000000000000000002c00"},
        {"GetNotebook", [](TDCN& d) { d.GetNotebook(); }, "032b00431200000000000000000000002b00"},
        {"AppendToRequests 9", [](TDCN& d) { d.AppendToRequests(9); },
         "033e00431600000000000000000000003e00" "0900ffff"},
        {"RemoveFromRequests 9", [](TDCN& d) { d.RemoveFromRequests(9); },
         "032700431600000000000000000000002700" "0900ffff"},
        {"MicShift 9", [](TDCN& d) { d.MicShift(9); }, "032300431600000000000000000000002300" "0900ffff"},
        {"RequestsClear", [](TDCN& d) { d.RequestsClear(); }, "032600431200000000000000000000002600"},
        {"GetRequests", [](TDCN& d) { d.GetRequests(); }, "032500431200000000000000000000002500"},
        {"SetNotebook of none", [](TDCN& d) { d.SetNotebook({}); }, "032a00431400000000000000000000002a00" "0000"},
    };
    // One connection serves every case, so each case is checked on a link already used by the
    // cases before it.
    auto sim = MakeSim();
    TDCN dcn(UnitAddress("127.0.0.1"), ShortTimes());
    ASSERT_TRUE(dcn.Connected());
    ASSERT_TRUE(Accepted(*sim));
    for (const TOpCase& c : cases) {
        // The double's record is cleared before each operation, so the call checked below is that
        // operation's own.
        sim->ClearCalls();
        c.op(dcn);
        ASSERT_TRUE(sim->WaitUntil([](const TUnitSim& s) { return SimCalls(s, 1); })) << c.name;
        // Keep-alives may fall between the operation and the check, so they are skipped rather
        // than compared.
        for (const TUnitCall& call : sim->Calls())
            if (!call.KeepAlive) {
                EXPECT_EQ(ToHex(call.Raw), c.bytes) << c.name;
                EXPECT_TRUE(call.WellFormed) << c.name;
            }
    }
}

TEST_F(DcnTest, KeepAlivesFollowTheLastSendOfAnyKind)
{
    auto sim = MakeSim();
    sim->UnitAliveEvery(50); // the unit's own traffic keeps the link from falling silent
    // A copy is kept so the interval check below can read keepAlive.
    TDCNTimes times = ShortTimes();
    TDCN dcn(UnitAddress("127.0.0.1"), times);
    ASSERT_TRUE(dcn.Connected());
    ASSERT_TRUE(Accepted(*sim));
    int alive = 0;
    dcn.SetOnAlive([&] { ++alive; });
    // Three keep-alives on an idle link first, then one real call, then two more keep-alives after
    // it.
    ASSERT_TRUE(Pump([&] { return sim->KeepAliveCount() >= 3; }));
    dcn.GetMics();
    ASSERT_TRUE(Pump([&] { return sim->KeepAliveCount() >= 5; }));
    EXPECT_GE(alive, 4);
    const std::vector<TUnitCall> calls = sim->Calls();
    // A default time_point marks that no call has been seen yet, so the first keep-alive has no
    // gap to check.
    std::chrono::steady_clock::time_point last{};
    for (const TUnitCall& c : calls) {
        EXPECT_TRUE(c.WellFormed);
        if (c.KeepAlive) {
            // Every keep-alive has the same fixed bytes.
            EXPECT_EQ(ToHex(c.Raw), "27704400100000000000000000000000");
            if (last != std::chrono::steady_clock::time_point{}) {
                // The double stamps what it receives, so a little of the
                // delivery time may fall on either side of the interval.
                EXPECT_GE(c.At - last, std::chrono::milliseconds(times.keepAlive) - 25ms)
                    << "a keep-alive came sooner than its time after the last send";
            }
        }
        // last moves on with every call, keep-alive or not, so each gap is measured from the
        // latest send of any kind. With keepAlive at 100, a keep-alive 70 ms after GetMics fails
        // the 75 ms bound.
        last = c.At;
    }
}

// The unit floods the link while the main thread takes its time over each
// message: the keep-alives still go out in their time and the link lives,
// since bytes waiting to be read are no silence of the unit.
TEST_F(DcnTest, KeepAlivesGoOutWhileAFloodKeepsTheMainThreadBusy)
{
    auto sim = MakeSim();
    TDCNTimes times = ShortTimes();
    TDCN dcn(UnitAddress("127.0.0.1"), times);
    ASSERT_TRUE(dcn.Connected());
    ASSERT_TRUE(Accepted(*sim));
    std::atomic<int> handled{0};
    int alive = 0;
    // Each message holds the main thread for 2 ms, so handling falls behind the flood.
    dcn.SetOnMessage([&](std::uint8_t, std::uint32_t, std::uint16_t, const TArrayOfVariant&) {
        ++handled;
        std::this_thread::sleep_for(2ms);
    });
    dcn.SetOnAlive([&] { ++alive; });
    // The double sends the same message over and over until Flood(std::nullopt) stops it.
    sim->Flood(rudivi::testing::UnitMessage(3, 14, {5, 0}));
    ASSERT_TRUE(Pump([&] { return handled > 0; }));
    // Clearing here means the keep-alive count starts from the point when handling has begun.
    sim->ClearCalls();
    const int handledBefore = handled;
    // Several keep-alive times pass, each with its keep-alive, while the
    // messages of the first blocks are still being handled.
    EXPECT_TRUE(Pump([&] { return sim->KeepAliveCount() >= 6 || !dcn.Connected(); }, 60s));
    EXPECT_TRUE(dcn.Connected());
    EXPECT_GE(sim->KeepAliveCount(), 6u);
    // Handling kept making progress while the keep-alives went out.
    EXPECT_GT(handled, handledBefore);
    EXPECT_GE(alive, 1);
    // The flood is stopped before Malformed is read, so the count covers everything the dcn sent.
    sim->Flood(std::nullopt);
    EXPECT_EQ(sim->Malformed(), 0u);
}

TEST_F(DcnTest, LinkEndsAndIsReportedOnce)
{
    // One way for the link to end, with the silence time to use for it.
    struct TEnd {
        const char* name;
        std::function<void(TUnitSim&)> end;
        int silence;
    };
    // With a long silence time the close and the reset must be seen at once.
    const std::vector<TEnd> ends = {
        {"silence", [](TUnitSim& s) { s.SetSilent(true); }, 600},
        {"close", [](TUnitSim& s) { s.Close(); }, 60000},
        {"reset", [](TUnitSim& s) { s.Reset(); }, 60000},
        {"a stream that cannot be framed", [](TUnitSim& s) { s.SendRaw(TBytes{3, 14, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); },
         60000},
    };
    for (const TEnd& e : ends) {
        auto sim = MakeSim();
        TDCNTimes times = ShortTimes();
        // Only the silence case uses a short silence time; keepAlive of 100 keeps the dcn sending
        // while it waits.
        times.silence = e.silence;
        times.keepAlive = 100;
        TDCN dcn(UnitAddress("127.0.0.1"), times);
        std::atomic<int> errors{0};
        std::atomic<int> reports{0};
        // Only Error reasons are counted, since the link must end exactly once.
        dcn.SetOnStatus([&](TDCN&, rudivi::link::TSocketReason r, const QString&) {
            if (r == rudivi::link::TSocketReason::Error)
                ++errors;
        });
        dcn.SetOnReport([&](const QString&) { ++reports; });
        ASSERT_TRUE(dcn.Connected()) << e.name;
        ASSERT_TRUE(sim->WaitUntil([](const TUnitSim& s) { return s.ClientConnected(); })) << e.name;
        e.end(*sim);
        // Up to 20 s are allowed for the link to drop.
        ASSERT_TRUE(Pump([&] { return !dcn.Connected(); }, 20s)) << e.name;
        // The extra pump gives a second report time to show up, so that it would be counted.
        PumpFor(300ms);
        EXPECT_EQ(errors, 1) << e.name;
        // rfind(..., 0) == 0 is a prefix test, so only the unframeable stream expects one report;
        // the other three expect none.
        EXPECT_EQ(reports, std::string(e.name).rfind("a stream", 0) == 0 ? 1 : 0) << e.name;
        // Nothing more goes out once the link has ended.
        sim->ClearCalls();
        // A call made after the link has ended must not reach the double.
        dcn.GetMics();
        PumpFor(150ms);
        EXPECT_TRUE(sim->CallFnIds().empty()) << e.name;
    }
}

TEST_F(DcnTest, ManySendsWithKeepAlivesArriveWhole)
{
    auto sim = MakeSim();
    TDCNTimes times = ShortTimes();
    // With keepAlive at 1, a keep-alive falls due in almost every gap between the calls.
    times.keepAlive = 1;
    TDCNThread thread(UnitAddress("127.0.0.1"), times);
    // The thread is used without a TDCN around it, so it has to be started before it can connect.
    thread.Start();
    ASSERT_TRUE(Pump([&] { return thread.Connected(); }));
    constexpr int kPerSender = 400;
    // Each sender pauses now and then past the keep-alive time, so that
    // keep-alives go out between the calls however fast the machine sends.
    auto sender = [&](std::uint16_t base) {
        for (int i = 0; i < kPerSender; ++i) {
            // Three threads call SendCall at once: a, b and the main thread.
            thread.SendCall(48, {TVariant::Word(static_cast<std::uint16_t>(base + i))});
            if (i % 50 == 49)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    // Each sender sends its base plus 0 to 399; 399 < 1000, so no sender's range reaches the next
    // base.
    std::thread a(sender, 1000), b(sender, 2000);
    sender(3000);
    a.join();
    b.join();
    // Waits for all 1200 calls and at least one keep-alive, so the order check covers interleaved
    // sends.
    ASSERT_TRUE(sim->WaitUntil([&](const TUnitSim& s) { return SimCalls(s, 3 * kPerSender) && s.KeepAliveCount() > 0; }));
    EXPECT_EQ(sim->Malformed(), 0u);
    // Each sender's calls arrive in its own order.
    std::vector<int> next{1000, 2000, 3000};
    for (const TUnitCall& c : sim->Calls()) {
        if (c.KeepAlive)
            continue;
        // The first two parameter bytes form a little-endian word, for example 0x2B, 0x08 gives
        // 2091.
        const int mic = c.Params[0] | c.Params[1] << 8;
        // Dividing by 1000 picks the sender: 2091 / 1000 - 1 = 1, which selects the counter that
        // started at 2000.
        int& expected = next[static_cast<std::size_t>(mic / 1000 - 1)];
        EXPECT_EQ(mic, expected);
        expected = mic + 1;
    }
}

TEST_F(DcnTest, MessagesReachTheMainThreadInOrderOneAtATime)
{
    auto sim = MakeSim();
    TDCN dcn(UnitAddress("127.0.0.1"), ShortTimes());
    ASSERT_TRUE(dcn.Connected());
    ASSERT_TRUE(Accepted(*sim));
    std::vector<int> mics;
    bool inside = false;
    bool overlapped = false;
    // onMain starts out true and stays true only while every call runs on the application's
    // thread.
    bool onMain = true;
    dcn.SetOnMessage([&](std::uint8_t, std::uint32_t, std::uint16_t, const TArrayOfVariant& p) {
        // inside is still true only if a call started before the previous one returned.
        overlapped |= inside;
        inside = true;
        onMain &= QThread::currentThread() == QCoreApplication::instance()->thread();
        mics.push_back(p.value(0).AsInteger());
        QCoreApplication::processEvents(); // a handler that turns the loop must not see the next one
        inside = false;
    });
    sim->MergeNext(50); // fifty messages in one write
    for (std::uint16_t i = 1; i <= 50; ++i)
        sim->SendEvent(3, 14, TBytes{static_cast<std::uint8_t>(i), 0});
    sim->SplitWrites({1});
    for (std::uint16_t i = 51; i <= 53; ++i)
        sim->SendEvent(3, 14, TBytes{static_cast<std::uint8_t>(i), 0});
    ASSERT_TRUE(Pump([&] { return mics.size() >= 53; }));
    // All 53 values arrive in the order sent, whether they came packed in one write or spread over
    // several.
    for (int i = 0; i < 53; ++i)
        EXPECT_EQ(mics[static_cast<std::size_t>(i)], i + 1);
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(onMain);
}

TEST_F(DcnTest, DestroyingWithAHandOverPendingDoesNotWait)
{
    auto sim = MakeSim();
    int handled = 0;
    {
        TDCN dcn(UnitAddress("127.0.0.1"), ShortTimes());
        ASSERT_TRUE(dcn.Connected());
    ASSERT_TRUE(Accepted(*sim));
        // The handler counts deliveries; none may arrive after the dcn is gone.
        dcn.SetOnMessage([&](std::uint8_t, std::uint32_t, std::uint16_t, const TArrayOfVariant&) { ++handled; });
        sim->SendEvent(3, 14, TBytes{5, 0});
        sim->SendEvent(3, 14, TBytes{6, 0});
        // The connection thread now waits for the main thread, which does
        // not turn its loop before the object goes.
        std::this_thread::sleep_for(200ms);
    }
    PumpFor(100ms); // the late hand-over finds the thread gone and does nothing
    // Neither event reached the handler, because the object was destroyed before the loop ever
    // turned.
    EXPECT_EQ(handled, 0);
    ASSERT_TRUE(sim->WaitUntil([](const TUnitSim& s) { return s.ClientClosed(); }));
    const std::vector<std::uint16_t> ids = sim->CallFnIds();
    // Only the two calls sent on destruction reach the double.
    EXPECT_EQ(ids, (std::vector<std::uint16_t>{31, 4104}));
}

TEST_F(DcnTest, AnErrorReplyChangesNoCachedValue)
{
    auto sim = MakeSim();
    // The double answers function 32 with error 9.
    sim->SetReply(32, 9);
    TDCN dcn(UnitAddress("127.0.0.1"), ShortTimes());
    ASSERT_TRUE(dcn.Connected());
    ASSERT_TRUE(Accepted(*sim));
    std::vector<TSeen> seen;
    Record(dcn, seen);
    dcn.MMGetSettings();
    ASSERT_TRUE(Pump([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0].fn, 32u);
    EXPECT_EQ(seen[0].err, 9);
    // The error answer carries no parameters.
    EXPECT_TRUE(seen[0].params.isEmpty());
    // ActiveMics keeps the value it had before the call, because the error answer writes nothing
    // into the cache.
    EXPECT_EQ(dcn.MMSettings.ActiveMics, 0);
}

TEST_F(DcnTest, AValueOutsideTheEnumerationIsKept)
{
    auto sim = MakeSim();
    TDCN dcn(UnitAddress("127.0.0.1"), ShortTimes());
    ASSERT_TRUE(dcn.Connected());
    ASSERT_TRUE(Accepted(*sim));
    int seen = 0;
    dcn.SetOnMessage([&](std::uint8_t, std::uint32_t, std::uint16_t, const TArrayOfVariant&) { ++seen; });
    // The two bytes form the little-endian word 0x1234.
    sim->SendEvent(3, 18, TBytes{0x34, 0x12});
    ASSERT_TRUE(Pump([&] { return seen == 1; }));
    // An unsolicited event with this id updates MMSettings, and the value is kept even though it
    // lies outside the enumeration.
    EXPECT_EQ(static_cast<int>(dcn.MMSettings.OperatingMode), 0x1234);
}
