// wsclient: a scripted workstation. Logs in to a Server (or any link server),
// runs script lines and prints every reply and push. Run it only inside a test
// namespace (testing/netns/isolated.sh) or the run command's.
//
//   wsclient [--server ADDR] [--port N] [--login LOGIN] [--script FILE] [LINE...]
//
// Each LINE (and each line of FILE, "-" for standard input) is a script line:
// see testing/wsclient/ws_script.h. Example:
//   wsclient --login Operator "send RUN int:1 int:10 bool:false" "expect OK"
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <mutex>

#include "testing/wsclient/ws_script.h"

using namespace rudivi::testing;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: wsclient [--server ADDR] [--port N] [--login LOGIN] [--script FILE] [LINE...]\n");
    return 2;
}

std::mutex printing;

void Print(const QString& line)
{
    std::lock_guard<std::mutex> hold(printing);
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

bool RunLine(TWsScript& script, const QString& line)
{
    QString error;
    if (script.Run(line, error))
        return true;
    std::lock_guard<std::mutex> hold(printing);
    std::fprintf(stderr, "wsclient: %s: %s\n", line.toUtf8().constData(), error.toUtf8().constData());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QString server = QStringLiteral("127.0.0.1"), login, scriptFile;
    int port = 33000;
    QStringList lines;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == QLatin1String("--server") && hasValue) server = QString::fromLocal8Bit(argv[++i]);
        else if (arg == QLatin1String("--port") && hasValue) port = std::atoi(argv[++i]);
        else if (arg == QLatin1String("--login") && hasValue) login = QString::fromLocal8Bit(argv[++i]);
        else if (arg == QLatin1String("--script") && hasValue) scriptFile = QString::fromLocal8Bit(argv[++i]);
        else if (arg.startsWith(QLatin1String("--"))) return Usage();
        else lines << arg;
    }

    TWsClient client(server, port);
    TWsScript script(client, Print);
    if (!login.isEmpty() && !RunLine(script, QStringLiteral("login \"%1\"").arg(login)))
        return 1;
    if (!scriptFile.isEmpty()) {
        QFile file;
        const bool opened = scriptFile == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                             : (file.setFileName(scriptFile), file.open(QIODevice::ReadOnly));
        if (!opened) {
            std::fprintf(stderr, "wsclient: cannot read %s\n", scriptFile.toUtf8().constData());
            return 1;
        }
        QTextStream in(&file);
        while (!in.atEnd())
            if (!RunLine(script, in.readLine()))
                return 1;
    }
    for (const QString& line : lines)
        if (!RunLine(script, line))
            return 1;
    client.LogOff();
    return 0;
}
