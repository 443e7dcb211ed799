/*
 * Builds the run's file path once. Each Append then opens, writes and closes the file, so no
 * handle is held between results.
 */
#include "server/meeting/protocol_file.h"

#include <QDir>
#include <QFile>

#include "runtime/datetime_format.h"

namespace rudivi::server {

ProtocolFile::ProtocolFile(const QString& logFolder, const QDateTime& start)
    : FPath(QDir(logFolder).filePath(FileName(start)))
{
}

QString ProtocolFile::FileName(const QDateTime& start)
{
    return QStringLiteral("server") + FormatDateTime(u"yyyy_mm_dd hh_nn_ss", start) + QStringLiteral(".log");
}

bool ProtocolFile::Append(const QStringList& lines) const
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    QFile file(FPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // A short write counts as failure. The error is read after close, so a failed flush on close
    // also makes Append return false.
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

} // namespace rudivi::server
