// The meeting state of the Server: the mode, the current item and speaker,
// the entrance list and the flags of the verbs, guarded by one meeting lock;
// and the active deputies, published as an immutable snapshot.
//
// Lock order: the meeting lock is taken before a database turn and never
// while a thread holds one. The tick, the verb handlers and the result
// routines do their work on the state inside one holding of the lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>
#include <QString>

namespace rudivi::server {

// Mode types: 0 none, 1 speech time, 2 registration, 3 to 11 the vote kinds.
inline constexpr int kModeNone = 0;
inline constexpr int kModeSpeech = 1;
inline constexpr int kModeRegistration = 2;
inline constexpr int kFirstVoteMode = 3;
inline constexpr int kLastVoteMode = 11;

// The running mode. Seconds and the countdown are 32-bit unsigned, so a
// countdown started at 0 wraps on its first step and never ends by itself.
struct ModeState {
    int ModeType = kModeNone;
    std::uint32_t Seconds = 0;
    bool Secret = false;
    bool Paused = false;
    std::uint32_t CountdownSteps = 0;
    std::uint32_t Run = 0; // counts the modes started, so that one start is told from the next

    bool RegistrationOrVote() const { return ModeType >= kModeRegistration; }
};

class StatusPanels;

// "STOP", on the master and on the clone alike: the running mode ends
// without a result (no mode, not secret; the pause flag keeps its value
// until the next start) and the countdown panel is emptied. Returns whether
// a mode ran.
bool StopMode(ModeState& mode, StatusPanels& panels);

// One active deputy as the results and the console reading need it.
struct ActiveDeputy {
    std::int32_t DeputateId = 0;
    std::int32_t Card = -1;
    QString Fio;      // the short name
    QString FullName; // surname, first name and patronymic
};

// The active deputies in their order (surname, first name, second name).
// Never changed after it is built: a refill builds a new one.
class DeputySnapshot {
public:
    DeputySnapshot() = default;
    explicit DeputySnapshot(std::vector<ActiveDeputy> deputies);

    const std::vector<ActiveDeputy>& Deputies() const { return FDeputies; }
    int Count() const { return static_cast<int>(FDeputies.size()); }

    // The first deputy with that card, or nullptr; -1 (no card) finds nobody.
    const ActiveDeputy* FindByCard(std::int32_t card) const;

private:
    std::vector<ActiveDeputy> FDeputies;
};

// The list other threads read: each reader takes the current snapshot and
// keeps it as long as it needs; a refill swaps in a new one, so a reader sees
// either the old or the new list, never a half-filled one.
class DeputyList {
public:
    DeputyList();

    std::shared_ptr<const DeputySnapshot> Current() const;
    void Publish(std::vector<ActiveDeputy> deputies);

private:
    mutable std::mutex FSwap; // held only to copy or swap the pointer
    std::shared_ptr<const DeputySnapshot> FCurrent;
};

// A seat of the hall as the meeting keeps it: the fields of the seat table
// that the console reading, the results and the verbs use. Seat numbers are
// indexes into the table.
struct MeetingSeat {
    QString IP;             // the console's address
    QString PlanName;       // the seat's name in the plan text (empty when none)
    QString Rem;            // the name shown for the seat
    int Mic = 0;            // the microphone number
    std::uint32_t Color = 0; // the console state of the last reading ($00BBGGRR)
    std::int32_t Card = -1; // the card in the seat's console, -1 none
    int Vote = 0;           // TVote
    bool Call = false;      // a courier call is pending
};

// A list the Mixer sent with "SENDLIST" and the Server relayed: its lines
// (a line list) and their seats (a packed list).
struct RelayedList {
    QString Lines;
    QByteArray Seats;
};

// The kinds of list the Server relays from the Mixer and keeps.
inline bool IsRelayedListKind(const QString& kind)
{
    return kind == QLatin1String("on") || kind == QLatin1String("request") || kind == QLatin1String("request2");
}

// The state the verbs, the tick and the results share.
struct MeetingState {
    ModeState Mode;
    std::vector<MeetingSeat> Seats;
    std::vector<std::int32_t> BlankCards; // cards accepted in secret votes
    QString ItemRussian, ItemVelmor;       // the current item
    QString SpeakerRussian, SpeakerVelmor; // the current speaker
    bool ItemKnown = false; // "CHAPTER" or "CLEAR" came since the start
    // A registration's or vote's result went to the board after the last
    // item, "CLEAR" or "STOP": the board shows it until the next of them.
    bool BoardShowsResult = false;
    // The last list of each kind ("on", "request", "request2") relayed since
    // the start, told to a display that logs in later.
    std::map<QString, RelayedList> MixerLists;
    QByteArray Entrance;                   // packed list of cards
    bool ChairSend = true;
    bool StopSend = false;

    int EntranceCount() const { return static_cast<int>(Entrance.size() / 4); }
};

// The one meeting lock and the state behind it.
class MeetingModel {
public:
    // Runs work(state) under the meeting lock and returns what it returns.
    template <class Work>
    auto With(Work&& work)
    {
        std::lock_guard<std::mutex> hold(FLock);
        return work(FState);
    }

    DeputyList& Deputies() { return FDeputies; }

private:
    std::mutex FLock;
    MeetingState FState;
    DeputyList FDeputies;
};

} // namespace rudivi::server
