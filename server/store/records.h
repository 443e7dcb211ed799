#pragma once
// The rows a meeting leaves for the protocol: results and events in
// vote.voting, seat events in vote.conference. Each stored row is followed by
// the replication message that lets a clone write the same row.
//
// A row waits for its database turn as long as it takes (logging every full
// wait) and is never lost to a failing insert: the error is logged and the row
// is kept, in order, for the next try. The log line and the replication
// message follow only a stored row.
#include "server/store/database.h"
#include "server/store/message_out.h"
#include "server/store/sql_text.h"

#include <QDateTime>
#include <QString>

#include <deque>
#include <functional>
#include <mutex>

namespace rudivi::server {

class TServerLog;
class TMeetingSettings;

// The description of a result: the event's name upper-cased and the block of
// figures of its event group.
QString ResultDescription(uint16_t event, int32_t total, int32_t positive, int32_t negative, int32_t neutral,
                          int32_t notVote);

// The console index of a seat address as stored (surrounding blanks allowed);
// the rule is GetPanelIdx's.
int32_t ConsoleIndex(const QString& address);

class TRecords {
public:
    using TClock = std::function<QDateTime()>;
    static constexpr size_t kMaxPending = 10000;

    TRecords(TDatabase& db, TServerLog& log, const TMeetingSettings& settings, TMessageOut& out);

    // True when the row was stored now; false when it is kept for a later try.
    bool AddResult(uint16_t event, int32_t total, int32_t positive, int32_t negative, int32_t neutral,
                   int32_t notVote, const TArrayOfInteger& deputies, const TArrayOfSmallInt& votes, bool success);
    bool AddEvent(uint16_t event, const QString& text);
    // A seat event for a seat of the table; returns the seat's name.
    QString AddCard(uint16_t event, int32_t seat, const QString& seatName, const QString& address);
    // A seat event for a name; returns the name.
    QString AddCard(uint16_t event, const QString& name);
    // The protocol number of the configuration row, stored behind the rows
    // kept before it and followed by the clone's "SESSION" (the settings'
    // values when it is sent). True when stored now.
    bool StoreProtocolNumber(int32_t protocol);

    // Stores the rows kept after a failure, oldest first; true when none is left.
    bool RetryPending();
    size_t PendingCount() const;

    void SetClock(TClock clock) { FClock = std::move(clock); }

private:
    struct TRow {
        QString sql;
        TDbValues values;
        QString verb;                 // the replication message
        link::TArrayOfVariant message;
        QString logText;              // empty: no log line
        QString logValue;
    };

    void StampRow(TRow& row, const QString& verb, const QDateTime& now, uint16_t event,
                  const QString& description) const;
    bool Store(TRow row);
    bool StorePending(std::unique_lock<std::mutex>& lock);
    void Insert(const TRow& row);
    void Stored(const TRow& row);

    TDatabase& FDb;
    TServerLog& FLog;
    const TMeetingSettings& FSettings;
    TMessageOut& FOut;
    TClock FClock;
    // Serialises the writers and keeps the rows in order. Lock order: the
    // meeting-state lock, this lock, a database turn.
    mutable std::mutex FPendingLock;
    std::deque<TRow> FPending;
};

} // namespace rudivi::server
