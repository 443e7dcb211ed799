// kitws: a small workstation on the workstation kit, for tests. It finds the
// Server, sets the clock from [NTP] Server of its settings file, logs in as
// told (with [Main] WorkstationKey when the file has one), pings, and shows
// the lost-connection dialog when the link breaks. Run it only inside a test
// namespace (testing/netns/isolated.sh).
//
//   kitws --login LOGIN --cfg FILE [--tiny] [--unattended]
//
// Standard output, one line each: "log: TEXT" for each run-log line of the
// kit, "connected", "push VERB COUNT main|other" (the thread that took it),
// "tick" (first tick after a login), "lost", "dialog shown", "bar N",
// "dialog hidden", "reconnected", and answers to the commands read from
// standard input: "try" (the dialog's try button), "close" (its close box),
// "minimize" (the main window), "state", "end" (the dialog's end button).
#include "controls/forms/unit_zzz.h"
#include "controls/workstation_link.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/myinifiles.h"
#include "runtime/secret_store.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace rudivi;
using namespace rudivi::controls;

namespace {

// Flushed after every line, because stdout on a pipe is block-buffered and the test reading it
// would otherwise see lines late.
void Print(const QString& line)
{
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

// A null widget reports "0", the same as a hidden one.
QString Visible(const QWidget* w)
{
    return w && w->isVisible() ? QStringLiteral("1") : QStringLiteral("0");
}

struct TArgs {
    QString login, cfg;
    bool tiny = false;
};

// Starts at 1 to skip the program name. A word it does not know fails, and so does "--login" given
// as the last word, since without a value it reaches the final test. "--unattended" is accepted
// but left to InstallQuestions. Example: "--login a --cfg f.ini --tiny" returns true; "--cfg
// f.ini" alone returns false, because the login is empty.
bool ReadArgs(const QStringList& args, TArgs& out)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--login") && hasValue)
            out.login = args[++i];
        else if (args[i] == QLatin1String("--cfg") && hasValue)
            out.cfg = args[++i];
        else if (args[i] == QLatin1String("--tiny"))
            out.tiny = true;
        else if (args[i] != QLatin1String("--unattended"))
            return false;
    }
    return !out.login.isEmpty() && !out.cfg.isEmpty();
}

class TKitWorkstation {
public:
    TKitWorkstation(const TArgs& args, TWorkstationSettings settings)
    {
        TWorkstationOptions options;
        options.log = [](const QString& text) { Print(QStringLiteral("log: ") + text); };
        // The link is made first, because WireHooks and MakeDialog both reach into FLink.
        FLink = std::make_unique<TWorkstationLink>(args.login, std::move(settings), options);
        FMain.setWindowTitle(QStringLiteral("kitws ") + args.login);
        FMain.resize(400, 120);
        FState.setParent(&FMain);
        FState.setGeometry(10, 10, 380, 40);
        SetState(QStringLiteral("нет связи"));
        WireHooks();
        MakeDialog(args.tiny);
    }

    bool Start()
    {
        FMain.show();
        // The window is shown before the link starts; on failure "connected" is never printed and
        // main exits with 1.
        if (!FLink->Start())
            return false;
        SetState(QStringLiteral("связь есть"));
        Print(QStringLiteral("connected"));
        return true;
    }

