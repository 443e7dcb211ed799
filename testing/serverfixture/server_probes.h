// What tests of the real Server ask of it from outside: whether its start-up
// is through, and the lines of its results protocol file.
#pragma once

#include "link/discovery.h"
#include "testing/serverfixture/server_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

namespace rudivi::server::testing {

// The start-up is through once the Server answers discovery.
inline bool ServerAnswersDiscovery()
{
    QElapsedTimer found;
    found.start();
    QString reply;
    while (found.elapsed() < kPatienceMs)
        if (link::FindServer(link::kDiscoveryPort, reply, QString()))
            return true;
    return false;
}

// The lines of the one results protocol file under the program folder's
// Log, empty when there is none or more than one.
inline QStringList ProtocolLines(const QString& folderPath)
{
    const QDir log(folderPath + QStringLiteral("Log"));
    const QStringList files = log.entryList({QStringLiteral("server*.log")}, QDir::Files);
    if (files.size() != 1)
        return {};
    QFile file(log.filePath(files.first()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace rudivi::server::testing
