// mixer_burst: the Mixer's program logic (in process, its tick at 1000 ms)
// logged in to the real Server with the real PostgreSQL, the central unit
// double as its unit, and a scripted Chairman pinging every 500 ms.
// Each round the unit writes 300 events (14, 15, 7, 6 over the 144 seats) in
// six merged writes. Measured from the last write:
//   1. until the seat table holds every final state and the plan has been
//      drawn with them;
//   2. until the Chairman holds the final "on", "request" and "request2";
// and the "SENDLIST" pushes the Chairman got per list in the round, against
// the ticks the round lasted.
// Run it through bench/mixer_burst/run.sh [BUILD_DIR] [ROUNDS].
#include "mixer/mixer_program.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/unitsim/unit_sim.h"
#include "testing/wsclient/ws_client.h"

#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

using namespace rudivi;
using namespace rudivi::mixer;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSeats = 144;
constexpr int kTickMs = 1000;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct TEvent {
    std::uint16_t fnId;
    int seat;
};

// The burst and, for its final state, which seats end on and requesting.
std::vector<TEvent> Burst(int round)
{
    std::vector<TEvent> events;
    const int shift = round % 2; // rounds alternate so each one changes the lists
    for (int s = 0; s < 100; ++s) events.push_back({14, s});
    for (int s = 0; s < 50; ++s) events.push_back({15, s});
    for (int s = 100; s < 144; ++s) events.push_back({7, s});
    for (int s = 50; s < 100; ++s) events.push_back({7, s});
    for (int s = 50; s < 100; ++s) events.push_back({6, s});
    for (int s = shift; s < 6 + shift; ++s) events.push_back({14, s});
    return events;
}

