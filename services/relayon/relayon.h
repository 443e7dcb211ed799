#pragma once
// Relayon's one duty: a heartbeat in VotingExchange, so that the Server's
// supervision sees it runs.
#include "link/panels.h"

namespace rudivi::relayon {

constexpr int TimerInterval = 10000; // ms

// Start-up: Heartbeat := now and byte 8 := 0.
void StartHeartbeat(link::TExchangeHeader& exchange);
// Every tick: Heartbeat := now.
void Beat(link::TExchangeHeader& exchange);

} // namespace rudivi::relayon
