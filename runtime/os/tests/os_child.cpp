// A small program the platform-layer tests start as a real child process.
//   os_child exit CODE             ends with CODE
//   os_child sleep                 waits until killed
//   os_child args FILE ARG...      writes each ARG on a line of FILE, ends 0
//   os_child caption NAME FILE     holds the caption NAME, writes "ready" to
//                                  FILE, and on SIGTERM writes "closed" and
//                                  ends 0; ends 3 when NAME is already held
#include "runtime/os/caption_lock.h"
#include "runtime/os/close_request.h"

#include <QCoreApplication>
#include <QFile>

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
    return 2;
}
