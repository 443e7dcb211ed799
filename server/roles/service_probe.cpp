#include "server/roles/service_probe.h"

#include "runtime/os/caption_lock.h"

namespace rudivi::server {

ConsoleServiceProcess TServiceProbe::Sample()
{
    os::Process service = os::FindProgramByCaption(FCaption);
    if (!service.IsValid())
        return {};
    return {true, std::int64_t(service.Id()), service.IsStopped()};
}

} // namespace rudivi::server
