/*
 * Tests TCardReader against pseudo-terminals made by TPtyDevice, which stand in for a modem, a
 * silent port and the reader itself. The tests check probe order, the status text, and line
 * assembly across several writes. They also check that a second line in one read is dropped, and
 * that closing from a CardRead handler works. Helpers turn the event loop until a condition holds,
 * because readyRead reaches the reader only through event processing. The last tests cover reading
 * the settings and picking candidates without any ports.
 */
#include "registration/cardreader/card_reader.h"
#include "testing/pty/pty_device.h"

#include "runtime/myinifiles.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace rudivi::registration {
namespace {

using rudivi::testing::TPtyDevice;
using namespace std::chrono_literals;

// The reader answers "i" with CR LF, its name and the rest of its banner.
QByteArray ReaderAnswer(char byte)
{
    // Only "i" is answered; the banner is longer than the expected answer, so the probe compares
    // its first bytes and drains the rest.
    return byte == 'i' ? QByteArray("\r\nUSB Z-2 v2.1\r\n") : QByteArray();
}

// A device that echoes what it receives, as a modem or a console would.
QByteArray Echo(char byte)
{
    // Returns "i" for the probe, which is too short and unequal to the reader's answer, so this
    // device fails the probe.
    return QByteArray(1, byte);
}

class CardReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QSerialPort signals and QSignalSpy need an application object, and only one may exist,
        // so one is made only when none is present.
        if (!QCoreApplication::instance())
            FApp = std::make_unique<QCoreApplication>(FArgc, FArgv);
    }
    void TearDown() override { FApp.reset(); }

    // Only the test's own pseudo-terminals: the system's ports are never
    // probed here.
    static TCardReaderSettings OnlyPaths(const QStringList& paths)
    {
        TCardReaderSettings settings;
        settings.SystemPorts = false;
        settings.Paths = paths;
        // WaitMs bounds both the answer read and the drain after it, so every successful OpenPort
        // here takes at least two seconds.
        settings.WaitMs = 2000; // generous for a loaded machine
        return settings;
    }

    // Turns the event loop until done() holds; the bound is generous.
    template <typename Pred>
    static bool RunUntil(Pred done)
    {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            // Events are processed so that readyRead is delivered; the short sleep keeps the loop
            // from spinning.
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

private:
    int FArgc = 1;
    char FName[16] = "cardreader";
    // QCoreApplication keeps references to argc and argv, so they are members that outlive FApp.
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QCoreApplication> FApp;
};

QList<int> Cards(const QSignalSpy& spy)
{
    QList<int> cards;
    // Each CardRead carries the card as its only argument.
    for (const auto& args : spy)
        cards.append(args.at(0).toInt());
    return cards;
}

TEST_F(CardReaderTest, ProbeSkipsAnEchoingDeviceAndFindsTheReader)
{
    TPtyDevice modem(Echo);
    TPtyDevice reader(ReaderAnswer);
    ASSERT_TRUE(modem.Ok() && reader.Ok());

    TCardReader cards(OnlyPaths({modem.Path(), reader.Path()}));
    QSignalSpy status(&cards, &TCardReader::StatusChanged);
    // The modem is probed first and rejected; StatusChanged fires once because only a found reader
    // or the no-device case sets the status, and ClosePort does not.
    ASSERT_TRUE(cards.OpenPort());
    EXPECT_TRUE(cards.IsOpen());
    EXPECT_EQ(cards.StatusText(), reader.Path());
    EXPECT_EQ(status.size(), 1);
    EXPECT_EQ(modem.Received(), "i");
    EXPECT_EQ(reader.Received(), "i");
}

TEST_F(CardReaderTest, NoReaderShowsItsText)
{
    TPtyDevice silent;
    ASSERT_TRUE(silent.Ok());
    // The missing path fails to open and is never written, while the silent device gets the probe
    // and no answer; a WaitMs of 100 keeps that timeout short.
    TCardReaderSettings settings = OnlyPaths({"/nonexistent/port", silent.Path()});
    settings.WaitMs = 100;
    TCardReader cards(settings);
    EXPECT_FALSE(cards.OpenPort());
    EXPECT_FALSE(cards.IsOpen());
    EXPECT_EQ(cards.StatusText(), kNoCardReader);
    EXPECT_EQ(silent.Received(), "i");
}