    void Command(const QString& line)
    {
        if (line == QLatin1String("try"))
            FDialog->Button1()->click();
        else if (line == QLatin1String("close"))
            Print(FDialog->close() ? QStringLiteral("closed") : QStringLiteral("close refused"));
        else if (line == QLatin1String("minimize"))
            FMain.showMinimized();
        else if (line == QLatin1String("end"))
            FDialog->Button2()->click();
        // "try" and "end" print no state line. The state print is queued, so it runs on a later
        // pass of the event loop, after events already waiting from the minimize or close above.
        if (line == QLatin1String("state") || line == QLatin1String("minimize") || line == QLatin1String("close"))
            QMetaObject::invokeMethod(&FMain, [this] {
                Print(QStringLiteral("state main=") + Visible(&FMain) + QStringLiteral(" dialog=") +
                      Visible(FDialog.get()) + QStringLiteral(" bar=") +
                      QString::number(FDialog->ProgressBar1()->value()));
            }, Qt::QueuedConnection);
    }

private:
    void WireHooks()
    {
        TWorkstationHooks& hooks = FLink->Hooks();
        hooks.NewMessage = [](link::TTCPclient&, const QString& header, const link::TArrayOfVariant& params) {
            // Reports whether the hook ran on the application's thread, which is what the
            // "main|other" word of the push line tells the test.
            const bool main = QThread::currentThread() == QCoreApplication::instance()->thread();
            Print(QStringLiteral("push %1 %2 %3").arg(header).arg(params.size()).arg(main ? "main" : "other"));
        };
        hooks.Tick = [this] {
            // FTicked keeps this to one "tick" line per connection; AfterReconnect clears it so
            // the next login prints one again.
            if (!FTicked && FLink->TCPClient().Connected()) {
                FTicked = true;
                Print(QStringLiteral("tick"));
            }
        };
        hooks.LinkLost = [this] {
            SetState(QStringLiteral("связь потеряна"));
            Print(QStringLiteral("lost"));
        };
        // Only shows the dialog; the "dialog shown" line comes from FWatcher seeing the Show
        // event.
        hooks.ShowLostDialog = [this] { FDialog->show(); };
        hooks.AfterReconnect = [this] {
            FTicked = false;
            SetState(QStringLiteral("связь есть"));
            Print(QStringLiteral("reconnected"));
        };
    }

    void MakeDialog(bool tiny)
    {
        if (tiny)
            FDialog = std::make_unique<TformZZZtiny>(FLink->ReconnectHost(), &FMain);
        else
            FDialog = std::make_unique<TformZZZ>(FLink->ReconnectHost(), &FMain);
        // Each cycle position both moves the dialog's bar and prints "bar N", so the test sees
        // every step the cycle reports.
        FDialog->Cycle().SetOnBar([this](int position) {
            FDialog->ProgressBar1()->setValue(position);
            Print(QStringLiteral("bar ") + QString::number(position));
        });
        FDialog->installEventFilter(&FWatcher);
        FWatcher.onShow = [] { Print(QStringLiteral("dialog shown")); };
        FWatcher.onHide = [] { Print(QStringLiteral("dialog hidden")); };
    }

    void SetState(const QString& text)
    {
        FState.setText(text);
    }

    struct TWatcher : QObject {
        std::function<void()> onShow, onHide;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show && onShow)
                onShow();
            if (event->type() == QEvent::Hide && onHide)
                onHide();
            // Returning false lets the dialog still handle every event; the watcher only observes.
            return false;
        }
    };

    std::unique_ptr<TWorkstationLink> FLink;
    QWidget FMain;
    // FState is declared after FMain, so it is destroyed first and leaves FMain's children before
    // FMain deletes them.
    QLabel FState;
    // Declared before FDialog, so the dialog is destroyed while its event filter still exists.
    TWatcher FWatcher;
    std::unique_ptr<TLostLinkDialog> FDialog;
    bool FTicked = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TArgs args;
    if (!ReadArgs(app.arguments(), args)) {
        std::fprintf(stderr, "usage: kitws --login LOGIN --cfg FILE [--tiny] [--unattended]\n");
        return 2;
    }
    // Gets the full arguments, including "--unattended", which ReadArgs only skips.
    forms::InstallQuestions(app.arguments());
    TMyIniFile ini(args.cfg);
    TSecretStore secrets;
    QString problem;
    TWorkstationSettings settings = ReadWorkstationSettings(ini, secrets, QStringLiteral("127.0.0.1"), &problem);
    // A settings problem is reported as a log line but does not stop the start.
    if (!problem.isEmpty())
        Print(QStringLiteral("log: ") + problem);

    TKitWorkstation workstation(args, std::move(settings));
    if (!workstation.Start())
        return 1;

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // End of input or a read error disables the notifier so it stops firing; the program keeps
        // running.
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buf, n);
        // Runs each complete line and keeps a partial one for the next read: after reading
        // "try\nsta", "try" runs and "sta" waits. trimmed also drops a trailing carriage return.
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            workstation.Command(QString::fromUtf8(pending.left(end)).trimmed());
            pending.remove(0, end + 1);
        }
    });
    const int code = app.exec();
    // Printed once the event loop has returned.
    Print(QStringLiteral("ended"));
    return code;
}
