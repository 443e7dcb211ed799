// A stand-in program for the skeleton's tests: takes the single-instance lock
// of the program named on its command line, runs the shared start steps
// beside its own executable and reports what it found.
//   skeleton_probe NAME [--hold] [--unattended]
// Prints "running" once started (and with --hold waits for its stdin to
// close), then "settings:" and the settings file's text. Ends with 10 when the
// program already runs, 2 on a bad command line.
#include "runtime/program.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const auto program = args.isEmpty() ? std::nullopt : rudivi::ProgramByName(args.first());
    if (!program)
        return 2;
    if (rudivi::AlreadyRunning(*program) != 0)
        return 10;
    rudivi::ReadCommandLine(args);
    rudivi::StartProgram(*program);

    QFile settings(rudivi::SettingsFileName(*program));
    const QByteArray text = settings.open(QIODevice::ReadOnly) ? settings.readAll() : QByteArray("(none)");
    std::printf("running\nsettings:%s\n", text.constData());
    std::fflush(stdout);
    if (args.contains(QLatin1String("--hold")))
        while (std::getchar() != EOF) {
        }
    rudivi::StopProgram(*program);
    rudivi::ReleaseProgramLocks();
    return 0;
}
