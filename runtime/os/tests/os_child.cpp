// A small program the platform-layer tests start as a real child process.
//   os_child exit CODE             ends with CODE
//   os_child sleep                 waits until killed
//   os_child args FILE ARG...      writes each ARG on a line of FILE, ends 0
//   os_child caption NAME FILE     holds the caption NAME, writes "ready" to
//                                  FILE, and on SIGTERM writes "closed" and
//                                  ends 0; ends 3 when NAME is already held
//   os_child layout FILE           shows a window on the Qt platform of its
//                                  environment, asks twice for the Russian
//                                  keyboard layout, writes the request's log
//                                  lines and "result A B" (1 = active) to FILE
#include "runtime/os/caption_lock.h"
#include "runtime/os/close_request.h"
#include "runtime/os/keyboard_layout.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void WriteFile(const char* path, const QByteArray& text)
{
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

int HoldCaptionUntilClosed(int argc, char** argv, const char* caption, const char* file)
{
    QCoreApplication app(argc, argv);
    auto lock = rudivi::os::HoldCaption(QString::fromUtf8(caption));
    if (!lock)
        return 3;
    rudivi::os::OnCloseRequest([file] {
        WriteFile(file, "closed");
        QCoreApplication::quit();
    });
    WriteFile(file, "ready");
    return app.exec();
}

// As a program does: the window first, then the request when it shows.
int AskForTheRussianLayout(int argc, char** argv, const char* file)
{
    QGuiApplication app(argc, argv);
    QWindow window;
    window.resize(200, 100);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!window.isExposed() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QByteArray text;
    const auto log = [&text](const QString& line) { text += line.toUtf8() + '\n'; };
    const bool first = rudivi::os::SelectRussianKeyboardLayout(log);
    const bool second = rudivi::os::SelectRussianKeyboardLayout(log);
    text += "result " + QByteArray::number(int(first)) + ' ' + QByteArray::number(int(second)) + '\n';
    WriteFile(file, text);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "exit") == 0)
        return std::atoi(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "sleep") == 0) {
        for (;;)
            ::pause();
    }
    if (argc >= 3 && std::strcmp(argv[1], "args") == 0) {
        QByteArray text;
        for (int i = 3; i < argc; ++i)
            text += QByteArray(argv[i]) + '\n';
        WriteFile(argv[2], text);
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "caption") == 0)
        return HoldCaptionUntilClosed(argc, argv, argv[2], argv[3]);
    if (argc >= 3 && std::strcmp(argv[1], "layout") == 0)
        return AskForTheRussianLayout(argc, argv, argv[2]);
    return 2;
}
