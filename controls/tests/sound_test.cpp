// Playing through a real sound server: a private PulseAudio daemon with a
// null sink, a generated 440 Hz tone found again in the sink's monitor, two
// plays of one sound within its length making one stream, a missing file
// playing nothing, a looped sound heard until stopped. Without a daemon the
// test says why and is skipped.
#include "controls/sound.h"
#include "runtime/tests/widget_app.h"
#include "testing/tones/private_pulse.h"
#include "testing/tones/wave_files.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace rudivi::controls {
namespace {

using rudivi::testing::RecordAtLeast;
using rudivi::testing::Spin;
using rudivi::testing::StartRecording;
using rudivi::testing::StopTool;
using rudivi::testing::TPrivatePulse;
using rudivi::testing::WaitUntilSubscribed;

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
        FPulse->Adopt();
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

TEST_F(Sound, AToneIsHeardOnTheSinkAndTwoPlaysWithinItMakeOneStream)
{
    auto events = FPulse->Start(QStringLiteral("pactl"), {QStringLiteral("subscribe")});
    auto recorder = StartRecording(*FPulse);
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
    const QString subscribed = before + QString::fromUtf8(StopTool(*events));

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
    EXPECT_EQ((before + QString::fromUtf8(StopTool(*events))).count(QStringLiteral("'new' on sink-input")), 0);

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

    auto recorder = StartRecording(*FPulse);
    Spin(300);
    TWave looped(QMediaDevices::defaultAudioOutput());
    ASSERT_TRUE(looped.OpenWaveFile(shortTone));
    ASSERT_TRUE(looped.Play(true));
    // The null sink renders in blocks of up to two seconds and a stop drops the
    // block in hand, so the loop runs long enough to fill one.
    Spin(2500);
    EXPECT_TRUE(looped.GetStatus() & TWave::kStatusPlaying);
    looped.Stop();
    Spin(100);
    EXPECT_FALSE(looped.GetStatus() & TWave::kStatusPlaying);

    // In tenths of a second of five seconds at the sink: heard for well over
    // its own length, then silent to the end.
    constexpr qsizetype kTenth = 4410 * 2;
    const QByteArray recorded = RecordAtLeast(*recorder, 50 * kTenth, 20000);
    ASSERT_GE(recorded.size(), 50 * kTenth);
    QList<bool> heard;
    for (qsizetype at = 0; at + kTenth <= 50 * kTenth; at += kTenth)
        heard.append(rudivi::testing::ToneStrength(recorded.mid(at, kTenth), 440) > 1000.0);
    EXPECT_GE(heard.count(true), 6) << "a sound played once fills two or three tenths";
    EXPECT_FALSE(heard.last(10).contains(true)) << "still heard after Stop";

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
