// The pushes of the results and of the console reading as the workstations
// receive them: exact verbs, values and type codes, queued per login.
#pragma once

#include "server/meeting/meeting_calls.h"

namespace rudivi::server {

class TMessageOut;

class MeetingPushes : public BoardResults, public ConsolePushes {
public:
    explicit MeetingPushes(TMessageOut& out) : FOut(out) {}

    void SendRegist(const RegistFigures& figures) override;
    void SendVote(const VoteFigures& figures) override;
    void SendCards(const QStringList& cards, const std::vector<std::int32_t>& seats) override;
    void SendCallList(const QStringList& lines, const std::vector<std::int32_t>& seats) override;
    void ClearMics() override;

private:
    TMessageOut& FOut;
};

} // namespace rudivi::server
