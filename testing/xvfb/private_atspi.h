#pragma once
// A private session bus for the programs of a test on a private X desktop,
// on which they tell their controls to assistive technology (AT-SPI), as Qt
// programs do where the desktop's accessibility is on: one dbus-daemon of
// the fixture's own (a Unix socket in a folder of its own, nothing started
// on demand) serves as the session and the accessibility bus, and the helper
// atspi (RUDIVI_ATSPI) answers there as the accessibility bus launcher. A
// program given Environment() publishes its windows' controls; Controls()
// lists them with their places on the screen, for clicks where a user
// clicks. Both processes end with the fixture. Without dbus-daemon, or when
// the bus or the helper does not come up, the fixture says why.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <utility>

namespace rudivi::testing {

// A control as the program tells it.
struct TControl {
    QString window; // the caption of its top-level window
    QString role;   // AT-SPI's role name: "push button", "combo box", "text"
    QString name;
    QString text; // a line edit's or spin box's contents, "-" for none
    QRect place;  // on the screen
    bool showing = false;
    bool enabled = false;

    QPoint Centre() const { return place.center(); }
};

class TAccessibilityBus {
public:
    TAccessibilityBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            FWhy = QStringLiteral("dbus-daemon is not installed (scripts/install-deps.sh)");
            return;
        }
        const QString socket = FDir.filePath(QStringLiteral("bus"));
        FAddress = QStringLiteral("unix:path=") + socket;
        QFile config(FDir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly) ||
            config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                                        "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                        "<busconfig><type>session</type><auth>EXTERNAL</auth><listen>%1</listen>\n"
                                        "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\"/>"
                                        "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n")
                             .arg(FAddress)
                             .toUtf8()) < 0) {
            FWhy = QStringLiteral("the bus configuration is not written");
            return;
        }
        config.close();
        FDaemon.setProcessChannelMode(QProcess::MergedChannels);
        FDaemon.start(daemon, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork")});
        if (!Wait([&] { return QFile::exists(socket); }, FDaemon)) {
            FWhy = QStringLiteral("dbus-daemon did not start: ") + QString::fromLocal8Bit(FDaemon.readAll());
            return;
        }
        FLauncher.setProcessChannelMode(QProcess::MergedChannels);
        FLauncher.start(QStringLiteral(RUDIVI_ATSPI), {QStringLiteral("serve"), FAddress});
        if (!Wait([&] { FLauncher.waitForReadyRead(50);
                return FLauncher.canReadLine();
            }, FLauncher) ||
            FLauncher.readLine().trimmed() != "ready")
            FWhy = QStringLiteral("atspi serve did not start: ") + QString::fromLocal8Bit(FLauncher.readAll());
    }
    ~TAccessibilityBus()
    {
        for (QProcess* process : {&FLauncher, &FDaemon}) {
            process->terminate();
            if (!process->waitForFinished(10000))
                process->kill();
            process->waitForFinished(5000);
        }
    }
    TAccessibilityBus(const TAccessibilityBus&) = delete;
    TAccessibilityBus& operator=(const TAccessibilityBus&) = delete;

    bool Running() const { return FWhy.isEmpty(); }
    const QString& Why() const { return FWhy; }

    // What a program needs in its environment to publish its controls here.
    QList<std::pair<QString, QString>> Environment() const
    {
        return {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), FAddress},
                {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}};
    }

    // The controls of the program `pid`, in the order of its windows and
    // their children; none while it has not published them.
    QList<TControl> Controls(qint64 pid) const
    {
        QProcess ask;
        ask.start(QStringLiteral(RUDIVI_ATSPI), {QStringLiteral("list"), FAddress, QString::number(pid)});
        if (!ask.waitForFinished(60000) || ask.exitCode() != 0) {
            ask.kill();
            ask.waitForFinished(5000);
            return {};
        }
        QList<TControl> controls;
        for (const QString& line : QString::fromUtf8(ask.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const QStringList f = line.split(QLatin1Char('\t'));
            if (f.size() != 10)
                continue;
            TControl c;
            c.window = f[0];
            c.role = f[1];
            c.name = f[2];
            c.text = f[3];
            c.place = QRect(f[4].toInt(), f[5].toInt(), f[6].toInt(), f[7].toInt());
            c.showing = f[8] == QLatin1String("1");
            c.enabled = f[9] == QLatin1String("1");
            controls << c;
        }
        return controls;
    }

private:
    template <typename Done>
    static bool Wait(Done done, const QProcess& process)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
            if (done())
                return true;
            QThread::msleep(20);
        }
        return done();
    }

    QTemporaryDir FDir;
    QString FAddress;
    QProcess FDaemon;
    QProcess FLauncher;
    QString FWhy;
};

} // namespace rudivi::testing
