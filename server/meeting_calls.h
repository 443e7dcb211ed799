// What the meeting logic calls outside itself: the run log, the pushes to
// the workstations, and the record store. The Server program gives the real
// ones; tests give doubles that record the calls.
#pragma once

#include <QString>

namespace rudivi::server {

struct RegistFigures;
struct VoteFigures;
struct ResultRecord;

// The five log levels of the Server's log.
enum class MeetingLogLevel { Error, Warning, Success, Event, Notice };

class MeetingLog {
public:
    virtual ~MeetingLog() = default;
    virtual void AddLog(MeetingLogLevel level, const QString& text) = 0;
};

// The result pushes to the public board.
class BoardResults {
public:
    virtual ~BoardResults() = default;
    // "REGIST" [Byte 100, Integer 67, Integer registered, Integer not
    // registered, Boolean quorum reached] to Boardex.
    virtual void SendRegist(const RegistFigures& figures) = 0;
    // "VOTE" [Integer total, Integer for, Integer against, Integer abstained,
    // Integer not voted, Integer base, Boolean passed, Integer result kind,
    // Boolean show not voted] to Boardex.
    virtual void SendVote(const VoteFigures& figures) = 0;
};

// The store of result rows and the protocol number that follows them.
class ResultStore {
public:
    virtual ~ResultStore() = default;
    // Stores the row in vote.voting and replicates it; throws on failure.
    virtual void AddResult(const ResultRecord& record) = 0;
    // The protocol number := the protocol number + 1 (stored and replicated
    // as a change of the meeting settings).
    virtual void AdvanceProtocolNumber() = 0;
};

} // namespace rudivi::server
