// The FTP operations of the agenda archive, each on a connection of its own
// (libcurl): log in (with the user and password given, or anonymously when
// the user is empty), change into the root folder when there is one, do the
// work, log out. Names are relative to the root folder; each path part is
// percent-encoded, so a name can never add a command. The user name and
// password are handed to the client as options and never become part of an
// address, a log line or a shown text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace rudivi::agenda {

// The root folder below the login folder; empty for none.
extern QString FtpRootDir;
// The extension a retrieval in mode 2 gives the retrieved file.
extern const QString FtpOldExt;

struct TFtpLogin {
    QString host;
    QString port; // as text, as the client takes it
    QString user;
    QString password;
};

inline constexpr int kFtpCheckTimeout = 5000;
inline constexpr int kFtpTimeout = 300000;
// A retrieval of more bytes fails instead of filling memory.
inline constexpr qsizetype kFtpMaxFile = 16 * 1024 * 1024;

bool FtpCheckLogin(const TFtpLogin& login, int timeoutMs);
bool FtpCreateDir(const TFtpLogin& login, int timeoutMs, const QString& folder);
bool FtpPutStream(const TFtpLogin& login, int timeoutMs, const QString& remoteName, const QByteArray& stream);
// mode 0 deletes the remote file after the retrieval, mode 2 renames it to
// its name with the extension FtpOldExt (replacing an older one), mode 1
// leaves it.
bool FtpGetStream(const TFtpLogin& login, int timeoutMs, int mode, const QString& remoteName, QByteArray& stream);
// The names in folder that match the mask (wildcards "*" and "?", ignoring
// case), without any folder part; empty on any failure.
void FtpListFiles(const TFtpLogin& login, int timeoutMs, QStringList& list, const QString& mask,
                  const QString& folder);

// Whether the whole name matches the mask ("*" any run, "?" one character),
// ignoring case.
bool MatchesMask(const QString& name, const QString& mask);

// The names of a name listing (one per line) whose whole listed name
// matches the mask, without a folder part before the last "/", in listed
// order.
QStringList ListedNames(const QByteArray& listing, const QString& mask);

} // namespace rudivi::agenda
