/*
 * Plays the deputies at a set of simulated consoles. The simulator's receive hook queues Padmux's
 * commands in an inbox, and one loop (on the caller's thread through RunFor, or on its own thread
 * through Start) drains it, applies each command to the console's status and seat, sends any reply
 * at once, and runs a round every Interval. A round seats arrivals, swaps in blank cards for a
 * secret vote, may raise one courier call, releases keys held for one status, presses keys whose
 * delay has passed and sends every console's status. FLock guards the inbox, the stop flag and the
 * counters; the loop changes statuses and seats without it.
 */
#include "testing/consolesim/deputies.h"

#include "link/panels.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

namespace rudivi::testing {

namespace {

using Clock = std::chrono::steady_clock;

// The values of status.Mode that Apply writes and that Round, TakeBlankCards and the courier
// choice compare against.
constexpr std::uint8_t kModeTest = 0;
constexpr std::uint8_t kModeWork = 1;
constexpr std::uint8_t kModeVote = 2;
// The byte written into the field of the key a deputy presses; the other key fields stay 0.
constexpr std::uint8_t kPressed = 0x01;

// The courier lamp a courier command sets; false for any other text.
bool CourierLamp(const std::string& text, std::uint8_t& lamp)
{
    // The offset of the command from cmdBlack1 indexes the lamp table, so cmdBlack1 turns the lamp
    // off and each following command up to cmdRed1 sets the next lamp: green, yellow, red.
    for (std::uint8_t command = link::cmdBlack1; command <= link::cmdRed1; ++command)
        if (text == link::CommandText(command)) {
            static constexpr std::uint8_t lamps[] = {link::LampOff, link::LampGreen, link::LampYellow, link::LampRed};
            lamp = lamps[command - link::cmdBlack1];
            return true;
        }
    return false;
}

} // namespace

TDeputies::TDeputies(TConsoleSim& sim, std::vector<int> consoles, TDeputiesOptions options)
    : FSim(sim), FConsoles(std::move(consoles)), FOptions(options), FRandom(options.Seed)
{
    // With an arrivals file, each seat starts empty: the card set in the status is kept as
    // AwaitedCard and the console reports -1 until SeatArrivals finds that card in the file.
    for (int console : FConsoles) {
        TSeat& seat = FSeats[console];
        // Coming through the entrance: the seat is empty until the deputy is in.
        if (!FOptions.Arrivals.empty()) {
            seat.AwaitedCard = FSim.Status(console).Card;
            FSim.Status(console).Card = -1;
        }
    }
    // The hook is set only after every seat exists, because OnReceived may run on the receiver
    // thread at once.
    FSim.SetReceiveHook([this](int console, const std::string& data) { OnReceived(console, data); });
}

TDeputies::~TDeputies()
{
    // Stop comes before the hook is removed; removing it waits for any running hook call, so no
    // OnReceived touches this object once it is gone.
    Stop();
    FSim.SetReceiveHook({});
}

void TDeputies::Start()
{
    // A second Start while the thread runs does nothing. The thread's loop is unbounded and ends
    // only through Stop.
    if (FThread.joinable())
        return;
    FStop = false;
    FThread = std::thread([this] { Loop(Clock::now(), false); });
}

void TDeputies::Stop()
{
    {
        std::lock_guard lock(FLock);
        // The flag is set under the lock so that the wait predicate in Loop sees it; the notify
        // then wakes a loop that waits for the next round.
        FStop = true;
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void TDeputies::RunFor(std::chrono::milliseconds duration)
{
    // A zero duration makes the loop unbounded, so it returns only when another thread calls Stop.
    Loop(Clock::now() + duration, duration.count() > 0);
}

void TDeputies::OnReceived(int console, const std::string& text)
{
    // Padmux answers every status "Ok": nothing to follow.
    if (text == "Ok")
        return;
    {
        std::lock_guard lock(FLock);
        // A bound, should Padmux send faster than the hall follows.
        if (FInbox.size() < 10000)
            FInbox.emplace_back(console, text);
    }
    FWake.notify_all();
}

TDeputies::TCounts TDeputies::Counts() const
{
    std::lock_guard lock(FLock);
    return FCounts;
}

bool TDeputies::HasCard(int console) const
{
    return FSim.Status(console).Card != -1;
}

void TDeputies::Loop(Clock::time_point end, bool bounded)
{
    auto next = Clock::now();
    for (;;) {
        std::deque<std::pair<int, std::string>> inbox;
        {
            std::unique_lock lock(FLock);
            // Wakes for Stop, for a new text in the inbox, or when the next round is due. Swapping
            // the inbox out lets Apply run without holding FLock while OnReceived keeps queueing.
            FWake.wait_until(lock, next, [this] { return FStop || !FInbox.empty(); });
            if (FStop || (bounded && Clock::now() >= end))
                return;
            inbox.swap(FInbox);
        }
        for (const auto& [console, text] : inbox) {
            // A broadcast text is applied to every console played; a text addressed to a console
            // that is not played is ignored.
            if (console == BroadcastListener) {
                for (int c : FConsoles)
                    Apply(c, text);
            } else if (FSeats.count(console)) {
                Apply(console, text);
            }
        }
        // Answers that cannot wait for the round.
        for (auto& [console, seat] : FSeats)
            if (seat.Reply) {
                seat.Reply = false;
                // Each reply is one Send, so it also advances the console's counter, as a round's
                // send does.
                FSim.Send(console);
            }
        if (Clock::now() >= next) {
            Round();
            next += FOptions.Interval;
            // When a round ran late, the next one is set one Interval after now instead of
            // catching up. For example, with Interval 300 and a round that ends 700 ms late, it is
            // set 300 ms ahead rather than running back to back.
            if (next < Clock::now())
                next = Clock::now() + FOptions.Interval;
        }
    }
}

void TDeputies::Apply(int console, const std::string& text)
{
    link::TPanelStatus& status = FSim.Status(console);
    TSeat& seat = FSeats[console];
    std::uint8_t lamp = 0;
    if (text == link::CommandText(link::cmdVoteMode)) {
        EnterVote(console);
    } else if (text == link::CommandText(link::cmdWorkMode) || text == link::CommandText(link::cmdTestMode)) {
        // The secret vote is over: the own card goes back, and the
        // announcement holds no longer.
        if (ReturnOwnCard(console) && !FOptions.SecretFlag.empty())
            ::unlink(FOptions.SecretFlag.c_str());
        // Vote is reset and a pending key is dropped, so a delay that has not yet run out presses
        // no key after the vote ends.
        status.Mode = text == link::CommandText(link::cmdWorkMode) ? kModeWork : kModeTest;
        status.Vote = 0;
        seat.Pending = false;
    } else if (CourierLamp(text, lamp)) {
        status.Lamp = lamp;
        seat.Reply = true;
    } else if (text == link::CommandText(link::cmdReboot) || text == link::CommandText(link::cmdReset)) {
        const std::int32_t card = status.Card;
        // The status returns to its defaults, the counter included, and only the card stays. The
        // seat starts over, which drops a pending key, a held key and a reply already due, before
        // a new reply is asked for.
        status = link::TPanelStatus{};
        status.Card = card;
        seat = TSeat{};
        seat.Reply = true;
    } else if (text == link::CommandText(link::cmdReread) || text == link::CommandText(link::cmdPing) ||
               text == "ping" || text == "?") {
        seat.Reply = true;
    }
}

void TDeputies::EnterVote(int console)
{
    link::TPanelStatus& status = FSim.Status(console);
    TSeat& seat = FSeats[console];
    status.Mode = kModeVote;
    status.Vote = 0;
    seat.Pending = false;
    seat.Reply = true;
    // A console without a card still enters vote mode and replies, but the vote is not counted and
    // no key is chosen.
    if (!HasCard(console))
        return;
    {
        std::lock_guard lock(FLock);
        ++FCounts.Votes;
    }
    std::uniform_int_distribution<int> percent(0, 99);
    if (percent(FRandom) < FOptions.SilentPercent)
        return;
    // Second draw in 0..99. With the defaults ForPercent 70 and AgainstPercent 20, draws 0..69
    // give key 1 (for), 70..89 give 2 (against) and 90..99 give 3 (abstain).
    const int choice = percent(FRandom);
    seat.Key = choice < FOptions.ForPercent                            ? 1
               : choice < FOptions.ForPercent + FOptions.AgainstPercent ? 2
                                                                        : 3;
    // The upper bound is raised to at least KeyDelayMin, so a maximum below the minimum makes
    // every delay exactly the minimum.
    std::uniform_int_distribution<long long> delay(FOptions.KeyDelayMin.count(),
                                                   std::max(FOptions.KeyDelayMin, FOptions.KeyDelayMax).count());
    seat.KeyAt = Clock::now() + std::chrono::milliseconds(delay(FRandom));
    seat.Pending = true;
}

bool TDeputies::SecretAnnounced() const
{
    struct stat st {};
    // The announcement exists only while the flag file can be stat'ed; with no SecretFlag, every
    // vote is open.
    return !FOptions.SecretFlag.empty() && ::stat(FOptions.SecretFlag.c_str(), &st) == 0;
}

// Every deputy in vote mode with the own card in the console swaps it for
// the seat's blank card; the key pressed stays pressed.
void TDeputies::TakeBlankCards()
{
    if (!SecretAnnounced())
        return;
    std::int32_t blank = FOptions.FirstBlankCard;
    for (int console : FConsoles) {
        link::TPanelStatus& status = FSim.Status(console);
        TSeat& seat = FSeats[console];
        // Only a seated console in vote mode whose own card is not already set aside swaps, so
        // repeated rounds swap each console once.
        if (status.Mode == kModeVote && status.Card != -1 && seat.OwnCard == -1) {
            seat.OwnCard = status.Card;
            status.Card = blank;
        }
        // The blank card counts up for every console played, swapped or not, so it depends on the
        // console's position in FConsoles. With FConsoles {5, 9} and FirstBlankCard 900001,
        // console 9 always gets 900002.
        ++blank;
    }
}

bool TDeputies::ReturnOwnCard(int console)
{
    TSeat& seat = FSeats[console];
    // Returns whether a card was set aside, which Apply uses to decide whether a secret vote has
    // ended.
    if (seat.OwnCard == -1)
        return false;
    FSim.Status(console).Card = seat.OwnCard;
    seat.OwnCard = -1;
    return true;
}

// The deputies whose cards the arrivals file holds now sit down: each puts
// the own card into the seat's console, which reports it with this round.
void TDeputies::SeatArrivals()
{
    if (FOptions.Arrivals.empty())
        return;
    struct stat st {};
    if (::stat(FOptions.Arrivals.c_str(), &st) != 0)
        return;
    // The file is read again only when its size or its change time, counted in nanoseconds,
    // differs from the last read; a missing file changes nothing.
    const long long changed = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    if (st.st_size == FArrivalsSize && changed == FArrivalsChanged)
        return;
    FArrivalsSize = st.st_size;
    FArrivalsChanged = changed;
    std::set<std::int32_t> arrived;
    std::ifstream file(FOptions.Arrivals);
    std::string word;
    while (file >> word) {
        long long card = 0;
        try {
            std::size_t used = 0;
            // Base 10 is used, and a word counts only if it is wholly one number: "12a" and words
            // too large for stoll are skipped, and so are zero, negative values and values above
            // the int32 range.
            card = std::stoll(word, &used);
            if (used != word.size())
                continue;
        } catch (const std::exception&) {
            continue;
        }
        if (card > 0 && card <= 0x7FFFFFFF)
            arrived.insert(static_cast<std::int32_t>(card));
    }
    for (auto& [console, seat] : FSeats)
        if (seat.AwaitedCard != -1 && arrived.count(seat.AwaitedCard)) {
            FSim.Status(console).Card = seat.AwaitedCard;
            seat.AwaitedCard = -1;
        }
}

void TDeputies::Round()
{
    const auto now = Clock::now();
    // Arrivals are seated before blank cards are handed out, so a deputy who sits down while a
    // secret vote is running swaps cards in the same round.
    SeatArrivals();
    TakeBlankCards();
    // A courier call somewhere in the hall, on average once per CourierEvery.
    std::vector<int> callers;
    if (FOptions.CourierEvery.count() > 0) {
        std::uniform_int_distribution<long long> chance(0, FOptions.CourierEvery.count() - 1);
        // The chance per round is Interval / CourierEvery. With Interval 300 and CourierEvery
        // 3000, the draw 0..2999 is below 300 one time in ten, which gives one call per 3000 ms on
        // average; when CourierEvery is not above Interval, every round calls.
        if (chance(FRandom) < FOptions.Interval.count()) {
            for (int console : FConsoles) {
                const link::TPanelStatus& s = FSim.Status(console);
                // Only seated deputies in work mode whose lamp is off can call, and one of them is
                // picked at random.
                if (s.Card != -1 && s.Mode == kModeWork && s.Lamp == link::LampOff)
                    callers.push_back(console);
            }
        }
    }
    if (!callers.empty()) {
        std::uniform_int_distribution<std::size_t> pick(0, callers.size() - 1);
        FSim.Status(callers[pick(FRandom)]).Lamp = link::LampGreen;
        std::lock_guard lock(FLock);
        ++FCounts.CourierCalls;
    }
    for (int console : FConsoles) {
        link::TPanelStatus& status = FSim.Status(console);
        TSeat& seat = FSeats[console];
        // A key pressed in the previous round was sent in exactly one status; its field is cleared
        // now, and Vote keeps the choice.
        if (seat.Pressed) {
            // The key was down for one status; it is up again.
            seat.Pressed = false;
            status.KeyFor = status.KeyAgainst = status.KeyAbstain = 0;
        }
        if (seat.Pending && status.Mode == kModeVote && now >= seat.KeyAt) {
            seat.Pending = false;
            seat.Pressed = true;
            status.Vote = seat.Key;
            (seat.Key == 1 ? status.KeyFor : seat.Key == 2 ? status.KeyAgainst : status.KeyAbstain) = kPressed;
            std::lock_guard lock(FLock);
            ++FCounts.KeysPressed;
        }
        FSim.Send(console);
    }
}

} // namespace rudivi::testing
