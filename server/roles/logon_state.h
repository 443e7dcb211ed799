#pragma once
// What a login is told the moment it logs in: the state that the pushes to it
// carry. A push is queued only for the connections logged in when it is made,
// so a workstation that logs in after a Server's restart or after its own
// reconnect, and a clone that logs in while the master's meeting goes on,
// would otherwise keep what they had before (or nothing) until the next
// change. Called once the connection counts as logged in, so that any change
// after it reaches the connection too; each part is read and queued in the
// same turn as the changes of that state make their pushes (the meeting lock,
// the settings' turn), so a change racing with the logon is never overtaken
// by older values.
#include <QString>

namespace rudivi::server {

class MeetingModel;
class TMeetingSettings;
class TMessageOut;

// `printRequest`: the requests lists go to Call as well.
void QueueLogonState(const QString& login, MeetingModel& meeting, const TMeetingSettings& settings,
                     bool printRequest, TMessageOut& out);

} // namespace rudivi::server