rudivi::testing::TBytes Body(const TEvent& e)
{
    const auto mic = static_cast<std::uint8_t>(e.seat + 1); // the demo hall: seat i has microphone i + 1
    if (e.fnId == 7)
        return {0, 0, 0, 0, mic, 0, 0, 0};
    if (e.fnId == 6)
        return {mic, 0, 0, 0};
    return {mic, 0};
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QGuiApplication app(argc, argv);
    auto env = rudivi::testing::PgTestEnv::FromEnvironment();
    if (!env) {
        std::fprintf(stderr, "mixer_burst: no PostgreSQL cluster (run bench/mixer_burst/run.sh)\n");
        return 1;
    }
    server::testing::TServerFolder folder(*env, "mixer_burst", false);
    server::testing::TServerRun serverRun(folder);
    serverRun.WaitForLine(QStringLiteral("заседание"));

    rudivi::testing::TUnitSim unit(rudivi::testing::TUnitSim::Options{"127.0.0.1", true});
    for (std::uint16_t mic = 1; mic <= kSeats; ++mic)
        unit.State().Connected.emplace_back(mic, 0);

    rudivi::testing::TWsClient chairman(QStringLiteral("127.0.0.1"), 33000);
    for (int i = 0; i < 100 && !chairman.LogIn(QStringLiteral("Chairman")); ++i)
        QThread::msleep(200);
    chairman.StartPinging(500);

    QTemporaryDir mixerDir;
    {
        QFile cfg(mixerDir.path() + QStringLiteral("/Mixer.cfg"));
        cfg.open(QIODevice::WriteOnly);
        cfg.write("[NTP]\r\nServer=\r\n[Main]\r\nDCN=127.0.0.1\r\nDCN2=127.0.0.2\r\n[Video]\r\nPort=None\r\n");
    }
    TMixerOptions options;
    options.programDir = mixerDir.path() + QLatin1Char('/');
    options.link.tickIntervalMs = kTickMs;
    options.link.findServer = [](QString& found) {
        found = QStringLiteral("127.0.0.1");
        return true;
    };
    bool planDirty = false;
    TMixerView view;
    view.repaintPlan = [&] { planDirty = true; };
    view.repaintSeat = [&](int) { planDirty = true; };
    TMixerProgram mixer(options, view);
    if (!mixer.FormCreate()) {
        std::fprintf(stderr, "mixer_burst: the Mixer did not start\n");
        return 1;
    }
    QImage surface(1000, 700, QImage::Format_RGB32);
    auto pump = [&](const std::function<bool()>& done, int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (done())
                return true;
        }
        return done();
    };
    // Guests and deputies: the last 24 seats are named "Депутат", so both
    // request lists fill.
    for (int s = 120; s < kSeats; ++s)
        mixer.Plan().Seats[s].Rem = QStringLiteral("Депутат");
    pump([&] { return mixer.Plan().Seats[0].MicState == msOff; }, 20000);

    std::vector<double> seatsMs, chairmanMs, ticks;
    std::map<QString, std::vector<int>> sends;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<TEvent> events = Burst(round);
        // The final state the burst leaves.
        std::vector<TMicState> final(kSeats, msOff);
        for (const TEvent& e : events)
            final[e.seat] = e.fnId == 14 ? msOn : e.fnId == 7 ? msRequest : msOff;
        for (int s = 0; s < kSeats; ++s) // what came before stays unless the burst changed it
            if (std::none_of(events.begin(), events.end(), [&](const TEvent& e) { return e.seat == s; }))
                final[s] = mixer.Plan().Seats[s].MicState;
        // Wait for a tick to pass so the round starts clean.
        pump([] { return false; }, 1500);
        std::map<QString, int> before;
        for (const auto& push : chairman.PushesOf(QStringLiteral("SENDLIST")))
            ++before[push.Values.value(0).AsText()];

        Clock::time_point lastWrite;
        const std::size_t perWrite = events.size() / 6;
        for (std::size_t i = 0; i < events.size(); i += perWrite) {
            const std::size_t n = std::min(perWrite, events.size() - i);
            unit.MergeNext(static_cast<int>(n));
            for (std::size_t k = i; k < i + n; ++k)
                unit.SendEvent(4, events[k].fnId, Body(events[k]));
            lastWrite = Clock::now();
        }
        planDirty = false;
        bool drawn = false;
        auto seatsDone = [&] {
            for (int s = 0; s < kSeats; ++s)
                if (mixer.Plan().Seats[s].MicState != final[s])
                    return false;
            if (planDirty || !drawn) {
                THallCanvas canvas;
                canvas.Image = &surface;
                mixer.Plan().DrawSeats(canvas, false, 7);
                drawn = true;
                planDirty = false;
            }
            return true;
        };
        pump(seatsDone, 10000);
        seatsMs.push_back(Ms(Clock::now() - lastWrite));

        auto text = [](const TItemList& l) {
            QString t;
            for (const QString& s : l.Texts())
                t += s + QStringLiteral("\r\n");
            return t;
        };
        const QString on = text(mixer.Model().ActiveListSorted());
        const QString request = text(mixer.Model().listRequest), request2 = text(mixer.Model().listRequest2);
        auto holds = [&](const QString& kind, const QString& expected) {
            std::optional<QString> last;
            for (const auto& push : chairman.PushesOf(QStringLiteral("SENDLIST")))
                if (push.Values.size() == 3 && push.Values[0].AsText() == kind)
                    last = push.Values[1].AsText();
            return last && *last == expected;
        };
        const bool held = pump([&] { return holds(QStringLiteral("on"), on) && holds(QStringLiteral("request"), request) &&
                                            holds(QStringLiteral("request2"), request2); },
                               10000);
        if (!held)
            std::printf("  round %d: the Chairman never held the final lists\n", round);
        const auto served = Clock::now();
        chairmanMs.push_back(Ms(served - lastWrite));
        // Let the last pushes of the round arrive, then count them.
        pump([] { return false; }, 1200);
        ticks.push_back(std::ceil(Ms(Clock::now() - lastWrite) / kTickMs));
        std::map<QString, int> count;
        for (const auto& push : chairman.PushesOf(QStringLiteral("SENDLIST")))
            ++count[push.Values.value(0).AsText()];
        for (const char* kind : {"on", "request", "request2"})
            sends[QString::fromLatin1(kind)].push_back(count[QString::fromLatin1(kind)] - before[QString::fromLatin1(kind)]);
    }

    std::printf("mixer_burst: %d rounds of 300 events in 6 merged writes, tick %d ms, Chairman pings every 500 ms\n",
                rounds, kTickMs);
    std::printf("  last write -> seats and plan show every state: median %.1f ms, max %.1f ms\n", Median(seatsMs),
                *std::max_element(seatsMs.begin(), seatsMs.end()));
    std::printf("  last write -> Chairman holds the final on/request/request2: median %.1f ms, max %.1f ms\n",
                Median(chairmanMs), *std::max_element(chairmanMs.begin(), chairmanMs.end()));
    for (const auto& [kind, counts] : sends) {
        std::printf("  SENDLIST \"%s\" per round:", kind.toUtf8().constData());
        for (int c : counts)
            std::printf(" %d", c);
        std::printf("\n");
    }
    std::printf("  ticks per round (last write to counting):");
    for (double t : ticks)
        std::printf(" %.0f", t);
    std::printf("\n");
    mixer.FormDestroy();
    return 0;
}
