#pragma once
// A private X server for tests: Xvfb on a display number it chooses itself
// (-displayfd, so parallel tests never meet), only on its local socket, kept
// as it is between clients (-noreset), its
// keyboard layouts set by setxkbmap, and the active XKB group asked by the
// helper xkbgroup (RUDIVI_XKBGROUP names it). Without Xvfb or setxkbmap the
// fixture says why.
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <optional>

namespace rudivi::testing {

class TPrivateXvfb {
public:
    TPrivateXvfb()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty()) {
            FWhy = QStringLiteral("Xvfb or setxkbmap is not installed (scripts/install-deps.sh)");
            return;
        }
        // -noreset: the server keeps its keymap when its last client (setxkbmap) leaves.
        FServer.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1600x1000x24")});
        QByteArray number;
        QElapsedTimer waited;
        waited.start();
        while (!number.contains('\n') && waited.elapsed() < 30000 && FServer.state() != QProcess::NotRunning) {
            FServer.waitForReadyRead(200);
            number += FServer.readAllStandardOutput();
        }
        if (!number.contains('\n')) {
            FWhy = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(FServer.readAllStandardError());
            return;
        }
        FDisplay = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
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

private:
    QProcess FServer;
    QString FDisplay;
    QString FWhy;
};

} // namespace rudivi::testing
