// The Mixer's unit link against the unit double's program, driven by a
// script file, as a person would run it by hand.
#include "mixer/dcn.h"
#include "mixer/tests/unit_fixture.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace rudivi::mixer;
using namespace rudivi::mixer::test;

namespace {

// Adds nothing; it takes UnitTest's helpers: UnitAddress, ShortTimes, Record, Pump and PumpFor.
class UnitsimProcessTest : public UnitTest {};

} // namespace

TEST_F(UnitsimProcessTest, TheProgramPlaysTheUnitFromItsScript)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("unit.script"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script's reply body 0c00 is 12 as a little-endian word. That is the Word(12) the
        // test expects in the event after MicOn(12).
        f.write("# a unit with two microphones\n"
                "state connected=5:1,7:1 version=2.0.5\n"
                "on 48 event 14 type=3 body=0c00\n");
    }
    QProcess unit;
    unit.start(QStringLiteral(RUDIVI_BIN_DIR "/unitsim"),
               {QStringLiteral("--address"), UnitAddress("127.0.0.2"), QStringLiteral("--script"), script});
    ASSERT_TRUE(unit.waitForStarted());
    // Waits for the program's first output line, its listening announcement, so the socket is open
    // before TDCN connects.
    ASSERT_TRUE(unit.waitForReadyRead(10000));
    EXPECT_TRUE(unit.readLine().startsWith("listening 127.0.0.2:9451"));

    std::vector<TSeen> seen;
    {
        TDCN dcn(UnitAddress("127.0.0.2"), ShortTimes());
        ASSERT_TRUE(dcn.Connected());
        Record(dcn, seen);
        dcn.Initalize(false);
        // Initalize's exchange is expected to bring at least nine recorded items; MicOn then
        // brings two more, call 48 and event 14.
        ASSERT_TRUE(Pump([&] { return seen.size() >= 9; }));
        dcn.MicOn(12, true);
        ASSERT_TRUE(Pump([&] { return seen.size() >= 11; }));
        EXPECT_EQ(dcn.VersionInfo.Version, QStringLiteral("2.0.5"));
        EXPECT_EQ(seen[1].fn, 4147u);
        EXPECT_EQ(seen[1].params.size(), 4);
        EXPECT_EQ(seen[9].fn, 48u);
        EXPECT_EQ(seen[10].fn, 14u);
        EXPECT_EQ(seen[10].params, TArrayOfVariant{TVariant::Word(12)});
    }
    // TDCN has been destroyed by this point, and PumpFor lets its closing calls go out. That is
    // why calls 31 and 4104 are expected to end the program's printed output.
    PumpFor(200ms);
    unit.terminate();
    ASSERT_TRUE(unit.waitForFinished(10000));
    const QString printed = QString::fromUtf8(unit.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("call 4147 0000\n")));
    EXPECT_TRUE(printed.contains(QStringLiteral("call 48 0c00\n")));
    EXPECT_TRUE(printed.endsWith(QStringLiteral("call 31 -\ncall 4104 -\n"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("malformed")));
}

TEST_F(UnitsimProcessTest, TheProgramRefusesAnAddressOutsideTheNamespace)
{
    QProcess unit;
    // An address outside the allowed range: the program must end by itself with exit code 1 and a
    // message on stderr.
    unit.start(QStringLiteral(RUDIVI_BIN_DIR "/unitsim"), {QStringLiteral("--address"), QStringLiteral("10.1.2.3")});
    ASSERT_TRUE(unit.waitForFinished(10000));
    EXPECT_EQ(unit.exitCode(), 1);
    EXPECT_TRUE(unit.readAllStandardError().contains("listens only on"));
}
