/*
 * Adapts the meeting logic's log, record and message interfaces to the Server's own objects. Log
 * levels are mapped to the Server's log records, rows are forwarded to TRecords, and protocol
 * numbers are taken from TMeetingSettings before being queued for storage. Outgoing messages are
 * forwarded to the link's TCP server.
 */
#include "server/store/meeting_store.h"

#include "server/store/meeting_settings.h"
#include "server/store/records.h"
#include "server/meeting/results_rules.h"
#include "server/store/server_log.h"
#include "link/tcp_server.h"

namespace rudivi::server {

namespace {
// Notice, and any value outside the listed levels, falls to LogNotice.
const TLogRec& LogRecOf(MeetingLogLevel level)
{
    switch (level) {
    case MeetingLogLevel::Error: return LogError;
    case MeetingLogLevel::Warning: return LogWarning;
    case MeetingLogLevel::Success: return LogSuccess;
    case MeetingLogLevel::Event: return LogEvent;
    case MeetingLogLevel::Notice: break;
    }
    return LogNotice;
}
} // namespace

void TMeetingLogToServerLog::AddLog(MeetingLogLevel level, const QString& text, const MeetingLogParams& params)
{
    // The call without parameters is used when there are no values.
    if (params.empty())
        FLog.AddLog(LogRecOf(level), text);
    else
        FLog.AddLog(LogRecOf(level), text, params);
}

TMeetingRecordsToDatabase::TMeetingRecordsToDatabase(TRecords& records, TMeetingSettings& settings)
    : FRecords(records), FSettings(settings)
{
}

void TMeetingRecordsToDatabase::AddResult(const ResultRecord& r)
{
    // TRecords' stored-or-kept result is not passed back to the meeting logic; a kept row waits in
    // TRecords' queue.
    FRecords.AddResult(r.Event, r.Total, r.Positive, r.Negative, r.Neutral, r.NotVote, r.Deputies, r.Votes,
                       r.Success);
}

void TMeetingRecordsToDatabase::AddEvent(std::uint16_t event, const QString& text)
{
    FRecords.AddEvent(event, text);
}

void TMeetingRecordsToDatabase::AddCard(std::uint16_t event, int seat, const QString& name, const QString& address)
{
    FRecords.AddCard(event, seat, name, address);
}

void TMeetingRecordsToDatabase::AdvanceProtocolNumber()
{
    // The next result takes the next number even when this one's UPDATE has
    // to wait for the database with the rows kept before it.
    FRecords.StoreProtocolNumber(FSettings.AdvanceProtocol());
}

bool TTCPserverOut::OutMessage(const QString& login, const QString& msg, const link::TArrayOfVariant& params)
{
    // Returns the server's answer unchanged: false when a full queue dropped its oldest message.
    return FServer.OutMessage(login, msg, params);
}

} // namespace rudivi::server
