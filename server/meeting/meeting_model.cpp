/*
 * Implements the mode stop and the deputy list. StopMode resets the mode in the state the caller
 * already holds. DeputyList hands each reader a shared snapshot and swaps in a freshly built one
 * on Publish, so a reader's copy stays valid after a refill.
 */
#include "server/meeting/meeting_model.h"

#include "server/meeting/meeting_calls.h"

#include <utility>

namespace rudivi::server {

bool StopMode(ModeState& mode, StatusPanels& panels)
{
    const bool ran = mode.ModeType != kModeNone;
    mode.ModeType = kModeNone;
    mode.Secret = false;
    panels.SetPanel(kPanelCountdown, QString());
    return ran;
}

DeputySnapshot::DeputySnapshot(std::vector<ActiveDeputy> deputies)
    : FDeputies(std::move(deputies))
{
}

const ActiveDeputy* DeputySnapshot::FindByCard(std::int32_t card) const
{
    // Without this guard, a deputy holding no card would be found for card -1.
    if (card == -1)
        return nullptr;
    for (const ActiveDeputy& d : FDeputies)
        if (d.Card == card)
            return &d;
    return nullptr;
}

DeputyList::DeputyList()
    : FCurrent(std::make_shared<const DeputySnapshot>())
{
}

std::shared_ptr<const DeputySnapshot> DeputyList::Current() const
{
    std::lock_guard<std::mutex> hold(FSwap);
    return FCurrent;
}

void DeputyList::Publish(std::vector<ActiveDeputy> deputies)
{
    // The snapshot is built before the lock, so the lock covers only the pointer swap.
    auto fresh = std::make_shared<const DeputySnapshot>(std::move(deputies));
    std::lock_guard<std::mutex> hold(FSwap);
    FCurrent = std::move(fresh);
}

} // namespace rudivi::server
