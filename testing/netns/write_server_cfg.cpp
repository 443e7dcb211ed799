// Writes the Server.cfg of a program folder for the private PostgreSQL of the
// run command: the connection keys from the RUDIVI_PG_* variables, the
// password stored protected (never taken from the command line, never
// written in clear), as the connection dialog would write them; and a clone
// key made here at random, stored protected too (a Server takes no clone
// without one; a clone Server needs the same key in its own Server.cfg).
#include "runtime/connection_settings.h"
#include "runtime/myinifiles.h"
#include "runtime/secret_store.h"

#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM-FOLDER (connection from RUDIVI_PG_*)\n", argv[0]);
        return 2;
    }
    auto env = [](const char* name) { return QString::fromLocal8Bit(std::getenv(name) ? std::getenv(name) : ""); };
    rudivi::TConnectionSettings settings;
    settings.server = env("RUDIVI_PG_HOST");
    settings.port = env("RUDIVI_PG_PORT").toInt();
    settings.username = env("RUDIVI_PG_USER");
    settings.password = env("RUDIVI_PG_PASSWORD");
    settings.database = env("RUDIVI_PG_DB");
    rudivi::TMyIniFile ini(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Server.cfg"));
    rudivi::TSecretStore secrets;
    QString problems;
    if (!rudivi::WriteConnectionSettings(ini, settings, secrets, &problems)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], problems.toLocal8Bit().constData());
        return 1;
    }
    QByteArray random(24, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    const std::optional<QString> cloneKey = secrets.Protect(QString::fromLatin1(random.toHex()));
    if (!cloneKey) {
        std::fprintf(stderr, "%s: %s\n", argv[0], secrets.LastError().toLocal8Bit().constData());
        return 1;
    }
    ini.WriteString(QStringLiteral("Main"), QStringLiteral("CloneKey"), *cloneKey);
    try {
        ini.FlushIni();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
