#pragma once
// The machine's network as Padmux sees it: its local IPv4 broadcast addresses.
#include "services/padmux/padmux.h"

namespace rudivi::padmux {

TNetwork MachineNetwork();

} // namespace rudivi::padmux
