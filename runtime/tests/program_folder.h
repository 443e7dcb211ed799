#pragma once
// A built program in a folder of its own, as an installation keeps it: its
// files beside it, started offscreen from another current folder (so that
// what it reads "beside itself" cannot come from the current folder), with a
// runtime folder of its own for its locks, and stopped by SIGTERM, the
// program's orderly close.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include <unistd.h>

namespace rudivi::testing {

class TProgramFolder {
public:
    // executable: the built program; it is placed here as `name`.
    TProgramFolder(const QByteArray& executable, const QString& name) : FName(name)
    {
        FPath = FDir.path() + QLatin1Char('/');
        const QString to = FPath + name;
        // A hard link or a copy: a symbolic link would lead back to build/bin.
        if (::link(executable.constData(), to.toLocal8Bit().constData()) != 0)
            QFile::copy(QString::fromLocal8Bit(executable), to);
        QDir().mkpath(FPath + "run");
        QFile::setPermissions(FPath + "run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString Path() const { return FPath; }
    // The current folder the program is started from.
    QString Elsewhere() const { return FElsewhere.path() + QLatin1Char('/'); }

    static bool WriteFile(const QString& fileName, const QByteArray& text)
    {
        QFile file(fileName);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    }
    // A file beside the program ("" when missing).
    QString Read(const QString& name) const
    {
        QFile file(FPath + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The program's offscreen platform gets one screen of `size` (by default
    // the platform's own small screen).
    void UseScreen(QSize size)
    {
        const QString config = FPath + QStringLiteral("screen.json");
        WriteFile(config, QStringLiteral("{ \"screens\": [ { \"name\": \"monitor1\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                         "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }\n")
                              .arg(size.width())
                              .arg(size.height())
                              .toUtf8());
        FPlatform = QStringLiteral("offscreen:configfile=") + config;
    }

    // The program shows its windows on the X display instead (Qt's xcb
    // platform). On X11 Qt reaches the session bus, whose library keeps a
    // buffer to the end: the leak check, told so in the file
    // `suppressions`, looks at everything else.
    void UseX11(const QString& display, const QString& suppressions)
    {
        WriteFile(suppressions, "leak:libdbus-1.so\n");
        FPlatform = QStringLiteral("xcb");
        FDisplay = display;
        FLeakSuppressions = suppressions;
    }

    // A variable of the program's environment besides the ones set here.
    void SetEnvironment(const QString& name, const QString& value) { FEnvironment.insert(name, value); }

    void Start(QProcess& program, const QStringList& arguments = {}) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", FPlatform);
        if (!FDisplay.isEmpty()) {
            environment.insert("DISPLAY", FDisplay);
            environment.insert("LSAN_OPTIONS", QStringLiteral("suppressions=") + FLeakSuppressions);
        }
        environment.insert("XDG_RUNTIME_DIR", FPath + "run");
        for (auto it = FEnvironment.cbegin(); it != FEnvironment.cend(); ++it)
            environment.insert(it.key(), it.value());
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(FElsewhere.path());
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(FPath + FName, arguments);
    }

private:
    QTemporaryDir FDir;
    QTemporaryDir FElsewhere;
    QString FPath;
    QString FName;
    QString FPlatform = QStringLiteral("offscreen");
    QString FDisplay;
    QString FLeakSuppressions;
    QMap<QString, QString> FEnvironment;
};

// Polls `done` every 20 ms; false after `limit`.
template <typename Pred>
bool WaitFor(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(40))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// SIGTERM, the program's orderly close; killed when it does not end.
inline void StopProcess(QProcess& program)
{
    program.terminate();
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished();
    }
}

} // namespace rudivi::testing
