#pragma once
// The clone's side of replication: every message the master queues for the
// "Clone" login, applied in the order received. The clone never runs a
// statement it receives: for each verb it runs its own fixed statement and
// binds the values received (the master's statement text, value 0, is only
// read for the numbers written into it: a card, the two ARRAY lists). A
// message whose values are missing or of the wrong kind is refused and
// logged, never indexed blindly.
#include "link/message.h"

#include <QString>

#include <atomic>
#include <functional>
#include <stdexcept>

namespace rudivi::server {

class MeetingModel;
class TDatabase;
class TDeputies;
class TFileStore;
class TMeetingSettings;
class TServerLog;

// A message the clone will not apply; the text says why.
class TReplicationRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TReplicationReceiver {
public:
    TReplicationReceiver(TDatabase& db, TServerLog& log, TMeetingSettings& settings, MeetingModel& meeting,
                         TDeputies& deputies, TFileStore& files);

    // Called once on "BYE": the clone closes through its normal close path.
    void SetOnBye(std::function<void()> onBye) { FOnBye = std::move(onBye); }
    // The status panels the applied verbs change ("ENTRANCE" panel 4, "STOP"
    // the countdown), called in the pinging thread.
    void SetOnPanel(std::function<void(int, const QString&)> onPanel) { FOnPanel = std::move(onPanel); }
    // Called after "ENTRANCE" has set the list (the clone keeps it too).
    void SetOnEntrance(std::function<void()> changed) { FOnEntrance = std::move(changed); }

    // The message hook of the clone's link. A refused message is logged as
    // an error and skipped; a failing statement is logged and skipped too.
    void NewMessage(const QString& verb, const link::TArrayOfVariant& values);

    // Whether the master said "BYE": the clone then never takes over.
    bool ByeReceived() const { return FBye; }

private:
    void Apply(const QString& verb, const link::TArrayOfVariant& values);
    void Panel(int index, const QString& text);

    TDatabase& FDb;
    TServerLog& FLog;
    TMeetingSettings& FSettings;
    MeetingModel& FMeeting;
    TDeputies& FDeputies;
    TFileStore& FFiles;
    std::function<void()> FOnBye;
    std::function<void(int, const QString&)> FOnPanel;
    std::function<void()> FOnEntrance;
    std::atomic<bool> FBye{false};
};

} // namespace rudivi::server
