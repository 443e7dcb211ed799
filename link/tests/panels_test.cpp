/*
 * Checks the shared panels block byte for byte against fixed offsets, the rules that decide
 * whether a block was ever written, the exchange block's start values, the command texts and
 * lamp-to-courier mapping, the byte locks taken by exchange (including across processes),
 * day-number date values and the 20-byte status datagram. Each test works on raw memory through
 * PanelsView or ExchangeView and reads it back with the Read helper, so any shift in the struct
 * layout shows up as a failed offset check.
 */
#include "link/panels.h"

#include "link/shared_memory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace rudivi::link;

namespace {

template <typename T>
T Read(const unsigned char* bytes, std::size_t offset)
{
    // Copies the bytes out with memcpy so a double or an int32 can be read at any offset, aligned
    // or not, without reinterpreting the raw buffer as another type.
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

} // namespace

TEST(Panels, InitialBlockByteForByte)
{
    // Filling with 0xAA rather than zero makes every byte InitPanelsBlock leaves untouched
    // recognisable, both inside the records and in the reserved tail.
    std::vector<unsigned char> memory(PanelsBlockSize, 0xAA);
    TPanelsBlock& block = PanelsView(memory.data());
    InitPanelsBlock(block, 46000.25);
    const unsigned char* b = memory.data();

    // Header layout: heartbeat double at 0, Changed at 8, CardCount uint32 at 12, lock byte at 16
    // (1 means free), command byte at 17; the records start at 24.
    EXPECT_EQ(Read<double>(b, 0), 46000.25);
    EXPECT_EQ(b[8], 1);        // Changed
    EXPECT_EQ(Read<uint32_t>(b, 12), 0u); // CardCount
    EXPECT_EQ(b[16], 1);       // Lock free
    EXPECT_EQ(b[17], 0);       // Command none
    for (int n = 0; n < ConsoleCount; ++n) {
        // Each record is 40 bytes from offset 24, so record 2 starts at 24 + 80 = 104 and record
        // 143 at 5744.
        const unsigned char* r = b + 24 + 40 * n;
        EXPECT_EQ(Read<int32_t>(r, 0), -1) << n; // Card
        for (int i = 4; i <= 10; ++i)
            EXPECT_EQ(r[i], 0) << n << ":" << i; // keys, held, Vote
        EXPECT_EQ(r[11], 1);                     // Mode work
        for (int i = 12; i <= 15; ++i)
            EXPECT_EQ(r[i], 0);                  // Lamp, Spare13, Alive, Error
        EXPECT_EQ(Read<int32_t>(r, 16), 0);      // ErrorDetail
        EXPECT_EQ(Read<uint32_t>(r, 20), 0u);    // Counter
        EXPECT_EQ(Read<int32_t>(r, 24), -1);     // Age
        EXPECT_EQ(r[28], 1);                     // Lock free
        EXPECT_EQ(r[29], 0);                     // Command
        EXPECT_EQ(Read<int32_t>(r, 32), 0);      // CycleTick
        EXPECT_EQ(Read<int32_t>(r, 36), -1);     // CycleCount
    }
    // Reserved records 144..255 are left alone.
    for (std::size_t i = 24 + 40 * 144; i < memory.size(); ++i)
        ASSERT_EQ(memory[i], 0xAA) << i;
}

// An all-zero block is unwritten, but both a block that InitPanelsBlock set up with heartbeat 0
// and a zero block with only a heartbeat are written, so the test rests on more than the heartbeat
// alone.
TEST(Panels, OnlyAFreshZeroBlockCountsAsUnwritten)
{
    std::vector<unsigned char> memory(PanelsBlockSize, 0);
    TPanelsBlock& block = PanelsView(memory.data());
    EXPECT_TRUE(PanelsBlockUnwritten(block));
    // The Server's own initial values (heartbeat 0) free the locks.
    InitPanelsBlock(block, 0.0);
    // Heartbeat 0 here still counts as written, because Init has set the lock bytes to 1.
    EXPECT_FALSE(PanelsBlockUnwritten(block));
    // A Padmux that wrote its heartbeat and died holding the header's lock
    // left a written block.
    std::fill(memory.begin(), memory.end(), 0);
    block.Header.Heartbeat = 46000.25;
    EXPECT_FALSE(PanelsBlockUnwritten(block));
}

TEST(Panels, FieldsSitAtTheirOffsetsLittleEndian)
{
    std::vector<unsigned char> memory(PanelsBlockSize, 0);
    TPanelsBlock& block = PanelsView(memory.data());
    // Values are chosen so that each byte differs, which exposes both their position and their
    // byte order.
    block.Header.CardCount = 0x01020304;
    block.Panels[143].ErrorDetail = -7;
    block.Panels[143].Counter = 0xA1B2C3D4;
    const unsigned char* r = memory.data() + 24 + 40 * 143;
    EXPECT_EQ(std::vector<unsigned char>(memory.begin() + 12, memory.begin() + 16),
              (std::vector<unsigned char> {4, 3, 2, 1}));
    // ErrorDetail -7 is F9 FF FF FF in two's complement little-endian, followed directly by
    // Counter 0xA1B2C3D4 as D4 C3 B2 A1.
    EXPECT_EQ(std::vector<unsigned char>(r + 16, r + 24),
              (std::vector<unsigned char> {0xF9, 0xFF, 0xFF, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1}));

    std::vector<unsigned char> exchange(ExchangeBlockSize, 0xAA);
    // InitExchangeBlock writes the heartbeat double and byte 8 and leaves the rest of the 0xAA
    // fill alone.
    InitExchangeBlock(ExchangeView(exchange.data()), 1.5);
    EXPECT_EQ(Read<double>(exchange.data(), 0), 1.5);
    EXPECT_EQ(exchange[8], 0);
    EXPECT_EQ(exchange[9], 0xAA); // only byte 8 is written
}

TEST(Panels, CommandTextsAndLampCommands)
{
    const std::vector<std::string_view> texts = {
        "", "Ping", "Reset", "Reboot", "Test", "Work", "Vote",
        "Black Courier", "Green Courier", "Yellow Courier", "Red Courier",
        "Black Sign", "Green Sign", "Yellow Sign", "Red Sign", "RRead"};
    for (std::size_t c = 0; c < texts.size(); ++c)
        EXPECT_EQ(CommandText(static_cast<uint8_t>(c)), texts[c]) << c;
    // Codes outside the table, from 16 up to 255, give an empty text instead of reading past the
    // end.
    EXPECT_EQ(CommandText(16), "");
    EXPECT_EQ(CommandText(255), "");

    EXPECT_EQ(CourierCommandForLamp(0x00), cmdBlack1);
    EXPECT_EQ(CourierCommandForLamp(0x40), cmdGreen1);
    EXPECT_EQ(CourierCommandForLamp(0x04), cmdYellow1);
    EXPECT_EQ(CourierCommandForLamp(0x10), cmdRed1);
    // A lamp value outside the four mapped ones gives cmdNone.
    EXPECT_EQ(CourierCommandForLamp(0x01), cmdNone);
}

TEST(Panels, LockIsAnExchangeOfZeroAndGivesUpWhenLeftTaken)
{
    uint8_t lock = 1;
    // A lock is free at 1; taking it swaps in 0, and a second take fails once its 20 ms wait runs
    // out instead of blocking.
    EXPECT_TRUE(TakeLock(lock));
    EXPECT_EQ(lock, 0);
    EXPECT_FALSE(TakeLock(lock, std::chrono::milliseconds(20)));
    ReleaseLock(lock);
    EXPECT_EQ(lock, 1);
    {
        TLockHolder holder(lock);
        EXPECT_TRUE(holder.Held());
        // The second holder gives up after 5 ms; only the first releases on leaving the scope, so
        // the lock ends at 1.
        TLockHolder second(lock, std::chrono::milliseconds(5));
        EXPECT_FALSE(second.Held());
    }
    EXPECT_EQ(lock, 1); // released once, by the holder that had it
}

TEST(Panels, ALockLeftTakenByADeadProcessDoesNotHang)
{
    {
        TSharedMemory block(PanelsBlockName, PanelsBlockSize);
        // The block is created and initialised in its own scope so that every lock is free before
        // the child process starts.
        InitPanelsBlock(PanelsView(block.Memory()), NowValue());
    }
    const pid_t pid = fork();
    if (pid == 0) {
        TSharedMemory block(PanelsBlockName, PanelsBlockSize);
        // The child never releases the lock, so record 7 stays at 0 after it exits.
        TakeLock(PanelsView(block.Memory()).Panels[7].Lock);
        _exit(0); // dies holding record 7's lock
    }
    int status = 0;
    waitpid(pid, &status, 0);

    TSharedMemory block(PanelsBlockName, PanelsBlockSize);
    TPanelsBlock& panels = PanelsView(block.Memory());
    // The bounded wait returns false instead of hanging; a lock belonging to another record is not
    // affected.
    EXPECT_FALSE(TakeLock(panels.Panels[7].Lock, std::chrono::milliseconds(50)));
    EXPECT_TRUE(TakeLock(panels.Panels[8].Lock));
}

TEST(Panels, DateTimeValues)
{
    // Day 0 is 1899-12-30 at midnight; 1900-01-01 18:00 is two days on plus 18/24, giving 2.75.
    EXPECT_EQ(DateTimeToValue(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_EQ(DateTimeToValue(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
    // The fraction is seconds since midnight over 86400: 9:30:05 is 34205 s.
    EXPECT_EQ(DateTimeToValue(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 5))), 46370 + (9 * 3600 + 30 * 60 + 5) / 86400.0);
    const QDateTime t(QDate(2026, 12, 14), QTime(9, 30, 5, 250));
    // The round trip keeps the 250 ms.
    EXPECT_EQ(ValueToDateTime(DateTimeToValue(t)), t);
    // NaN and values too large for any date give an invalid QDateTime instead of a wrapped date.
    for (double bad : {std::nan(""), 1e300, -1e300})
        EXPECT_FALSE(ValueToDateTime(bad).isValid());
}

TEST(Panels, StatusDatagramIsTwentyBytesAndReadOnlyWhenWhole)
{
    TPanelStatus s;
    s.Card = 0x01020304;
    s.Mode = 2;
    s.KeyFor = 0x11;
    s.Vote = 1;
    s.Lamp = LampGreen;
    s.Spare = 0x7E;
    s.Counter = 0xA0B0C0D0;
    const std::string bytes = EncodePanelStatus(s);
    // The encoding is pinned to this exact 20-byte string, so any change in field order, width or
    // byte order breaks the test.
    const std::string expected("\xDE\xC2\x01\x80\x04\x03\x02\x01\x02\x11\x00\x00\x01\x40\x7E\x00\xD0\xC0\xB0\xA0", 20);
    EXPECT_EQ(bytes, expected);

    TPanelStatus read;
    // The sentinel 99 shows that a rejected datagram leaves the target unchanged.
    read.Card = 99;
    // Fewer than 20 bytes (the buffer holds only what arrived) or another
    // kind tag: not read, nothing changed.
    EXPECT_FALSE(DecodePanelStatus(bytes.data(), 19, read));
    EXPECT_FALSE(DecodePanelStatus(bytes.data(), 0, read));
    std::string foreign = bytes;
    foreign[0] = '\xDF';
    // Changing only the first byte is enough for a rejection.
    EXPECT_FALSE(DecodePanelStatus(foreign.data(), foreign.size(), read));
    EXPECT_EQ(read.Card, 99);

    const std::string longer = bytes + "trailing";
    // Bytes after the first 20 are ignored, so a longer buffer still decodes.
    ASSERT_TRUE(DecodePanelStatus(longer.data(), longer.size(), read));
    EXPECT_EQ(read.Card, 0x01020304);
    EXPECT_EQ(read.Counter, 0xA0B0C0D0u);
    EXPECT_EQ(read.Spare, 0x7E);
}
