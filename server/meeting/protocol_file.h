// The results protocol file of one run of the Server: "server" + the start
// time + ".log" in the Log folder. Opened for appending for each result and
// closed after it; lines in UTF-8 (only people read it), each ended by CR LF.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace rudivi::server {

class ProtocolFile {
public:
    // The file of a run started at `start`, in `logFolder`.
    ProtocolFile(const QString& logFolder, const QDateTime& start);

    // "server" + start as "yyyy_mm_dd hh_nn_ss" + ".log".
    static QString FileName(const QDateTime& start);

    const QString& Path() const { return FPath; }

    // Opens the file for appending (creating it when missing), writes the
    // lines and closes it. False when it could not be opened or written.
    bool Append(const QStringList& lines) const;

private:
    QString FPath;
};

} // namespace rudivi::server
