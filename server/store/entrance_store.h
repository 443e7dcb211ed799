#pragma once
// The entrance list (the cards registered at the entrance) kept with the
// meeting settings, in files.configuration.entrance: every change is stored,
// so that a restarted Server, and a clone that takes over, has the list at
// once instead of waiting for Member to send it again.
#include "server/meeting/meeting_model.h"

#include <QByteArray>

#include <mutex>

namespace rudivi::server {

class TDatabase;
class TServerLog;

class TEntranceStore {
public:
    TEntranceStore(TDatabase& db, TServerLog& log, MeetingModel& meeting);

    // Stores the list as the meeting state holds it now (any thread, without
    // the meeting lock held). Calls are serialised, so the last one stores
    // the newest list. A database that refuses it is logged; the list stays
    // in memory.
    void Keep();

private:
    TDatabase& FDb;
    TServerLog& FLog;
    MeetingModel& FMeeting;
    std::mutex FLock;
};

} // namespace rudivi::server
