// Playing through a real sound server: a private PulseAudio daemon with a
// null sink, a generated 440 Hz tone found again in the sink's monitor, two
// plays of one sound within its length making one stream, a missing file
// playing nothing. Without a daemon the test says why and is skipped.
#include "controls/sound.h"
#include "runtime/tests/widget_app.h"
#include "testing/tones/wave_files.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace rudivi::controls {
namespace {

// A PulseAudio daemon of the test's own: its socket in a private folder,
// one null sink "kit", no other module.
class TPrivatePulse {
public:
    TPrivatePulse()
    {
        FRun = FDir.filePath(QStringLiteral("run"));
        QDir().mkpath(FRun);
        FSocket = FDir.filePath(QStringLiteral("native"));
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (daemon.isEmpty()) {
            FWhy = QStringLiteral("pulseaudio is not installed (scripts/install-deps.sh)");
            return;
        }
        FDaemon.setProcessEnvironment(Environment());
        FDaemon.setProcessChannelMode(QProcess::MergedChannels);
        FDaemon.start(daemon, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                               QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                               QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"),
                               QStringLiteral("-L"),
                               QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(FSocket),
                               QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=kit")});
        QElapsedTimer waiting;
        waiting.start();
        while (waiting.elapsed() < 10000 && FDaemon.state() != QProcess::NotRunning) {
            if (Tool(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
                    .contains(QStringLiteral("kit")))
                return;
            FDaemon.waitForFinished(200);
        }
        FWhy = QStringLiteral("the private PulseAudio daemon did not start: ") + QString::fromUtf8(FDaemon.readAll());
    }
    ~TPrivatePulse()
    {
        FDaemon.kill();
        FDaemon.waitForFinished(5000);
    }
    bool Running() const { return FWhy.isEmpty(); }
    const QString& Why() const { return FWhy; }
    QString Server() const { return QStringLiteral("unix:") + FSocket; }
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRun);
        e.insert(QStringLiteral("HOME"), FDir.path());
        e.insert(QStringLiteral("PULSE_SERVER"), Server());
        return e;
    }
    QString Tool(const QString& tool, const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(tool, args);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // A tool that runs until stopped (parec, pactl subscribe).
    std::unique_ptr<QProcess> Start(const QString& tool, const QStringList& args) const
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(Environment());
        p->start(tool, args);
        p->waitForStarted(5000);
        return p;
    }

private:
    QTemporaryDir FDir;
    QString FRun, FSocket, FWhy;
    QProcess FDaemon;
};

void Spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QByteArray Stop(QProcess& p)
{
    p.terminate();
    p.waitForFinished(5000);
    return p.readAllStandardOutput();
}

// Qt's PulseAudio engine stays with the first daemon a process meets, so only
// one case per process plays for real; CTest runs every case in a process of
// its own.
class Sound : public ::testing::Test {
protected:
    void SetUp() override
    {
        FPulse = std::make_unique<TPrivatePulse>();
        if (!FPulse->Running())
            GTEST_SKIP() << FPulse->Why().toStdString();
        // Before Qt's audio first looks for its server.
        qputenv("PULSE_SERVER", FPulse->Server().toUtf8());
        qputenv("XDG_RUNTIME_DIR", FPulse->Environment().value(QStringLiteral("XDG_RUNTIME_DIR")).toUtf8());
        FApp.emplace();
        FTone = FDir.filePath(QStringLiteral("tone.wav"));
        rudivi::testing::TRiffParts parts;
        parts.samples = rudivi::testing::ToneSamples(440, 0.8);
        ASSERT_TRUE(rudivi::testing::WriteFile(FTone, rudivi::testing::MakeRiff(parts)));
        ASSERT_TRUE(SoundInit(nullptr, 0)) << "no output on the private server";
    }
    void TearDown() override
    {
        SoundFree();
        FApp.reset();
        FPulse.reset();
    }

