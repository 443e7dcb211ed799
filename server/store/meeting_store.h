#pragma once
// The database side of the meeting logic's calls: its log goes to the
// Server's log, its rows to the records, its protocol number to the meeting
// settings; and the link's server as the place where messages are queued.
#include "server/meeting/meeting_calls.h"
#include "server/store/message_out.h"


namespace rudivi::link {
class TTCPserver;
}

namespace rudivi::server {

class TServerLog;
class TRecords;
class TMeetingSettings;

class TMeetingLogToServerLog : public MeetingLog {
public:
    explicit TMeetingLogToServerLog(TServerLog& log) : FLog(log) {}
    // Without values the text is logged as it stands.
    void AddLog(MeetingLogLevel level, const QString& text, const MeetingLogParams& params = {}) override;

private:
    TServerLog& FLog;
};

class TMeetingRecordsToDatabase : public MeetingRecords {
public:
    TMeetingRecordsToDatabase(TRecords& records, TMeetingSettings& settings);

    // A row that cannot be stored now is kept for the next try (never thrown).
    void AddResult(const ResultRecord& record) override;
    void AddEvent(std::uint16_t event, const QString& text) override;
    void AddCard(std::uint16_t event, int seat, const QString& name, const QString& address) override;
    // A failing update is logged; the meeting goes on.
    void AdvanceProtocolNumber() override;

private:
    TRecords& FRecords;
    TMeetingSettings& FSettings;
};

// The link's per-login queues.
class TTCPserverOut : public TMessageOut {
public:
    explicit TTCPserverOut(link::TTCPserver& server) : FServer(server) {}
    bool OutMessage(const QString& login, const QString& msg, const link::TArrayOfVariant& params) override;

private:
    link::TTCPserver& FServer;
};

} // namespace rudivi::server
