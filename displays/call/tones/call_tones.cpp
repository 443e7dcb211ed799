// calltones FOLDER: writes Call's two signals into FOLDER: "Call.wav", a
// short two-note chime for a deputy's call, and "CallChair.wav", a longer
// three-note one for the chairman's (16-bit mono PCM, 44.1 kHz).
#include "testing/tones/wave_files.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <initializer_list>

namespace {

QByteArray Chime(std::initializer_list<double> notes, double seconds)
{
    QByteArray samples;
    for (double hertz : notes)
        samples += rudivi::testing::ToneSamples(hertz, seconds);
    rudivi::testing::TRiffParts parts;
    parts.samples = samples;
    return rudivi::testing::MakeRiff(parts);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: calltones FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const bool written =
        rudivi::testing::WriteFile(folder.filePath(QStringLiteral("Call.wav")), Chime({880, 660}, 0.25)) &&
        rudivi::testing::WriteFile(folder.filePath(QStringLiteral("CallChair.wav")), Chime({523, 659, 784}, 0.3));
    if (!written) {
        std::fprintf(stderr, "calltones: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
