#pragma once
// A private X server for tests: Xvfb on a display number no other X server of
// this machine holds, only on its local socket, kept as it is between
// clients (-noreset), its
// keyboard layouts set by setxkbmap, and the active XKB group asked by the
// helper xkbgroup (RUDIVI_XKBGROUP names it); the windows' captions as the
// X server holds them are asked with xwininfo. Without Xvfb or setxkbmap the
// fixture says why.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace rudivi::testing {

class TPrivateXvfb {
public:
    // The hall computers' screen.
    static constexpr QSize kScreenSize{1920, 1080};

    TPrivateXvfb()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty()) {
            FWhy = QStringLiteral("Xvfb or setxkbmap is not installed (scripts/install-deps.sh)");
            return;
        }
        // Each test runs in a network namespace of its own, where Xvfb does not
        // see the abstract sockets of X servers elsewhere: -displayfd could
        // pick a number another test's server holds. The number is chosen by
        // the lock and socket files every X server leaves in /tmp, which all
        // namespaces share, and the next one is tried when another test took
        // it first.
        const int first = 200 + static_cast<int>(QCoreApplication::applicationPid() % 100) * 3;
        for (int n = first; n < first + 60 && FDisplay.isEmpty(); ++n)
            if (!DisplayInUse(n))
                TryDisplay(xvfb, n);
        if (FDisplay.isEmpty())
            FWhy = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(FServer.readAllStandardError());
    }
    ~TPrivateXvfb()
    {
        FServer.terminate();
        if (!FServer.waitForFinished(10000))
            FServer.kill();
        FServer.waitForFinished(5000);
    }
    TPrivateXvfb(const TPrivateXvfb&) = delete;
    TPrivateXvfb& operator=(const TPrivateXvfb&) = delete;

    bool Running() const { return FWhy.isEmpty(); }
    const QString& Why() const { return FWhy; }
    const QString& Display() const { return FDisplay; }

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

    // The captions of the top-level windows that have one, as a window
    // manager would show them.
    QStringList WindowTitles() const
    {
        QStringList titles;
        for (const auto& [title, geometry] : Windows())
            titles << title;
        return titles;
    }
    // Where the top-level window of that caption lies on the screen.
    std::optional<QRect> WindowGeometry(const QString& title) const
    {
        for (const auto& [caption, geometry] : Windows())
            if (caption == title)
                return geometry;
        return std::nullopt;
    }

private:
    // The root window's children that have a caption, asked with xwininfo.
    QList<std::pair<QString, QRect>> Windows() const
    {
        QProcess ask;
        ask.start(QStringLiteral("xwininfo"), {QStringLiteral("-display"), FDisplay, QStringLiteral("-root"),
                                                QStringLiteral("-children")});
        if (!ask.waitForFinished(30000) || ask.exitCode() != 0)
            return {};
        // A child line: 0x200006 "Оператор (v1.0.0.0)": ("Operator" "Operator")  1280x880+0+0  +0+0
        static const QRegularExpression line(
            QStringLiteral("^\\s*0x[0-9a-f]+ \"(.*)\": \\(.*\\)\\s+(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)"));
        QList<std::pair<QString, QRect>> windows;
        for (const QString& text : QString::fromUtf8(ask.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (const QRegularExpressionMatch m = line.match(text); m.hasMatch())
                windows.append({m.captured(1), QRect(m.captured(4).toInt(), m.captured(5).toInt(),
                                                     m.captured(2).toInt(), m.captured(3).toInt())});
        return windows;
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
                             QStringLiteral("%1x%2x24").arg(kScreenSize.width()).arg(kScreenSize.height())});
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
    }

    QProcess FServer;
    QString FDisplay;
    QString FWhy;
};

} // namespace rudivi::testing
