// PassKeys: makes the installation's key file for guest passes with fresh
// random values (mode 0600). The file goes beside Invite and, as a copy,
// beside Guest on the door's computer. It never prints a value.
//
//   PassKeys [file]    (default: passes.key beside PassKeys)
#include "registration/cipher/pass_keys.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace rudivi::registration;
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() > 1 || (arguments.size() == 1 && arguments[0].startsWith('-'))) {
        std::fprintf(stderr, "usage: PassKeys [file]\n");
        return 2;
    }
    const QString fileName = arguments.isEmpty() ? DefaultPassKeysFile() : arguments[0];
    QString error;
    if (!WritePassKeys(fileName, MakePassKeys(), error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    std::printf("%s\n", (QStringLiteral("Записан файл ключей пропусков ") + fileName).toUtf8().constData());
    return 0;
}
