#pragma once
// A private X desktop for tests: Xvfb on a display number no other X server
// of this machine holds, only on its local socket, kept as it is between
// clients (-noreset), with the window manager openbox on it as a user's
// desktop has one (started with the fixture, ended with it); its keyboard
// layouts set by setxkbmap, and the active XKB group asked by the helper
// xkbgroup (RUDIVI_XKBGROUP names it); the top-level windows as the window
// manager keeps them (stacking, frames, owners) asked with the helper
// xwindows (RUDIVI_XWINDOWS); XDoTool runs xdotool on such a display. The
// fixture is ready once openbox frames the windows mapped on it. Without
// Xvfb, setxkbmap or openbox, or when openbox frames no window, the fixture
// says why.
#include "testing/test_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QMargins>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <utility>

namespace rudivi::testing {

// A top-level window as the window manager keeps it.
struct TXWindow {
    quint64 id = 0;
    quint64 transientFor = 0; // WM_TRANSIENT_FOR, 0 for none
    qint64 pid = 0;           // _NET_WM_PID, 0 for none
    QRect client;             // the client area on the screen
    QMargins frame;           // _NET_FRAME_EXTENTS: title bar and borders
    bool viewable = false;    // mapped on the screen
    QStringList states;       // _NET_WM_STATE atoms
    QString caption;

    QRect Frame() const { return client.marginsAdded(frame); }
};

// xdotool on an X display (":201"); true when it ended 0.
inline bool XDoTool(const QString& display, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(30000) && tool.exitCode() == 0;
}

// A program shown on X11 reaches the session bus through Qt, whose library
// keeps a buffer to the end: the leak check of a program started on such a
// display is told (in the file `path`) to look at everything else.
inline bool PassOverSessionBusLeak(QProcessEnvironment& environment, const QString& path)
{
    QFile suppressions(path);
    if (!suppressions.open(QIODevice::WriteOnly) || suppressions.write("leak:libdbus-1.so\n") < 0)
        return false;
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + path);
    return true;
}

class TPrivateXvfb {
public:
    // The hall computers' screen.
    static constexpr QSize kScreenSize{1920, 1080};

    // A screen of `size` (a laptop's 1366 x 768, say).
    explicit TPrivateXvfb(QSize size = kScreenSize) : FSize(size)
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty()) {
            FWhy = QStringLiteral("Xvfb or setxkbmap is not installed (scripts/install-deps.sh)");
            return;
        }
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty()) {
            FWhy = QStringLiteral("openbox is not installed (scripts/install-deps.sh)");
            return;
        }
        // Each test runs in a network namespace of its own, where Xvfb does not
        // see the abstract sockets of X servers elsewhere: -displayfd could
        // pick a number another test's server holds. The number is chosen by
        // the lock and socket files every X server leaves in /tmp, which all
        // namespaces share, and the next one is tried when another test took
        // it first.
        const int first = 200 + static_cast<int>(TestInstanceId() % 100) * 3;
        for (int n = first; n < first + 60 && FDisplay.isEmpty(); ++n)
            if (!DisplayInUse(n) && Claim(n))
                TryDisplay(xvfb, n);
        if (FDisplay.isEmpty()) {
            FWhy = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(FServer.readAllStandardError());
            return;
        }
        StartWindowManager(openbox);
    }
    ~TPrivateXvfb()
    {
        FManager.terminate();
        if (!FManager.waitForFinished(10000))
            FManager.kill();
        FManager.waitForFinished(5000);
        FServer.terminate();
        if (!FServer.waitForFinished(10000))
            FServer.kill();
        FServer.waitForFinished(5000);
        Unclaim();
    }
    TPrivateXvfb(const TPrivateXvfb&) = delete;
    TPrivateXvfb& operator=(const TPrivateXvfb&) = delete;

    bool Running() const { return FWhy.isEmpty(); }
    const QString& Why() const { return FWhy; }
    const QString& Display() const { return FDisplay; }
    QSize ScreenSize() const { return FSize; }

    // setxkbmap -layout LAYOUTS ("us,ru"); true when it succeeded.
    bool SetLayouts(const QString& layouts) const
    {
        QProcess set;
        set.start(QStringLiteral("setxkbmap"),
                  {QStringLiteral("-display"), FDisplay, QStringLiteral("-layout"), layouts});
        return set.waitForFinished(30000) && set.exitStatus() == QProcess::NormalExit && set.exitCode() == 0;
    }

    // The active XKB group of the core keyboard, as xkbgroup reports it.
    std::optional<int> Group() const
    {
        QProcess ask;
        ask.start(QStringLiteral(RUDIVI_XKBGROUP), {FDisplay});
        if (!ask.waitForFinished(30000) || ask.exitCode() != 0)
            return std::nullopt;
        bool ok = false;
        const int group = ask.readAllStandardOutput().trimmed().toInt(&ok);
        return ok ? std::optional<int>(group) : std::nullopt;
    }

    // The captions of the top-level windows that have one, as the window
    // manager shows them.
    QStringList WindowTitles() const
    {
        QStringList titles;
        for (const TXWindow& window : Windows())
            if (!window.caption.isEmpty())
                titles << window.caption;
        return titles;
    }
    // Where the top-level window of that caption lies on the screen, its
    // frame included.
    std::optional<QRect> WindowGeometry(const QString& title) const
    {
        if (const std::optional<TXWindow> window = WindowTitled(title))
            return window->Frame();
        return std::nullopt;
    }
    std::optional<TXWindow> WindowTitled(const QString& title) const
    {
        for (const TXWindow& window : Windows())
            if (window.caption == title)
                return window;
        return std::nullopt;
    }

    // The window manager's clients, bottom of the stack first.
    QList<TXWindow> Windows() const { return AskWindows().second; }
    // The window manager's name ("Openbox"), empty when none runs.
    QString WindowManager() const { return AskWindows().first; }

