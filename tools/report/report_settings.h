#pragma once
// Report.cfg: the connection (section "PostgreSQL", as the connection dialog
// writes it, the password stored protected), [Main] ShowResult and the NTP
// server; and the start's connection step with its log lines.
#include "runtime/connection_settings.h"
#include "server/store/database.h"

namespace rudivi {
class TMyIniFile;
class TSecretStore;
} // namespace rudivi

namespace rudivi::report_tool {

struct TReportSettings {
    TConnectionSettings connection;
    bool showResult = true;
    QString ntpServer;
};

TReportSettings ReadReportSettings(TMyIniFile& file, TSecretStore& secrets, QString* problems = nullptr);

inline constexpr char kConnectedText[] = "Есть связь с сервером PostgreSQL";
inline constexpr char kNotConnectedText[] = "Нет связи с сервером PostgreSQL";
inline constexpr char kNotConnectedMessage[] = "Нет связи с сервером PostgreSQL\nРабота будет прервана";

// Opens the connection and logs the outcome; on failure also shows the
// error (the program then ends). Every turn commits its own transaction, so
// AutoCommit 0 and CachedUpdates 1 lose no write.
bool ConnectDatabase(server::TDatabase& db, const TConnectionSettings& settings);

} // namespace rudivi::report_tool
