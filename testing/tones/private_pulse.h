#pragma once
// A PulseAudio server of a test's own and what its tests do with it: wait for
// a tool to be listening, record the null sink's monitor, stop a tool. No
// sound ever reaches the machine's own sound server.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace rudivi::testing {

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
    // Makes this process's sound output go to this server; before Qt's audio
    // first looks for its server.
    void Adopt() const
    {
        qputenv("PULSE_SERVER", Server().toUtf8());
        qputenv("XDG_RUNTIME_DIR", FRun.toUtf8());
    }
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

inline void Spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

inline QByteArray StopTool(QProcess& p)
{
    p.terminate();
    p.waitForFinished(5000);
    return p.readAllStandardOutput();
}

// The null sink renders its monitor in blocks of up to two seconds while it has
// no low-latency client, so the recording is read until it holds the whole tone
// (three seconds of samples) rather than for a fixed time.
inline QByteArray RecordAtLeast(QProcess& recorder, qsizetype bytes, int patienceMs)
{
    QByteArray recorded;
    QElapsedTimer t;
    t.start();
    while (recorded.size() < bytes && t.elapsed() < patienceMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        recorder.waitForReadyRead(50);
        recorded += recorder.readAllStandardOutput();
    }
    recorded += StopTool(recorder);
    return recorded;
}

// "pactl subscribe" takes a while to connect under load: another client's arrival
// shows it listening. Returns what it printed meanwhile.
inline QString WaitUntilSubscribed(const TPrivatePulse& pulse, QProcess& events)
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

// The recording "parec" makes of the null sink's monitor: 16-bit mono at
// 44.1 kHz, read with a short latency.
inline std::unique_ptr<QProcess> StartRecording(const TPrivatePulse& pulse)
{
    return pulse.Start(QStringLiteral("parec"),
                       {QStringLiteral("-d"), QStringLiteral("kit.monitor"), QStringLiteral("--raw"),
                        QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                        QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
}

} // namespace rudivi::testing
