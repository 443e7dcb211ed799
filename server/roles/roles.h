#pragma once
// The Server's three roles and the decision between them at start-up: reduced
// without Padmux beside the Server, clone when a running Server answers the
// probe, master otherwise; a reduced Server that finds a running one ends.
#include "server/store/server_log.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace rudivi::server {

enum class TServerRole : std::uint8_t { Master = 0, Clone = 1, Reduced = 2 };

struct TRoleDecision {
    TServerRole role = TServerRole::Master;
    bool end = false;  // a reduced Server met a running one: the program ends
    QString text;      // logged, and shown when the program ends
    TLogRec level = LogNotice;
};

// padmuxPresent: Padmux lies beside the Server; answer: the address a running
// Server answered the probe with, if one did.
TRoleDecision DecideRole(bool padmuxPresent, const std::optional<QString>& answer);

// The probe a Server sends: "server" from a full one, empty from a reduced one.
QString RoleProbe(bool padmuxPresent);

} // namespace rudivi::server
