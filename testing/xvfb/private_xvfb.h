#pragma once
// A private X server for tests: Xvfb on a display number it chooses itself
// (-displayfd, so parallel tests never meet), only on its local socket, kept
// as it is between clients (-noreset), its
// keyboard layouts set by setxkbmap, and the active XKB group asked by the
// helper xkbgroup (RUDIVI_XKBGROUP names it); the windows' captions as the
// X server holds them are asked with xwininfo. Without Xvfb or setxkbmap the
// fixture says why.
#include <QElapsedTimer>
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
        // -noreset: the server keeps its keymap when its last client (setxkbmap) leaves.
        FServer.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                             QStringLiteral("0"),
                             QStringLiteral("%1x%2x24").arg(kScreenSize.width()).arg(kScreenSize.height())});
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

    QProcess FServer;
    QString FDisplay;
    QString FWhy;
};

} // namespace rudivi::testing
