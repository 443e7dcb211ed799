// The end of a registration or a vote: the figures go to the board, the
// protocol file gets the summary and one line per deputy (working meetings
// only), the row goes to the store, and the protocol number moves on.
#pragma once

#include <memory>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "server/meeting/results_rules.h"

namespace rudivi::server {

class BoardResults;
class DeputySnapshot;
class MeetingLog;
class ProtocolFile;
class MeetingRecords;

// The meeting settings a result reads.
struct ResultSettings {
    int Session = 1;       // the meeting number
    int Protocol = 1;      // the protocol number
    bool Test = true;      // a test meeting: no protocol file, no new number
    bool ShowNotVoted = false;
};

// Everything one result is computed from, taken under the meeting lock.
struct ResultInput {
    int ModeType = 0;
    bool Secret = false;
    std::vector<SeatVote> Seats; // the seat table, in table order
    std::shared_ptr<const DeputySnapshot> Deputies;
    int EntranceCount = 0;
    ResultSettings Settings;
    // A line for the protocol file after the date line (how the result was
    // taken), or empty.
    QString Note;
};

// Where a result goes.
struct ResultCalls {
    BoardResults& Board;
    MeetingRecords& Store;
    MeetingLog& Log;
    const ProtocolFile& Protocol;
};

// The protocol lines of a result after its date line: the summary and one
// line per active deputy ("fio - vote text").
QStringList RegistProtocolLines(const ResultSettings& s, const RegistFigures& f, const DeputySnapshot& deputies,
                                const ResultRecord& record);
QStringList VoteProtocolLines(const ResultSettings& s, const VoteFigures& f, const DeputySnapshot& deputies,
                              const ResultRecord& record);

void RegistResult(const ResultInput& in, ResultCalls& out, const QDateTime& now);
void VoteResult(const ResultInput& in, ResultCalls& out, const QDateTime& now);

} // namespace rudivi::server
