#pragma once
// The two shared blocks of the console services, byte for byte:
//   "VotingPanels"   (10264 bytes): Padmux mirrors the 144 seat consoles in it
//                    and sends them the commands the Server leaves in it;
//   "VotingExchange" (18 bytes): Relayon's heartbeat.
// Every multi-byte field is little-endian (the machine's own order, checked
// below); offsets are bytes from the start of the block. The console commands
// (TCommand) with their texts and the console error codes live here too, so
// that the Server and Padmux read one definition.
#include <atomic>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <QDateTime>

namespace rudivi::link {

static_assert(std::endian::native == std::endian::little, "the shared blocks are little-endian");

constexpr const char* PanelsBlockName = "VotingPanels";
constexpr const char* ExchangeBlockName = "VotingExchange";
constexpr int ConsoleCount = 144;   // consoles 0..143
constexpr int PanelRecordCount = 256; // records 144..255 are reserved

struct TPanelsHeader {
    double Heartbeat;       // 0: local date-time of Padmux's last tick
    uint8_t Changed;        // 8: 1 when a console record changed since the Server looked
    uint8_t Reserved9[3];
    uint32_t CardCount;     // 12: consoles alive with a card inserted
    uint8_t Lock;           // 16: lock of Command: 1 free, 0 held
    uint8_t Command;        // 17: broadcast TCommand for all consoles
    uint8_t Reserved18[6];
};

struct TPanelState {
    int32_t Card;           // 0: card in the slot, -1 none
    uint8_t KeyFor;         // 4
    uint8_t KeyAgainst;     // 5
    uint8_t KeyAbstain;     // 6
    uint8_t HeldFor;        // 7
    uint8_t HeldAgainst;    // 8
    uint8_t HeldAbstain;    // 9
    uint8_t Vote;           // 10: 0 none, 1 for, 2 against, 3 abstain
    uint8_t Mode;           // 11: 0 test, 1 work, 2 vote
    uint8_t Lamp;           // 12: 0 off, 0x40 green, 0x04 yellow, 0x10 red
    uint8_t Spare13;        // 13: carried through without meaning
    uint8_t Alive;          // 14: 1 while the console is heard
    uint8_t Error;          // 15: TPanelError
    int32_t ErrorDetail;    // 16
    uint32_t Counter;       // 20: counter of the last status datagram
    int32_t Age;            // 24: Padmux ticks since the last datagram, -1 never heard
    uint8_t Lock;           // 28: lock of bytes 0..29: 1 free, 0 held
    uint8_t Command;        // 29: pending TCommand for this console
    // 30: 1 while Padmux holds no socket on the console's port because
    // another socket has it: the console cannot be heard until it is free.
    // Padmux alone writes it (a single store, no lock), the Server reads it.
    uint8_t Unbound;
    uint8_t Reserved31;
    int32_t CycleTick;      // 32: the Server's own (lamp cycle)
    int32_t CycleCount;     // 36: the Server's own, -1 idle
};

struct TPanelsBlock {
    TPanelsHeader Header;
    TPanelState Panels[PanelRecordCount];
};

struct TExchangeHeader {
    double Heartbeat;       // 0: local date-time of Relayon's last tick
    uint8_t Reserved8[10];  // 8: Relayon writes 0 to byte 8 at start
};

constexpr int PanelsBlockSize = 10264;
constexpr int ExchangeBlockSize = 18;

static_assert(sizeof(TPanelsHeader) == 24);
static_assert(offsetof(TPanelsHeader, Changed) == 8);
static_assert(offsetof(TPanelsHeader, CardCount) == 12);
static_assert(offsetof(TPanelsHeader, Lock) == 16);
static_assert(offsetof(TPanelsHeader, Command) == 17);
static_assert(sizeof(TPanelState) == 40);
static_assert(offsetof(TPanelState, KeyFor) == 4);
static_assert(offsetof(TPanelState, HeldAbstain) == 9);
static_assert(offsetof(TPanelState, Vote) == 10);
static_assert(offsetof(TPanelState, Mode) == 11);
static_assert(offsetof(TPanelState, Lamp) == 12);
static_assert(offsetof(TPanelState, Spare13) == 13);
static_assert(offsetof(TPanelState, Alive) == 14);
static_assert(offsetof(TPanelState, Error) == 15);
static_assert(offsetof(TPanelState, ErrorDetail) == 16);
static_assert(offsetof(TPanelState, Counter) == 20);
static_assert(offsetof(TPanelState, Age) == 24);
static_assert(offsetof(TPanelState, Lock) == 28);
static_assert(offsetof(TPanelState, Command) == 29);
static_assert(offsetof(TPanelState, Unbound) == 30);
static_assert(offsetof(TPanelState, CycleTick) == 32);
static_assert(offsetof(TPanelState, CycleCount) == 36);
static_assert(sizeof(TPanelsBlock) == PanelsBlockSize);
static_assert(offsetof(TExchangeHeader, Reserved8) == 8);
// The struct is padded to 24 for the double's alignment; the block is 18.
static_assert(offsetof(TExchangeHeader, Reserved8) + sizeof(TExchangeHeader::Reserved8) == ExchangeBlockSize);

// Bytes of a console record that the record's lock guards (Card to Command),
// that Padmux writes from a datagram (Card to Age) and that count as a change
// the Server must look at (Card to ErrorDetail).
constexpr std::size_t PanelGuardedBytes = 30;
constexpr std::size_t PanelWrittenBytes = 28;
constexpr std::size_t PanelChangeBytes = 20;

// Console commands (one byte in the block).
enum TCommand : uint8_t {
    cmdNone = 0,
    cmdPing = 1,
    cmdReset = 2,
    cmdReboot = 3,
    cmdTestMode = 4,
    cmdWorkMode = 5,
    cmdVoteMode = 6,
    cmdBlack1 = 7,
    cmdGreen1 = 8,
    cmdYellow1 = 9,
    cmdRed1 = 10,
    cmdBlack2 = 11,
    cmdGreen2 = 12,
    cmdYellow2 = 13,
    cmdRed2 = 14,
    cmdReread = 15,
};
constexpr uint8_t LastCommand = cmdReread;

// The text sent to a console for a command; empty for cmdNone and for any
// byte that is not a command.
std::string_view CommandText(uint8_t command);

// Reported courier lamp values and the courier command for each.
constexpr uint8_t LampOff = 0x00;
constexpr uint8_t LampGreen = 0x40;
constexpr uint8_t LampYellow = 0x04;
constexpr uint8_t LampRed = 0x10;
// cmdNone for a lamp value that is none of the four.
TCommand CourierCommandForLamp(uint8_t lamp);

// Console error codes (TPanelState::Error).
enum TPanelError : uint8_t {
    peNone = 0,
    peRestarted = 1,    // the counter went back to 0
    peMessagesLost = 2, // the counter jumped by more than 1; detail = missed
    peNoMessages = 3,   // silent for 2 ticks; detail = 1000
    peCorrupt = 4,      // set by nobody, still reported by the Server
    peLost = 5,         // silent for 4 ticks
    peFound = 6,        // a lost console was heard again
};

// Lock bytes: taken by atomically exchanging 0 into the byte (any other value
// it held means free), released by storing 1. A wait polls every 1 ms and
// gives up after `limit`, so that a lock left taken by a process that died
// holding it never hangs a thread: the caller skips that record this round.
constexpr std::chrono::milliseconds DefaultLockLimit {200};
bool TakeLock(uint8_t& lock, std::chrono::milliseconds limit = DefaultLockLimit);
void ReleaseLock(uint8_t& lock);

// Holds a lock for a scope when it could be taken.
class TLockHolder {
public:
    explicit TLockHolder(uint8_t& lock, std::chrono::milliseconds limit = DefaultLockLimit)
        : FLock(lock), FHeld(TakeLock(lock, limit)) {}
    ~TLockHolder() { if (FHeld) ReleaseLock(FLock); }
    TLockHolder(const TLockHolder&) = delete;
    TLockHolder& operator=(const TLockHolder&) = delete;
    bool Held() const { return FHeld; }

private:
    uint8_t& FLock;
    bool FHeld;
};

// The fields written without a lock are single aligned stores.
template <typename T>
void StoreShared(T& field, T value) { std::atomic_ref<T>(field).store(value, std::memory_order_release); }
template <typename T>
T LoadShared(T& field) { return std::atomic_ref<T>(field).load(std::memory_order_acquire); }

// A local date-time as the blocks keep it: days since 1899-12-30 00:00 local
// time, the time of day as the fraction.
double DateTimeToValue(const QDateTime& local);
QDateTime ValueToDateTime(double value);
double NowValue();

// Initial values: what Padmux writes when it starts (header and records 0 to
// 143; records 144 to 255 are left alone), and what Relayon writes.
void InitPanelState(TPanelState& state);
void InitPanelsBlock(TPanelsBlock& block, double now);
// True for a block no Padmux has written yet: a fresh block reads as zeros,
// so its locks read as held.
bool PanelsBlockUnwritten(TPanelsBlock& block);
void InitExchangeBlock(TExchangeHeader& exchange, double now);

// Console status datagram (console to Padmux, 20 bytes, little-endian, no
// checksum). Key bytes: low nibble non-zero = pressed, high nibble = held.
constexpr uint32_t PanelMagic = 0x8001C2DE;
constexpr std::size_t PanelStatusSize = 20;

struct TPanelStatus {
    uint32_t Magic = PanelMagic; // 0: kind tag
    int32_t Card = -1;           // 4
    uint8_t Mode = 1;            // 8
    uint8_t KeyFor = 0;          // 9
    uint8_t KeyAgainst = 0;      // 10
    uint8_t KeyAbstain = 0;      // 11
    uint8_t Vote = 0;            // 12
    uint8_t Lamp = 0;            // 13
    uint8_t Spare = 0;           // 14: carried into Spare13
    uint8_t Unused = 0;          // 15: not read
    uint32_t Counter = 0;        // 16
};
static_assert(sizeof(TPanelStatus) == PanelStatusSize);
static_assert(offsetof(TPanelStatus, Counter) == 16);

// The 20 bytes of a status datagram.
std::string EncodePanelStatus(const TPanelStatus& status);
// Reads a status datagram from exactly the `length` bytes that arrived: false
// (and `status` untouched) when they are fewer than 20 or the kind tag is not
// PanelMagic. Bytes after the 20th are not read.
bool DecodePanelStatus(const char* data, std::size_t length, TPanelStatus& status);

// The block views: the memory of a mapped block of the right size.
inline TPanelsBlock& PanelsView(void* memory) { return *static_cast<TPanelsBlock*>(memory); }
inline TExchangeHeader& ExchangeView(void* memory) { return *static_cast<TExchangeHeader*>(memory); }

} // namespace rudivi::link