TEST_F(CardReaderTest, LineSplitOverThreeWritesGivesOneCard)
{
    TPtyDevice reader(ReaderAnswer);
    ASSERT_TRUE(reader.Ok());
    TCardReader cards(OnlyPaths({reader.Path()}));
    ASSERT_TRUE(cards.OpenPort());
    QSignalSpy read(&cards, &TCardReader::CardRead);

    const QByteArray pieces[] = {"Z2 12,", "345", "67\r\n"};
    qsizetype sent = 0;
    for (const QByteArray& piece : pieces) {
        ASSERT_TRUE(reader.Send(piece));
        sent += piece.size();
        // The pieces hold 6, 3 and 4 bytes, 13 in all, so only the first two are checked for being
        // held in the buffer without a card.
        if (sent < 13) {
            // Each piece is taken in before the next is sent.
            ASSERT_TRUE(RunUntil([&] { return cards.Buffered() == sent; }));
            EXPECT_TRUE(read.isEmpty());
        }
    }
    ASSERT_TRUE(RunUntil([&] { return read.size() == 1; }));
    EXPECT_EQ(Cards(read), QList<int>{336566});
    EXPECT_EQ(cards.Buffered(), 0);
}

TEST_F(CardReaderTest, TwoLinesInOneWriteGiveTheFirstCardOnly)
{
    TPtyDevice reader(ReaderAnswer);
    ASSERT_TRUE(reader.Ok());
    TCardReader cards(OnlyPaths({reader.Path()}));
    ASSERT_TRUE(cards.OpenPort());
    QSignalSpy read(&cards, &TCardReader::CardRead);

    // The second card of one read is a bounce: dropped with the rest.
    ASSERT_TRUE(reader.Send("Z2 1,1\r\nZ2 12,34567\r\nZ2 0,"));
    ASSERT_TRUE(RunUntil([&] { return read.size() == 1; }));
    // An empty buffer proves that "Z2 0," was not kept, so the next line is not joined to it and
    // gives card 1 by itself.
    ASSERT_TRUE(RunUntil([&] { return cards.Buffered() == 0; }));
    ASSERT_TRUE(reader.Send("Z2 0,128\r\n"));
    ASSERT_TRUE(RunUntil([&] { return read.size() == 2; }));
    EXPECT_EQ(Cards(read), (QList<int>{131584, 1}));
}

TEST_F(CardReaderTest, ClosingFromTheCardHandlerIsSafe)
{
    TPtyDevice reader(ReaderAnswer);
    ASSERT_TRUE(reader.Ok());
    TCardReader cards(OnlyPaths({reader.Path()}));
    ASSERT_TRUE(cards.OpenPort());
    QList<int> got;
    QObject::connect(&cards, &TCardReader::CardRead, [&](int card) {
        got.append(card);
        cards.ClosePort();
    });
    // Both lines go in one write, so the second is dropped with the buffer, and the handler closes
    // the port during the first card's emit.
    ASSERT_TRUE(reader.Send("Z2 0,128\r\nZ2 1,1\r\n"));
    ASSERT_TRUE(RunUntil([&] { return !got.isEmpty(); }));
    // A further event pass gives any pending readyRead a chance to run; got still holds only the
    // first card.
    QCoreApplication::processEvents();
    EXPECT_EQ(got, QList<int>{1});
    EXPECT_FALSE(cards.IsOpen());
}

TEST(CardReaderSettings, PortsFromTheSettingsFile)
{
    // SystemPorts=0 reads as false, and the ";" list splits into two paths.
    QStringList text = {"[CardReader]", "SystemPorts=0", "Ports=/dev/ttyS4;/tmp/reader"};
    TMyIniFile ini(&text);
    const TCardReaderSettings settings = ReadCardReaderSettings(ini);
    EXPECT_FALSE(settings.SystemPorts);
    EXPECT_EQ(settings.Paths, (QStringList{"/dev/ttyS4", "/tmp/reader"}));

    QStringList empty;
    TMyIniFile none(&empty);
    const TCardReaderSettings defaults = ReadCardReaderSettings(none);
    EXPECT_TRUE(defaults.SystemPorts);
    EXPECT_TRUE(defaults.Paths.isEmpty());
}

TEST(CardReaderSettings, OnlyUsbPortsAndConfiguredPathsAreProbed)
{
    const QList<TSerialPortEntry> system = {
        {"ttyS0", "/dev/ttyS0", false},
        {"ttyUSB0", "/dev/ttyUSB0", true},
        {"ttyS4", "/dev/ttyS4", false},
        {"ttyACM1", "/dev/ttyACM1", true},
    };
    // ttyS0 is neither USB nor configured, so it is never probed; ttyUSB0 keeps its system place
    // despite being configured too, and ttyS4 comes in only as a configured path.
    EXPECT_EQ(ProbeCandidates(system, {"/dev/ttyS4", "/dev/ttyUSB0", "/tmp/pty"}),
              (QStringList{"/dev/ttyUSB0", "/dev/ttyACM1", "/dev/ttyS4", "/tmp/pty"}));
}

} // namespace
} // namespace rudivi::registration
