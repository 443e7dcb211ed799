#include "server/roles/service_probe.h"

#include "runtime/os/caption_lock.h"

namespace rudivi::server {

ConsoleServiceProcess TServiceProbe::Sample()
{
    os::Process service = os::FindProgramByCaption(FCaption);
    // A killed Padmux holds its caption until its last thread is gone.
    if (!service.IsValid() || service.IsExiting())
        return {};
    return {true, std::int64_t(service.Id()), service.IsStopped()};
}

} // namespace rudivi::server
