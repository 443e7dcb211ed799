#pragma once
// The console service's process as the meeting tick sees it: the holder of
// the caption "Padmux" (the process the supervision watches and restarts),
// and whether it is stopped.
#include "server/meeting/console_service_watch.h"

#include <QString>

namespace rudivi::server {

class TServiceProbe : public ConsoleServiceProbe {
public:
    explicit TServiceProbe(QString caption) : FCaption(std::move(caption)) {}
    ConsoleServiceProcess Sample() override;

private:
    QString FCaption;
};

} // namespace rudivi::server
