// The Server's side of the console block: one reading of every console into
// the seat table (cards, votes, courier calls, liveness and errors, the lamp
// test), the card changes for the Mixer, the call list for Call, and the mode
// and lamp commands.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "link/panels.h"

namespace rudivi::server {

class ConsolePushes;
class DeputySnapshot;
class MeetingLog;
class MeetingRecords;
struct MeetingSeat;
struct MeetingState;

// Console states kept in a seat's Color ($00BBGGRR), which is also the seat's
// outline on the hall picture.
inline constexpr std::uint32_t kSeatNoConsole = 0x00FFFFFF; // white: never read again
inline constexpr std::uint32_t kSeatNotHeard = 0x00C0C0C0;  // silver
inline constexpr std::uint32_t kSeatError = 0x000000FF;     // red
inline constexpr std::uint32_t kSeatNoCard = 0x009FBFDF;    // light brown
inline constexpr std::uint32_t kSeatWithCard = 0x009FDFBF;  // light green

// The call list for Call: one line per seat with a pending courier call, in
// seat order (the card as eight upper-case hexadecimal digits, then the
// seat's name), and their seats.
void CallListOf(const std::vector<MeetingSeat>& seats, QStringList& lines, std::vector<std::int32_t>& callSeats);

// Console modes as the Server reads them.
inline constexpr std::uint8_t kConsoleTestMode = 0;
inline constexpr std::uint8_t kConsoleWorkMode = 1;

// The console index of a seat address: the number after the last "." minus
// 100, or -1 when the address has no such number or it is not 100 to 243.
int GetPanelIdx(const QString& ip);
// The consoles the seats of the table name, each once, in seat order.
std::vector<int> SeatConsoles(const std::vector<MeetingSeat>& seats);

// One pending card change for the Mixer.
struct CardChange {
    int Seat = 0;
    QString Card; // nine-digit text or "-1"
};

// What a console record shows of the console's last report, read without
// its lock (single aligned loads): heard at all, and the counter of its last
// status datagram, which moves with every datagram Padmux takes.
struct ConsoleMark {
    bool Alive = false;
    std::uint32_t Counter = 0;
    // Padmux holds no socket on the console's port (another socket has it):
    // the console cannot be heard until the port is free.
    bool Unbound = false;
};
using ConsoleMarks = std::array<ConsoleMark, link::ConsoleCount>;

// What one reading reads besides the seat table.
struct ReadingContext {
    const DeputySnapshot& Deputies;
    std::int32_t NowMs; // the millisecond tick count, for the lamp test
    // The reading a result is taken from: a lock found stuck before is
    // waited for again, since a console skipped now loses its key.
    bool Final = false;
};

// Where one reading goes.
struct ReadingCalls {
    MeetingLog& Log;
    ConsolePushes& Pushes;
    MeetingRecords& Records;
};

class ConsoleControl {
public:
    // `block` may be null (no console block): readings and commands then do
    // nothing. A record lock that cannot be taken within `lockLimit` skips
    // that console for the reading.
    explicit ConsoleControl(link::TPanelsBlock* block,
                            std::chrono::milliseconds lockLimit = link::DefaultLockLimit);

    // The block of a Server that became master after this was made (a
    // clone's takeover); set before any reading or command.
    void SetBlock(link::TPanelsBlock* block) { FBlock = block; }
    // Whether there are consoles to command (a master's block).
    bool HasBlock() const { return FBlock != nullptr; }

    // One reading of all consoles into state.Seats; runs under the meeting
    // lock. Returns the text of status panel 3 (cards in the hall), empty
    // when there is no block.
    QString GetPanelState(MeetingState& state, const ReadingContext& context, ReadingCalls& calls);

    // The header's heartbeat (Padmux's last tick), none without a block.
    std::optional<double> Heartbeat() const;
    // Every console's mark, without taking the records' locks (a stopped
    // Padmux may hold one); all not alive without a block.
    ConsoleMarks Marks() const;

    // A command for all consoles, through the header's Command.
    bool PanelsSetMode(link::TCommand mode);
    // The courier lamp of one console: 0 off, 4 yellow, 16 red, 64 green;
    // any other value writes nothing. False when nothing was written.
    bool PanelLedCourier(int console, int lamp);
    // PanelLedCourier for consoles 0 to 143 in order.
    void PanelsLed(int lamp);

    // The lists this reading keeps between readings.
    const std::vector<CardChange>& PendingCardChanges() const { return FCardChanges; }
    const QStringList& CallLines() const { return FCallLines; }
    const std::vector<std::int32_t>& CallSeats() const { return FCallSeats; }

private:
    struct SeatEvent {
        std::uint16_t Event;
        int Seat;
        QString Name;    // the seat's Rem at the reading
        QString Address; // its console address
    };
    struct Reading;

    void ReadSeat(Reading& r, int seat);
    void ReadLiveness(Reading& r, int index, std::uint32_t oldColor, const link::TPanelState& rec);
    void LampTest(Reading& r, link::TPanelState& rec);
    void ReadCardAndVote(Reading& r, int seat, const link::TPanelState& rec);
    void ReadCourier(Reading& r, int seat, const link::TPanelState& rec);
    void NoteCardChange(int seat, const QString& card);
    void RebuildCallList(const std::vector<MeetingSeat>& seats);

    link::TPanelsBlock* FBlock;
    std::chrono::milliseconds FLockLimit;
    std::vector<CardChange> FCardChanges;
    QStringList FCallLines;
    std::vector<std::int32_t> FCallSeats;
    // A console whose lock could not be taken is logged once, until its lock
    // is taken again.
    std::array<bool, link::ConsoleCount> FLockStuck {};
};

} // namespace rudivi::server