private:
    // The helper's lines: "wm NAME", then one window a line.
    std::pair<QString, QList<TXWindow>> AskWindows() const
    {
        QProcess ask;
        ask.start(QStringLiteral(RUDIVI_XWINDOWS), {FDisplay});
        if (!ask.waitForFinished(30000) || ask.exitCode() != 0)
            return {};
        std::pair<QString, QList<TXWindow>> result;
        for (const QString& line : QString::fromUtf8(ask.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("wm "))) {
                result.first = line.mid(3) == QLatin1String("-") ? QString() : line.mid(3);
                continue;
            }
            const QStringList f = line.split(QLatin1Char('\t'));
            if (f.size() < 14)
                continue;
            TXWindow window;
            window.id = f[0].toULongLong(nullptr, 16);
            window.transientFor = f[1].toULongLong(nullptr, 16);
            window.pid = f[2].toLongLong();
            window.client = QRect(f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt());
            window.frame = QMargins(f[7].toInt(), f[9].toInt(), f[8].toInt(), f[10].toInt());
            window.viewable = f[11] == QLatin1String("1");
            if (f[12] != QLatin1String("-"))
                window.states = f[12].split(QLatin1Char(','));
            window.caption = f.mid(13).join(QLatin1Char('\t'));
            result.second << window;
        }
        return result;
    }

    // openbox with its own empty configuration and cache folders (Debian's
    // configuration of /etc/xdg), ready once it names itself on the root
    // window and has framed a window of the probe's.
    void StartWindowManager(const QString& openbox)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), FDisplay);
        env.insert(QStringLiteral("HOME"), FHome.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FHome.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), FHome.path() + QStringLiteral("/cache"));
        FManager.setProcessEnvironment(env);
        FManager.setProcessChannelMode(QProcess::MergedChannels);
        FManager.start(openbox, {QStringLiteral("--sm-disable")});
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000 && FManager.state() != QProcess::NotRunning && WindowManager().isEmpty())
            FManager.waitForFinished(50);
        if (WindowManager().isEmpty()) {
            FWhy = QStringLiteral("openbox did not start: ") + QString::fromLocal8Bit(FManager.readAll());
            return;
        }
        if (const QString fault = ProbeWindowManager(); !fault.isEmpty())
            FWhy = QStringLiteral("openbox manages no window: ") + fault + QString::fromLocal8Bit(FManager.readAll());
    }

    // Until openbox frames a window it maps, a test's window may go unseen:
    // xwindows --probe maps one and waits for its frame. Empty when it did.
    QString ProbeWindowManager() const
    {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral(RUDIVI_XWINDOWS), {QStringLiteral("--probe"), FDisplay});
        if (!probe.waitForFinished(60000)) {
            probe.kill();
            probe.waitForFinished(5000);
            return QStringLiteral("xwindows --probe did not end\n");
        }
        if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return {};
        const QString output = QString::fromLocal8Bit(probe.readAll());
        return output.isEmpty() ? QStringLiteral("xwindows --probe failed\n") : output;
    }

    // Every test runs in a process namespace of its own, so an X server's
    // lock file names a process id that means nothing to a server started by
    // another test, which then takes the number as stale. A test therefore
    // first claims the number with a file lock of its own, which the kernel
    // holds across namespaces and drops when the test ends.
    bool Claim(int n)
    {
        Unclaim();
        const QByteArray path = QStringLiteral("/tmp/.rudivi-X%1.claim").arg(n).toLocal8Bit();
        FClaim = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (FClaim >= 0 && ::flock(FClaim, LOCK_EX | LOCK_NB) == 0)
            return true;
        Unclaim();
        return false;
    }

    void Unclaim()
    {
        if (FClaim >= 0)
            ::close(FClaim);
        FClaim = -1;
    }

    static bool DisplayInUse(int n)
    {
        return QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
               QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n));
    }

    // Starts Xvfb on display n; FDisplay is set once its socket is there.
    void TryDisplay(const QString& xvfb, int n)
    {
        // -noreset: the server keeps its keymap when its last client (setxkbmap) leaves.
        FServer.start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                             QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("%1x%2x24").arg(FSize.width()).arg(FSize.height())});
        // Ours once the lock file names our server and its socket is there
        // (a server that lost the number to another ends at its lock).
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        const auto ours = [&] {
            QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(n));
            return lock.open(QIODevice::ReadOnly) && lock.readAll().trimmed().toLongLong() == FServer.processId() &&
                   QFile::exists(socket);
        };
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000 && FServer.state() != QProcess::NotRunning && !ours())
            FServer.waitForFinished(50);
        if (FServer.state() != QProcess::NotRunning && ours()) {
            FDisplay = QLatin1Char(':') + QString::number(n);
            return;
        }
        FServer.kill();
        FServer.waitForFinished(5000);
        Unclaim();
    }

    int FClaim = -1;
    QProcess FServer;
    QProcess FManager;
    QTemporaryDir FHome;
    QSize FSize;
    QString FDisplay;
    QString FWhy;
};

} // namespace rudivi::testing
