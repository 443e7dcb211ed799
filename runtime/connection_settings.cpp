/*
 * Reads and writes the connection settings in the ini file's PostgreSQL and SSH sections, passing
 * both passwords through the secret store. Each read falls back to the default already held by a
 * fresh TConnectionSettings. Problems (a port that is no number, a password the store cannot
 * reveal or protect) are added to an optional text, one per line, while the other keys still go
 * through. Writing goes on past a failed password and returns false if either password failed.
 */
#include "runtime/connection_settings.h"

#include "runtime/myinifiles.h"
#include "runtime/secret_store.h"
#include "runtime/str_utils.h"

#include <exception>

namespace rudivi {

namespace {

const QString kPg = QStringLiteral("PostgreSQL");
const QString kSsh = QStringLiteral("SSH");

// With no problems text the message is dropped; otherwise messages are joined one per line.
void Note(QString* problems, const QString& text)
{
    if (!problems)
        return;
    if (!problems->isEmpty())
        *problems += QLatin1Char('\n');
    *problems += text;
}

// A password the store cannot reveal reads as empty, and the store's LastError goes to problems.
QString ReadPassword(TMyIniFile& file, const QString& section, TSecretStore& secrets, QString* problems)
{
    const auto password = secrets.Reveal(file.ReadString(section, QStringLiteral("Password"), QString()));
    if (!password)
        Note(problems, QStringLiteral("[") + section + QStringLiteral("] Password: ") + secrets.LastError());
    return password.value_or(QString());
}

// An empty password tells nothing and is written as it is.
bool WritePassword(TMyIniFile& file, const QString& section, const QString& password, TSecretStore& secrets,
                   QString* problems)
{
    const auto stored = password.isEmpty() ? std::optional<QString>(QString()) : secrets.Protect(password);
    if (!stored) {
        Note(problems, QStringLiteral("[") + section + QStringLiteral("] Password: ") + secrets.LastError());
        // No Password key is written for this section on failure.
        return false;
    }
    file.WriteString(section, QStringLiteral("Password"), *stored);
    return true;
}

} // namespace

TConnectionSettings ReadConnectionSettings(TMyIniFile& file, TSecretStore& secrets, QString* problems)
{
    TConnectionSettings s;
    s.server = file.ReadString(kPg, QStringLiteral("Server"), s.server);
    // A port that is no number is told to the caller (the connection dialog shows it).
    if (file.KeyExists(kPg, QStringLiteral("Port"))) {
        // On a bad number s.port keeps its default, and the message names that default.
        int port = 0;
        if (TryStrToInt(file.ReadString(kPg, QStringLiteral("Port"), QString()), port))
            s.port = port;
        else
            Note(problems, QStringLiteral("[PostgreSQL] Port: не число, взято ") + QString::number(s.port));
    }
    s.username = file.ReadString(kPg, QStringLiteral("Username"), s.username);
    s.password = ReadPassword(file, kPg, secrets, problems);
    s.database = file.ReadString(kPg, QStringLiteral("Database"), s.database);
    s.autoCommit = file.ReadBool(kPg, QStringLiteral("AutoCommit"), s.autoCommit);
    s.cachedUpdates = file.ReadBool(kPg, QStringLiteral("CachedUpdates"), s.cachedUpdates);
    s.sshEnabled = file.ReadBool(kSsh, QStringLiteral("Enabled"), s.sshEnabled);
    s.sshHost = file.ReadString(kSsh, QStringLiteral("Host"), s.sshHost);
    s.sshUsername = file.ReadString(kSsh, QStringLiteral("Username"), s.sshUsername);
    s.sshPassword = ReadPassword(file, kSsh, secrets, problems);
    return s;
}

bool WriteConnectionSettings(TMyIniFile& file, const TConnectionSettings& s, TSecretStore& secrets, QString* problems)
{
    file.WriteString(kPg, QStringLiteral("Server"), s.server);
    file.WriteInteger(kPg, QStringLiteral("Port"), s.port);
    file.WriteString(kPg, QStringLiteral("Username"), s.username);
    bool whole = WritePassword(file, kPg, s.password, secrets, problems);
    file.WriteString(kPg, QStringLiteral("Database"), s.database);
    file.WriteBool(kPg, QStringLiteral("AutoCommit"), s.autoCommit);
    file.WriteBool(kPg, QStringLiteral("CachedUpdates"), s.cachedUpdates);
    file.WriteBool(kSsh, QStringLiteral("Enabled"), s.sshEnabled);
    file.WriteString(kSsh, QStringLiteral("Host"), s.sshHost);
    file.WriteString(kSsh, QStringLiteral("Username"), s.sshUsername);
    // WritePassword comes before && so the SSH password is still written after a PostgreSQL
    // failure; whole stays false once either fails.
    whole = WritePassword(file, kSsh, s.sshPassword, secrets, problems) && whole;
    return whole;
}

} // namespace rudivi
