#pragma once
// The one row of meeting-wide settings in files.configuration: created with
// its defaults on the first start, read at every start, written back by the
// master at its normal end.
#include "server/store/database.h"

#include <array>
#include <vector>

namespace rudivi::server {

// The main window's left, top, width and height.
using TBounds = std::array<int32_t, 4>;

// The row's values. A window applies them in the order of the fields, so that
// the protocol number, read after the meeting number, is not overwritten by
// the protocol reset that a change of the meeting number performs.
struct TConfiguration {
    int32_t hungDelay = 15;    // seconds: the service heartbeat limit
    int32_t resultWait = 5;    // seconds a result waits for the consoles after a console service fault
    int32_t voteInterval = 0;  // seconds: the vote time, 0 the Operator's
    int32_t session = 1;       // meeting number
    bool continuation = false; // column "continue"
    int32_t protocol = 1;
    bool printRequest = false;
    TBounds bounds{};
    // The cards registered at the entrance, kept with every change of the
    // list (TEntranceStore).
    std::vector<int32_t> entrance;
};

// Counts the rows; with none, inserts the default row with the window's
// current bounds. Then reads the row. A row of a database made before the
// entrance list was kept gets its column (empty).
TConfiguration LoadConfiguration(TDatabase& db, const TBounds& windowBounds);

// The master's final write: meeting number, continuation and protocol number
// bound, the bounds as an ARRAY text.
void SaveConfiguration(TDatabase& db, int32_t session, bool continuation, int32_t protocol, const TBounds& bounds);

} // namespace rudivi::server
