/*
 * Writes the heartbeat into the exchange header: a full init of the block at start, then a store
 * of Heartbeat alone on each tick.
 */
#include "services/relayon/relayon.h"

namespace rudivi::relayon {

void StartHeartbeat(link::TExchangeHeader& exchange)
{
    link::InitExchangeBlock(exchange, link::NowValue());
}

void Beat(link::TExchangeHeader& exchange)
{
    link::StoreShared(exchange.Heartbeat, link::NowValue());
}

} // namespace rudivi::relayon
