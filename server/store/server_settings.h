#pragma once
// What the Server reads from its settings file Server.cfg at start: the
// connection settings that the connection dialog wrote (section "PostgreSQL",
// the password stored protected) and the console re-read switch.
#include "runtime/connection_settings.h"

namespace rudivi {
class TMyIniFile;
class TSecretStore;
} // namespace rudivi

namespace rudivi::server {

struct TServerSettings {
    TConnectionSettings connection;
    // [Panels] Reread: 1 sends a card re-read command to all consoles before
    // vote mode.
    int reread = 0;
    // [Main] MaxFrameMB: the largest frame a logged-in workstation may send
    // (a photo, with room), in MB; a larger one ends its connection.
    int maxFrameMB = kDefaultMaxFrameMB;
    static constexpr int kDefaultMaxFrameMB = 16;
    static constexpr int kMaxFrameMBLimit = 64; // the link's own bound
};

// Missing keys take their defaults; a key that cannot be read is named in
// `problems` (never with a password's value). A frame bound outside 1 to 64
// MB takes the default.
TServerSettings ReadServerSettings(TMyIniFile& file, TSecretStore& secrets, QString* problems = nullptr);

} // namespace rudivi::server
