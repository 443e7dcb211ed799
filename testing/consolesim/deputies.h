#pragma once
// The deputies of a simulated hall: the consoles played keep sending their
// status, and those that hold a card behave as a deputy at them would. They
// follow the commands Padmux sends them (to each console or to all on the
// broadcast port): "Vote" puts a console into vote mode and most deputies press
// a key after a short random delay, a few press none; "Work" and "Test" end
// it; the courier commands set the courier lamp; "RRead", "Ping", "ping" and
// "?" are answered with the status at once; "Reboot" and "Reset" start the
// console's counter again. Now and then a deputy in work mode calls a courier
// (the lamp turns green until the courier's command changes it). In a secret
// vote (announced by the presence of a file, as the chairman announces it in
// the hall) each deputy takes a blank card into the console for the vote and
// puts the own card back when the console returns to work mode, which ends
// the announcement (the file is removed). When the hall is entered through
// the entrance desk (an arrivals file, the cards of the deputies who passed
// it), a deputy's seat stays empty (no card) until the deputy's card is in
// that file; then the deputy sits down and puts the card in.
#include "testing/consolesim/console_sim.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace rudivi::testing {

struct TDeputiesOptions {
    std::chrono::milliseconds Interval{300};
    // The key comes this long after "Vote", evenly spread.
    std::chrono::milliseconds KeyDelayMin{700};
    std::chrono::milliseconds KeyDelayMax{5000};
    // Deputies (of every hundred) who press no key in a vote.
    int SilentPercent = 8;
    // Of those who press: for, against; the rest abstain.
    int ForPercent = 70;
    int AgainstPercent = 20;
    // The hall's mean time between two courier calls; 0: none.
    std::chrono::milliseconds CourierEvery{0};
    unsigned Seed = std::random_device{}();
    // While this file exists a vote is secret; the deputies remove it when
    // that vote ends. Empty: every vote is open.
    std::string SecretFlag;
    // The blank cards handed out for a secret vote: the n-th console played
    // gets FirstBlankCard + n.
    std::int32_t FirstBlankCard = 900001;
    // The cards of the deputies who passed the entrance desk, as numbers
    // separated by white space, read again whenever the file changes. Empty:
    // every deputy is seated from the start.
    std::string Arrivals;
};

class TDeputies {
public:
    // Plays `consoles` of `sim`, whose statuses (cards) are set already; it
    // takes the simulator's receive hook while it lives.
    TDeputies(TConsoleSim& sim, std::vector<int> consoles, TDeputiesOptions options = {});
    ~TDeputies();
    TDeputies(const TDeputies&) = delete;
    TDeputies& operator=(const TDeputies&) = delete;

    // Sends and follows from a thread of its own.
    void Start();
    void Stop();
    // Runs until `duration` has passed (0: until Stop from another thread).
    void RunFor(std::chrono::milliseconds duration);

    // A datagram Padmux sent to a console or to all (BroadcastListener).
    void OnReceived(int console, const std::string& text);

    // Counters for tests and the program's summary.
    struct TCounts {
        int Votes = 0;        // "Vote" commands taken (each console once)
        int KeysPressed = 0;
        int CourierCalls = 0;
    };
    TCounts Counts() const;

private:
    struct TSeat {
        bool Pending = false;
        std::chrono::steady_clock::time_point KeyAt;
        std::uint8_t Key = 0;
        bool Pressed = false; // the key is down in the next status
        bool Reply = false;   // send the status at once
        std::int32_t OwnCard = -1; // kept aside while a blank card is in the console
        std::int32_t AwaitedCard = -1; // the deputy's card while the deputy is not in the hall
    };
    void Loop(std::chrono::steady_clock::time_point end, bool bounded);
    void Apply(int console, const std::string& text);
    void EnterVote(int console);
    void Round();
    bool HasCard(int console) const;
    bool SecretAnnounced() const;
    void SeatArrivals();
    void TakeBlankCards();
    bool ReturnOwnCard(int console);

    TConsoleSim& FSim;
    std::vector<int> FConsoles;
    TDeputiesOptions FOptions;
    std::mt19937 FRandom;
    std::map<int, TSeat> FSeats;
    // The arrivals file as last read: its size and change time.
    long long FArrivalsSize = -1;
    long long FArrivalsChanged = -1;

    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::pair<int, std::string>> FInbox;
    bool FStop = false;
    TCounts FCounts;
    std::thread FThread;
};

} // namespace rudivi::testing
