// desktones FOLDER: writes the Operator desk's four signals into FOLDER, each
// a short tune of its own (16-bit mono PCM, 44.1 kHz), so that the operator
// tells them apart by ear and a test by their pitches:
//   "Run.wav"         a countdown started: 600 Hz rising to 900 Hz
//   "Stop.wav"        a vote's countdown ended: 800 Hz falling to 500 Hz
//   "StopSpeech.wav"  a speech's time is over: two long low notes of 350 Hz
//   "Speech-15.wav"   the speech-time warning: three short high beeps of 1200 Hz
// Every note fades in and out over 5 ms, so that it starts and ends without a click.
#include "testing/tones/wave_files.h"

#include <QDir>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace {

constexpr int kRate = 44100;

struct TNote {
    double hertz; // 0: silence
    double seconds;
};

QByteArray Tune(std::initializer_list<TNote> notes)
{
    QByteArray samples;
    for (const TNote& note : notes) {
        const int count = int(note.seconds * kRate);
        const int fade = kRate / 200;
        for (int i = 0; i < count; ++i) {
            const double envelope = std::min({1.0, double(i) / fade, double(count - 1 - i) / fade});
            const double value =
                note.hertz > 0 ? 12000 * envelope * std::sin(2 * std::numbers::pi * note.hertz * i / kRate) : 0;
            rudivi::testing::PutU16(samples, std::uint16_t(std::int16_t(std::lround(value))));
        }
    }
    rudivi::testing::TRiffParts parts;
    parts.rate = kRate;
    parts.samples = samples;
    return rudivi::testing::MakeRiff(parts);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: desktones FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const struct {
        const char* name;
        QByteArray wave;
    } sounds[] = {
        {"Run.wav", Tune({{600, 0.15}, {900, 0.25}})},
        {"Stop.wav", Tune({{800, 0.15}, {500, 0.3}})},
        {"StopSpeech.wav", Tune({{350, 0.3}, {0, 0.1}, {350, 0.5}})},
        {"Speech-15.wav", Tune({{1200, 0.1}, {0, 0.08}, {1200, 0.1}, {0, 0.08}, {1200, 0.1}})},
    };
    for (const auto& sound : sounds)
        if (!rudivi::testing::WriteFile(folder.filePath(QString::fromLatin1(sound.name)), sound.wave)) {
            std::fprintf(stderr, "desktones: cannot write %s into %s\n", sound.name, argv[1]);
            return 1;
        }
    return 0;
}
