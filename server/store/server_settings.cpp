#include "server/store/server_settings.h"

#include "runtime/myinifiles.h"

namespace rudivi::server {

TServerSettings ReadServerSettings(TMyIniFile& file, TSecretStore& secrets, QString* problems)
{
    TServerSettings s;
    s.connection = ReadConnectionSettings(file, secrets, problems);
    s.reread = file.ReadInteger(QStringLiteral("Panels"), QStringLiteral("Reread"), 0);
    return s;
}

} // namespace rudivi::server
