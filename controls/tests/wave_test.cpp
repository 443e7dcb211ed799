// The sound slot's clamps and conversions: volume and pan ranges, the gain
// of hundredths of a decibel, pan on stereo data, the formats a sink takes.
#include "controls/wave.h"
#include "runtime/tests/widget_app.h"
#include "testing/tones/wave_files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

namespace rudivi::controls {
namespace {

// Each case goes to both setters on a fresh slot: volume tops out at 0 and pan at 10000, and both
// bottom out at -10000, so 500 becomes volume 0 but stays pan 500.
TEST(Wave, VolumeAndPanAreClampedToTheirRanges)
{
    struct Case {
        int asked, volume, pan;
    };
    const Case cases[] = {
        {-20000, -10000, -10000}, {-10001, -10000, -10000}, {-10000, -10000, -10000}, {-5000, -5000, -5000},
        {0, 0, 0},                {500, 0, 500},            {10000, 0, 10000},        {20000, 0, 10000},
    };
    for (const Case& c : cases) {
        // A null QAudioDevice gives a slot with no sink, so only the stored values are checked.
        TWave wave{QAudioDevice()};
        wave.SetVolume(c.asked);
        wave.SetPan(c.asked);
        EXPECT_EQ(wave.Volume(), c.volume) << c.asked;
        EXPECT_EQ(wave.Pan(), c.pan) << c.asked;
    }
}

TEST(Wave, HundredthsOfADecibelBecomeALinearGain)
{
    struct Case {
        int hundredths;
        double gain;
    };
    // -600 gives 10^(-600/2000) = 10^-0.3 ≈ 0.501187; -10000 and below are silence, and positive
    // values act as 0, a gain of 1.
    for (const Case& c : {Case{0, 1.0}, Case{-600, 0.501187}, Case{-2000, 0.1}, Case{-6000, 0.001},
                          Case{-10000, 0.0}, Case{-20000, 0.0}, Case{300, 1.0}})
        EXPECT_NEAR(GainOfHundredthsDb(c.hundredths), c.gain, 1e-5) << c.hundredths;
}

// Builds `frames` interleaved stereo frames, the left sample then the right, each written as a
// 16-bit word.
QByteArray Stereo16(std::int16_t left, std::int16_t right, int frames)
{
    QByteArray out;
    for (int i = 0; i < frames; ++i) {
        rudivi::testing::PutU16(out, std::uint16_t(left));
        rudivi::testing::PutU16(out, std::uint16_t(right));
    }
    return out;
}

// Reads the 16-bit little-endian sample at `index`, counted in samples and not frames, so index 6
// is the left sample of the fourth frame.
std::int16_t SampleAt(const QByteArray& data, int index)
{
    return qFromLittleEndian<std::int16_t>(data.constData() + 2 * index);
}

TEST(Wave, PanAttenuatesOneChannelOfStereoData)
{
    QAudioFormat stereo;
    stereo.setSampleFormat(QAudioFormat::Int16);
    stereo.setChannelCount(2);
    stereo.setSampleRate(44100);
    const QByteArray data = Stereo16(10000, -10000, 4);
    struct Case {
        int pan;
        std::int16_t left, right;
    };
    // Pan 2000 scales the left channel by 10^-1, so 10000 becomes 1000 while the right stays
    // -10000; a negative pan scales the right, and ±10000 silences one side.
    for (const Case& c : {Case{0, 10000, -10000}, Case{2000, 1000, -10000}, Case{-2000, 10000, -1000},
                          Case{10000, 0, -10000}, Case{-10000, 10000, 0}}) {
        const QByteArray out = ApplyPan(data, stereo, c.pan);
        ASSERT_EQ(out.size(), data.size());
        EXPECT_EQ(SampleAt(out, 0), c.left) << c.pan;
        EXPECT_EQ(SampleAt(out, 1), c.right) << c.pan;
        EXPECT_EQ(SampleAt(out, 6), c.left) << c.pan;
    }
    QAudioFormat mono = stereo;
    mono.setChannelCount(1);
    // Pan touches only two-channel data; mono comes back unchanged.
    EXPECT_EQ(ApplyPan(data, mono, 5000), data);
    // 8-bit data is unsigned around 128.
    QAudioFormat bytes = stereo;
    bytes.setSampleFormat(QAudioFormat::UInt8);
    // A full right pan sets the left byte 255 to 128 + (255 − 128) × 0 = 128, the unsigned zero,
    // and leaves the right byte alone.
    const QByteArray panned = ApplyPan(QByteArray("\xFF\xFF", 2), bytes, 10000);
    EXPECT_EQ(std::uint8_t(panned[0]), 128);
    EXPECT_EQ(std::uint8_t(panned[1]), 255);
}

TEST(Wave, OnlyFormatsASinkTakesGetASinkFormat)
{
    struct Case {
        std::uint16_t tag, bits, channels;
        QAudioFormat::SampleFormat sample; // Unknown: none
    };
    // Only 8, 16 and 32-bit PCM (tag 1) and 32-bit float (tag 3) are taken; 24-bit PCM, tag 2,
    // 64-bit float and zero channels all give an invalid format.
    const Case cases[] = {
        {1, 8, 1, QAudioFormat::UInt8},  {1, 16, 2, QAudioFormat::Int16}, {1, 32, 1, QAudioFormat::Int32},
        {3, 32, 2, QAudioFormat::Float}, {1, 24, 1, QAudioFormat::Unknown}, {2, 4, 1, QAudioFormat::Unknown},
        {3, 64, 1, QAudioFormat::Unknown}, {1, 16, 0, QAudioFormat::Unknown},
    };
    for (const Case& c : cases) {
        TWaveFormat wave;
        wave.wFormatTag = c.tag;
        wave.wBitsPerSample = c.bits;
        wave.nChannels = c.channels;
        wave.nSamplesPerSec = 22050;
        const QAudioFormat format = SinkFormat(wave);
        EXPECT_EQ(format.isValid(), c.sample != QAudioFormat::Unknown) << c.tag << " " << c.bits;
        if (format.isValid()) {
            EXPECT_EQ(format.sampleFormat(), c.sample);
            EXPECT_EQ(format.channelCount(), c.channels);
            EXPECT_EQ(format.sampleRate(), 22050);
        }
    }
}

TEST(Wave, TheSourceEndsAtTheDataEndOrGoesRoundWhileLooping)
{
    struct Case {
        bool loop;
        qint64 at, asked;
        QByteArray read;
    };
    // Looping from 4 and asking for 10 reads "ef", wraps to "abcdef", then reads "ab"; at 6 a
    // looping source wraps at once, while a plain one reads nothing.
    const Case cases[] = {
        {false, 0, 4, "abcd"},      {false, 3, 10, "def"}, {false, 6, 4, ""},
        {true, 4, 10, "efabcdefab"}, {true, 6, 3, "abc"},   {true, 0, 13, "abcdefabcdefa"},
    };
    for (const Case& c : cases) {
        TWaveSource source;
        source.SetData("abcdef");
        source.SetLoop(c.loop);
        source.SetAt(c.at);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        EXPECT_EQ(source.read(c.asked), c.read) << c.loop << " " << c.at << " " << c.asked;
        // A non-looping source is at its end once the read reaches byte 6; a looping one never is.
        EXPECT_EQ(source.atEnd(), !c.loop && c.at + c.asked >= 6) << c.loop << " " << c.at;
    }
    TWaveSource empty;
    empty.SetLoop(true);
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    // An empty looping source returns nothing instead of wrapping forever.
    EXPECT_EQ(empty.read(8), QByteArray()) << "nothing to loop";
    EXPECT_TRUE(empty.atEnd());
}

TEST(Wave, WithoutADeviceNothingOpensOrPlays)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tone.wav"));
    rudivi::testing::TRiffParts parts;
    parts.samples = rudivi::testing::ToneSamples(440, 0.1);
    ASSERT_TRUE(rudivi::testing::WriteFile(file, rudivi::testing::MakeRiff(parts)));
    TWave wave{QAudioDevice()};
    // With a null device the valid file is refused, so no file name is kept, Play fails and the
    // status is 0.
    EXPECT_FALSE(wave.OpenWaveFile(file));
    EXPECT_TRUE(wave.FileName().isEmpty());
    EXPECT_FALSE(wave.Play(false));
    EXPECT_EQ(wave.GetStatus(), 0u);
}

} // namespace
} // namespace rudivi::controls