    std::unique_ptr<TPrivatePulse> FPulse;
    std::optional<rudivi::testing::TWidgetApp> FApp;
    QTemporaryDir FDir;
    QString FTone;
};

// The null sink renders its monitor in blocks of up to two seconds while it has
// no low-latency client, so the recording is read until it holds the whole tone
// (three seconds of samples) rather than for a fixed time.
QByteArray RecordAtLeast(QProcess& recorder, qsizetype bytes, int patienceMs)
{
    QByteArray recorded;
    QElapsedTimer t;
    t.start();
    while (recorded.size() < bytes && t.elapsed() < patienceMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        recorder.waitForReadyRead(50);
        recorded += recorder.readAllStandardOutput();
    }
    recorded += Stop(recorder);
    return recorded;
}

// "pactl subscribe" takes a while to connect under load: another client's arrival
// shows it listening. Returns what it printed meanwhile.
QString WaitUntilSubscribed(const TPrivatePulse& pulse, QProcess& events)
{
    QString printed;
    QElapsedTimer t;
    t.start();
    while (!printed.contains(QStringLiteral("'new' on client")) && t.elapsed() < 10000) {
        pulse.Tool(QStringLiteral("pactl"), {QStringLiteral("info")});
        Spin(100);
        printed += QString::fromUtf8(events.readAllStandardOutput());
    }
    return printed;
}

TEST_F(Sound, AToneIsHeardOnTheSinkAndTwoPlaysWithinItMakeOneStream)
{
    auto events = FPulse->Start(QStringLiteral("pactl"), {QStringLiteral("subscribe")});
    auto recorder = FPulse->Start(QStringLiteral("parec"),
                                  {QStringLiteral("-d"), QStringLiteral("kit.monitor"), QStringLiteral("--raw"),
                                   QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                                   QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    const QString before = WaitUntilSubscribed(*FPulse, *events);
    ASSERT_TRUE(before.contains(QStringLiteral("'new' on client"))) << before.toStdString();
    SoundPlay(FTone);
    Spin(200);
    ASSERT_NE(SoundSlot(), nullptr);
    EXPECT_TRUE(SoundSlot()->GetStatus() & TWave::kStatusPlaying);
    SoundPlay(FTone); // still playing: not restarted, no second stream
    Spin(1200);
    constexpr qsizetype kThreeSeconds = 3 * 44100 * 2;
    const QByteArray recorded = RecordAtLeast(*recorder, kThreeSeconds, 20000);
    const QString subscribed = before + QString::fromUtf8(Stop(*events));

    EXPECT_EQ(subscribed.count(QStringLiteral("'new' on sink-input")), 1) << subscribed.toStdString();
    ASSERT_GE(recorded.size(), kThreeSeconds);
    const double tone = rudivi::testing::ToneStrength(recorded, 440);
    const double other = rudivi::testing::ToneStrength(recorded, 1000);
    EXPECT_GT(tone, 500.0) << "440 Hz " << tone << ", 1000 Hz " << other;
    EXPECT_GT(tone, 20 * other);
}

TEST_F(Sound, AMissingOrBrokenFilePlaysNothingAndTheNextPlayOpensAnew)
{
    auto events = FPulse->Start(QStringLiteral("pactl"), {QStringLiteral("subscribe")});
    const QString before = WaitUntilSubscribed(*FPulse, *events);
    ASSERT_TRUE(before.contains(QStringLiteral("'new' on client"))) << before.toStdString();
    SoundPlay(FDir.filePath(QStringLiteral("missing.wav")));
    const QString broken = FDir.filePath(QStringLiteral("broken.wav"));
    rudivi::testing::TRiffParts parts;
    parts.form = "AVI ";
    ASSERT_TRUE(rudivi::testing::WriteFile(broken, rudivi::testing::MakeRiff(parts)));
    SoundPlay(broken);
    EXPECT_TRUE(SoundSlot()->FileName().isEmpty());
    Spin(500);
    EXPECT_EQ((before + QString::fromUtf8(Stop(*events))).count(QStringLiteral("'new' on sink-input")), 0);

    // Mended, the same name opens and plays.
    parts.form = "WAVE";
    parts.samples = rudivi::testing::ToneSamples(440, 0.2);
    ASSERT_TRUE(rudivi::testing::WriteFile(broken, rudivi::testing::MakeRiff(parts)));
    SoundPlay(broken);
    EXPECT_EQ(SoundSlot()->FileName(), broken);
}

TEST_F(Sound, ALoopedSoundPlaysPastItsLengthUntilStopped)
{
    const QString shortTone = FDir.filePath(QStringLiteral("short.wav"));
    rudivi::testing::TRiffParts parts;
    parts.samples = rudivi::testing::ToneSamples(440, 0.2);
    ASSERT_TRUE(rudivi::testing::WriteFile(shortTone, rudivi::testing::MakeRiff(parts)));

    TWave looped(QMediaDevices::defaultAudioOutput());
    ASSERT_TRUE(looped.OpenWaveFile(shortTone));
    ASSERT_TRUE(looped.Play(true));
    Spin(1000); // five times the sound's length
    EXPECT_TRUE(looped.GetStatus() & TWave::kStatusPlaying);
    looped.Stop();
    Spin(100);
    EXPECT_FALSE(looped.GetStatus() & TWave::kStatusPlaying);

    TWave once(QMediaDevices::defaultAudioOutput());
    ASSERT_TRUE(once.OpenWaveFile(shortTone));
    ASSERT_TRUE(once.Play(false));
    QElapsedTimer waiting;
    waiting.start();
    while ((once.GetStatus() & TWave::kStatusPlaying) && waiting.elapsed() < 10000)
        Spin(50);
    EXPECT_FALSE(once.GetStatus() & TWave::kStatusPlaying) << "a sound played once ends by itself";
}

TEST_F(Sound, DevicesOutsideTheTableAreRefusedAndEntriesPastItTakeTheDefault)
{
    EXPECT_FALSE(SoundInit(nullptr, 20));
    EXPECT_EQ(SoundSlot(), nullptr);
    EXPECT_FALSE(SoundInit(nullptr, -1));
    EXPECT_TRUE(SoundInit(nullptr, 19));
    EXPECT_NE(SoundSlot(), nullptr);
    EXPECT_LE(EnumerateDrivers().size(), kMaxDrivers);
    EXPECT_TRUE(EnumerateDrivers().value(0).device.isNull());
}

} // namespace
} // namespace rudivi::controls
