// The pushes about seats as the Server sends them, each leading to the seat
// states of a small plan.
#include "displays/kit/seat_lists.h"

#include "runtime/myfuncs.h"

#include <gtest/gtest.h>

#include <functional>

namespace rudivi::displays {
namespace {

using link::TArrayOfVariant;
using link::TVariant;

// Short builders for the typed values a push carries: B gives a one-byte value, and Y packs a seat
// list with PackInts into the byte value that a seat list's third parameter holds.
TVariant I(int v) { return TVariant::Integer(v); }
TVariant B(int v) { return TVariant::Byte(std::uint8_t(v)); }
TVariant T(const char* s) { return TVariant::Text(QString::fromUtf8(s)); }
TVariant Y(const QList<std::int32_t>& seats) { return TVariant::Bytes(PackInts(seats)); }

// Ten seats: 0..5 off, 6 on, 7 request, 8 and 9 absent.
THallPlan TenSeats()
{
    THallPlan plan;
    plan.SeatCount = 10;
    // Every seat starts at msOff and then four are overwritten. The expected strings show msOff as
    // 2, msOn as 1, msRequest as 3 and msAbsent as 0, so the fresh plan reads 2222221300.
    for (int i = 0; i < 10; ++i)
        plan.Seats[std::size_t(i)].MicState = msOff;
    plan.Seats[6].MicState = msOn;
    plan.Seats[7].MicState = msRequest;
    plan.Seats[8].MicState = msAbsent;
    plan.Seats[9].MicState = msAbsent;
    return plan;
}

// Renders seats 0..SeatCount-1 as one digit each, '0' plus the enum value, so a whole plan
// compares as one string. Seats past SeatCount are left out.
std::string States(const THallPlan& plan)
{
    std::string s;
    for (int i = 0; i < plan.SeatCount; ++i)
        s += char('0' + int(plan.Seats[std::size_t(i)].MicState));
    return s;
}

TEST(SeatList, ReadPairsLinesWithSeats)
{
    // Each case gives a push's params with the Kind and the (text, seat) lines expected. A line
    // with no seat gets -1, seats past the last line are dropped, out-of-table seat numbers are
    // kept as sent, the odd-length seat bytes give only the first line a seat, and missing params
    // give an empty Kind.
    const struct {
        const char* name;
        TArrayOfVariant params;
        const char* kind;
        QVector<TSeatLine> lines;
    } cases[] = {
        {"two_lines", {T("on"), T("Иванов Иван\r\nПетров\r\n"), Y({3, 5})}, "on",
         {{"Иванов Иван", 3}, {"Петров", 5}}},
        {"empty", {T("on"), T(""), Y({})}, "on", {}},
        {"line_without_seat", {T("request"), T("a\r\nb\r\n"), Y({4})}, "request", {{"a", 4}, {"b", -1}}},
        {"seat_outside_table", {T("request"), T("a\r\nb\r\nc\r\n"), Y({-1, 200, 199})}, "request",
         {{"a", -1}, {"b", 200}, {"c", 199}}},
        {"seats_past_last_line", {T("call"), T("x\r\n"), Y({1, 2, 3})}, "call", {{"x", 1}}},
        {"no_trailing_break", {T("on"), T("x\r\ny"), Y({1, 2})}, "on", {{"x", 1}, {"y", 2}}},
        {"odd_seat_bytes", {T("on"), T("x\r\ny\r\n"), TVariant::Bytes(QByteArray("\x01\x00\x00\x00\x02", 5))}, "on",
         {{"x", 1}, {"y", -1}}},
        {"kind_only", {T("request2")}, "request2", {}},
        {"nothing", {}, "", {}},
    };
    for (const auto& c : cases) {
        const TSeatList list = TSeatList::Read(c.params);
        // The case name is streamed into each failure message, so a failing row names itself.
        EXPECT_EQ(list.Kind, QString::fromUtf8(c.kind)) << c.name;
        EXPECT_EQ(list.Lines, c.lines) << c.name;
    }
}

TEST(SeatList, TextsAndSeatsKeepTheOrder)
{
    const TSeatList list = TSeatList::Read({T("on"), T("b\r\na\r\n"), Y({9, 2})});
    // Texts and Seats keep the list's order and do not sort: seat 9 comes before seat 2.
    EXPECT_EQ(list.Texts(), (QStringList{"b", "a"}));
    EXPECT_EQ(list.Seats(), (QVector<int>{9, 2}));
    EXPECT_FALSE(list.IsEmpty());
}

TEST(SeatStates, PushesLeadToStates)
{
    using Apply = std::function<bool(THallPlan&)>;
    // Apply wraps both push handlers, so one table can mix ApplyMicState (one seat, or -1 for
    // every present seat) with ApplyMicStates (seat/state pairs).
    const auto micState = [](TArrayOfVariant p) { return Apply([p](THallPlan& plan) { return ApplyMicState(plan, p); }); };
    const auto micStates = [](TArrayOfVariant p) {
        return Apply([p](THallPlan& plan) { return ApplyMicStates(plan, p); });
    };
    const struct {
        const char* name;
        Apply apply;
        bool applied;
        // `applied` is expected true only when the push changed or could change a seat. Absent
        // seats stay 0 under -1 but take a state when named alone. An Int64 of 4294967298 is 2^32
        // + 2, and a cut to 32 bits would turn seat 2 on, yet the plan stays unchanged. A state
        // must be a number in the mic-state range. In pairs, a trailing half pair and bad pairs
        // are skipped, and -1 is not a seat.
        const char* states; // seats 0..9 afterwards
    } cases[] = {
        {"unchanged", micStates({}), false, "2222221300"},
        {"all_request_leaves_absent", micState({I(-1), B(3)}), true, "3333333300"},
        {"all_off_leaves_absent", micState({I(-1), B(2)}), true, "2222222200"},
        {"one_seat_on", micState({I(4), B(1)}), true, "2222121300"},
        {"absent_seat_takes_a_state", micState({I(9), B(1)}), true, "2222221301"},
        {"test_page_integer_state", micState({I(2), I(3)}), true, "2232221300"},
        {"seat_outside_table", micState({I(200), B(1)}), false, "2222221300"},
        {"seat_far_outside_table", micState({TVariant::Int64(4294967298LL), B(1)}), false, "2222221300"},
        {"state_not_a_mic_state", micState({I(3), B(6)}), false, "2222221300"},
        {"state_255", micState({I(-1), B(255)}), false, "2222221300"},
        {"state_as_text", micState({I(3), T("1")}), false, "2222221300"},
        {"state_missing", micState({I(3)}), false, "2222221300"},
        {"pairs", micStates({I(5), I(1), I(7), I(2)}), true, "2222211200"},
        {"incomplete_pair_ignored", micStates({I(1), I(1), I(2)}), true, "2122221300"},
        {"bad_pairs_skipped", micStates({I(300), I(1), I(1), I(9), I(0), I(3)}), true, "3222221300"},
        {"minus_one_in_pairs_is_no_seat", micStates({I(-1), I(1)}), false, "2222221300"},
    };
    for (const auto& c : cases) {
        // A fresh plan for each case, so that no change carries over into the next row.
        THallPlan plan = TenSeats();
        EXPECT_EQ(c.apply(plan), c.applied) << c.name;
        EXPECT_EQ(States(plan), c.states) << c.name;
    }
}

TEST(SeatStates, OnListTurnsOthersOffAndReportsChanges)
{
    const struct {
        const char* name;
        TArrayOfVariant params;
        const char* states;
        // `changed` lists the seats whose state moved, in ascending order. Listed seats end on,
        // and every other seat in the plan ends off, absent ones included. Seat 6 staying on is
        // not reported. Seat 150, past SeatCount, and seat 500 change nothing that is reported.
        QVector<int> changed;
    } cases[] = {
        {"empty_list_turns_all_off", {T("on"), T(""), Y({})}, "2222222222", {6, 7, 8, 9}},
        {"speaker_stays_on", {T("on"), T("a\r\n"), Y({6})}, "2222221222", {7, 8, 9}},
        {"two_speakers", {T("on"), T("a\r\nb\r\n"), Y({0, 9})}, "1222222221", {0, 6, 7, 8, 9}},
        {"seat_beyond_plan_not_reported", {T("on"), T("a\r\n"), Y({150})}, "2222222222", {6, 7, 8, 9}},
        {"seat_outside_table_left_off", {T("on"), T("a\r\nb\r\n"), Y({500, 0})}, "1222222222", {0, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        THallPlan plan = TenSeats();
        EXPECT_EQ(ApplyOnList(plan, TSeatList::Read(c.params)), c.changed) << c.name;
        EXPECT_EQ(States(plan), c.states) << c.name;
    }
}

TEST(SeatStates, SetAllTouchesOnlyThePlan)
{
    THallPlan plan = TenSeats();
    SetAllMicStates(plan, msOff);
    EXPECT_EQ(States(plan), "2222222222");
    // Seats[10] lies past SeatCount. TenSeats never sets it, and it must keep msAbsent after
    // SetAllMicStates.
    EXPECT_EQ(plan.Seats[10].MicState, msAbsent);
}

TEST(SeatStates, MicStateOfNamesOnlyMicStates)
{
    // Byte, Integer and Cardinal values in 0..5 name a mic state. -1, 6, a null value and a byte
    // value all give an empty result.
    EXPECT_EQ(MicStateOf(B(0)), msAbsent);
    EXPECT_EQ(MicStateOf(I(5)), msVote);
    EXPECT_EQ(MicStateOf(TVariant::Cardinal(3)), msRequest);
    EXPECT_FALSE(MicStateOf(I(-1)));
    EXPECT_FALSE(MicStateOf(I(6)));
    EXPECT_FALSE(MicStateOf(TVariant::Null()));
    EXPECT_FALSE(MicStateOf(TVariant::Bytes("\x01")));
}

} // namespace
} // namespace rudivi::displays
