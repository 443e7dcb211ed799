#pragma once
// A program of the system started as a process on a private X desktop
// (testing/xvfb/private_xvfb.h), from a folder of its own, and its windows
// as the X server and the window manager keep them.
#include "runtime/tests/program_folder.h"
#include "testing/xvfb/private_xvfb.h"

#include <QFile>
#include <QProcess>
#include <QRect>
#include <QString>

#include <chrono>
#include <optional>
#include <string>

namespace rudivi::testing {

inline const QRect kScreen(QPoint(0, 0), TPrivateXvfb::kScreenSize);

inline std::string Describe(const QList<TXWindow>& windows)
{
    std::string text;
    for (const TXWindow& w : windows)
        text += QStringLiteral("%1 pid %2 owner %3 %4,%5 %6x%7 frame %8/%9/%10/%11 %12 [%13] \"%14\"\n")
                    .arg(w.id, 0, 16)
                    .arg(w.pid)
                    .arg(w.transientFor, 0, 16)
                    .arg(w.client.x())
                    .arg(w.client.y())
                    .arg(w.client.width())
                    .arg(w.client.height())
                    .arg(w.frame.left())
                    .arg(w.frame.top())
                    .arg(w.frame.right())
                    .arg(w.frame.bottom())
                    .arg(w.viewable ? "shown" : "hidden")
                    .arg(w.states.join(u','))
                    .arg(w.caption)
                    .toStdString();
    return text;
}

inline QString ReadFile(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A program of the system on the private desktop, from a folder of its own.
class TDesktopProgram {
public:
    TDesktopProgram(const TPrivateXvfb& display, const char* name, const QByteArray& settings)
        : FName(QString::fromLatin1(name)), FFolder(QByteArray(RUDIVI_BIN_DIR "/") + name, FName), FDisplay(display)
    {
        TProgramFolder::WriteFile(SettingsFile(), QByteArray("[NTP]\r\nServer=127.0.0.1\r\n") + settings);
        FFolder.UseX11(display.Display(), FFolder.Path() + QStringLiteral("lsan.supp"));
    }
    ~TDesktopProgram()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }
    TDesktopProgram(const TDesktopProgram&) = delete;
    TDesktopProgram& operator=(const TDesktopProgram&) = delete;

    // A variable of the program's environment.
    void SetEnvironment(const QString& name, const QString& value) { FFolder.SetEnvironment(name, value); }

    void Start()
    {
        FFolder.Start(FProcess, {QStringLiteral("--unattended")});
        FProcess.waitForStarted();
    }
    bool Running() const { return FProcess.state() == QProcess::Running; }
    QProcess& Process() { return FProcess; }
    QString Output() { return FOutput += QString::fromLocal8Bit(FProcess.readAll()); }
    QString SettingsFile() const { return FFolder.Path() + FName + QStringLiteral(".cfg"); }
    const TProgramFolder& Folder() const { return FFolder; }
    QString Log(const QString& file) const { return ReadFile(FFolder.Path() + QStringLiteral("Log/") + file); }

    // The program's top-level windows, bottom of the stack first.
    QList<TXWindow> Windows() const
    {
        QList<TXWindow> own;
        for (const TXWindow& w : FDisplay.Windows())
            if (w.pid == FProcess.processId())
                own << w;
        return own;
    }
    // Its main window once shown, and framed when it has a frame: the
    // largest of its shown windows that belongs to no other.
    std::optional<TXWindow> MainWindow() const
    {
        std::optional<TXWindow> main;
        for (const TXWindow& w : Windows())
            if (w.viewable && w.transientFor == 0 &&
                (!main || qint64(w.client.width()) * w.client.height() >
                              qint64(main->client.width()) * main->client.height()))
                main = w;
        return main;
    }
    std::optional<TXWindow> WaitForMainWindow(bool framed)
    {
        std::optional<TXWindow> main;
        WaitFor(
            [&] {
                main = MainWindow();
                return !Running() || (main && (!framed || main->frame.top() > 0));
            },
            std::chrono::seconds(90));
        return main;
    }
    bool Terminate()
    {
        FProcess.terminate();
        return FProcess.waitForFinished(30000) && FProcess.exitCode() == 0;
    }

private:
    QString FName;
    TProgramFolder FFolder;
    const TPrivateXvfb& FDisplay;
    QProcess FProcess;
    QString FOutput;
};

} // namespace rudivi::testing
