/*
 * Appends lines to one log file per start in the given folder, named from the start time with
 * every field zero-padded, so month 3 and hour 7 print as 03 and 07.
 */
#include "server/protocol_file.h"

#include <QDir>
#include <QFile>

#include "runtime/cp1251.h"

namespace rudivi::server {

ProtocolFile::ProtocolFile(const QString& logFolder, const QDateTime& start)
    : FPath(QDir(logFolder).filePath(FileName(start)))
{
}

QString ProtocolFile::FileName(const QDateTime& start)
{
    const QDate d = start.date();
    const QTime t = start.time();
    return QString::asprintf("server%04d_%02d_%02d %02d_%02d_%02d.log", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second());
}

bool ProtocolFile::Append(const QStringList& lines) const
{
    QByteArray bytes;
    for (const QString& line : lines) {
        // Every line is encoded to CP1251 and ended by CR LF before the file is opened once.
        bytes += ToCp1251(line);
        bytes += "\r\n";
    }
    QFile file(FPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    // A short write, or an error raised while close flushes, gives false.
    return written && file.error() == QFileDevice::NoError;
}

} // namespace rudivi::server
