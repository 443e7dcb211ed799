#pragma once
// The database connection settings that the connection dialog edits and the
// Server and Report connect with: sections "PostgreSQL" and "SSH" of the
// program's settings file. The two passwords are stored protected.
#include <QString>

namespace rudivi {

class TMyIniFile;
class TSecretStore;

struct TConnectionSettings {
    QString server = QStringLiteral("localhost"); // the local computer's loopback host name
    int port = 5432;
    QString username = QStringLiteral("postgres"); // the standard administrative user
    QString password;
    QString database;
    bool autoCommit = true;
    bool cachedUpdates = false;
    bool sshEnabled = false;
    QString sshHost;
    QString sshUsername;
    QString sshPassword;
};

// Reads every key, with the defaults above for missing ones. A value that
// cannot be read (a port that is no number, a password the user's key cannot
// open) keeps its default and is named in problems (never with its value).
TConnectionSettings ReadConnectionSettings(TMyIniFile& file, TSecretStore& secrets, QString* problems = nullptr);

// Writes all eleven keys, the passwords in protected form ("1"/"0" for the
// ticks). When a password cannot be protected its key keeps its old value,
// nothing is written in clear, and false is returned with the reason.
bool WriteConnectionSettings(TMyIniFile& file, const TConnectionSettings& settings, TSecretStore& secrets,
                             QString* problems = nullptr);

} // namespace rudivi
