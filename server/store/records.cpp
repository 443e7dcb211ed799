/*
 * Builds the protocol's database rows and a matching replication message for each, then stores
 * them through one ordered queue. Store appends a row and drains the queue front to back, each
 * insert waiting for its database turn. Draining stops at the first failure, which leaves that row
 * and every later one queued for RetryPending or the next Store. After each insert succeeds, its
 * log line and clone message follow, still under FPendingLock, so the clone receives rows in
 * storage order. The meeting number, continuation, protocol number and test flag are read from the
 * settings when a row is created, not when it is stored.
 */
#include "server/store/records.h"

#include "server/meeting/console_control.h"
#include "server/store/meeting_settings.h"
#include "server/store/server_log.h"
#include "link/panels.h"
#include "runtime/vocabulary.h"

#include <algorithm>
#include <limits>

namespace rudivi::server {

namespace {
const QString kVotingInsert = QStringLiteral("INSERT INTO vote.voting\n");

// Example: 40000 becomes 32767 and -40000 becomes -32768, so the database columns take the nearest
// value that fits.
int16_t Small(int32_t v)
{
    return static_cast<int16_t>(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

QString EventName(uint16_t event)
{
    const auto& names = EventNames();
    // An unknown event gives an empty name, so the description holds only its figures, if any.
    return names.InRange(event) ? names[event] : QString();
}

QStringList FigureLines(uint16_t event, int32_t total, int32_t positive, int32_t negative, int32_t neutral,
                        int32_t notVote)
{
    const auto five = [&](const QString& first) {
        return QStringList{first.arg(total), QStringLiteral("ЗА - %1").arg(positive),
                           QStringLiteral("ПРОТИВ - %1").arg(negative),
                           QStringLiteral("ВОЗДЕРЖАЛОСЬ - %1").arg(neutral),
                           QStringLiteral("НЕ ГОЛОСОВАЛО - %1").arg(notVote)};
    };
    // Groups the events by the block of figures they show. Event 2's block reads the quorum from
    // the neutral field and the registered count from the positive field, and an unlisted event
    // has no block.
    switch (event) {
    case 2:
        return {QStringLiteral("ВСЕГО ДЕПУТАТОВ - %1").arg(total), QStringLiteral("КВОРУМ - %1").arg(neutral),
                QStringLiteral("ЗАРЕГИСТРИРОВАНО - %1").arg(positive),
                QStringLiteral("НЕ ЗАРЕГИСТРИРОВАНО - %1").arg(negative)};
    case 3: case 4: case 9: case 10: case 16: case 17:
        return five(QStringLiteral("ПО КОНСТИТУЦИИ - %1"));
    case 5: case 12:
        return {QStringLiteral("ПРОГОЛОСОВАЛО за - %1").arg(positive)};
    case 6: case 8: case 11: case 13: case 15:
        return five(QStringLiteral("ИЗБРАННЫХ ДЕПУТАТОВ - %1"));
    case 7: case 14:
        return five(QStringLiteral("ПРОГОЛОСОВАЛО - %1"));
    default:
        return {};
    }
}
} // namespace

QString ResultDescription(uint16_t event, int32_t total, int32_t positive, int32_t negative, int32_t neutral,
                          int32_t notVote)
{
    // QString upper-cases by Unicode, so Cyrillic names come out in capitals.
    QString text = EventName(event).toUpper();
    const QStringList lines = FigureLines(event, total, positive, negative, neutral, notVote);
    // A blank line separates the name from the figures.
    if (!lines.isEmpty())
        text += QStringLiteral("\n\n") + lines.join(u'\n');
    return text;
}

int32_t ConsoleIndex(const QString& address)
{
    return GetPanelIdx(address.trimmed());
}

TRecords::TRecords(TDatabase& db, TServerLog& log, const TMeetingSettings& settings, TMessageOut& out)
    : FDb(db), FLog(log), FSettings(settings), FOut(out), FClock([] { return QDateTime::currentDateTime(); })
{
}

bool TRecords::AddResult(uint16_t event, int32_t total, int32_t positive, int32_t negative, int32_t neutral,
                         int32_t notVote, const TArrayOfInteger& deputies, const TArrayOfSmallInt& votes,
                         bool success)
{
    const QDateTime now = FClock();
    TRow row;
    const QString description = ResultDescription(event, total, positive, negative, neutral, notVote);
    // The deputies and votes arrays are written into the statement text, while the other fields
    // are bound in placeholder order. That order is StampRow's eight values followed by the six
    // appended below.
    row.sql = kVotingInsert +
              "(event_date, event_time, session, continue, protocol, test, event, description,\n"
              "total, positive, negative, neutral, notvote, success, deputates, votes)\n"
              "VALUES\n"
              "(:event_date, :event_time, :session, :continue, :protocol, :test, :event, :description,\n"
              ":total, :positive, :negative, :neutral, :notvote, :success," +
              IntArrayToSql(deputies) + ",\n " + SmallIntArrayToSql(votes) + ")";
    // Must come after row.sql is set, because StampRow copies the SQL text into the message's
    // first value.
    StampRow(row, QStringLiteral("VOTING"), now, event, description);
    row.values.insert(row.values.end(),
                      {Small(total), Small(positive), Small(negative), Small(neutral), Small(notVote), success});
    // The message carries the unclamped figures, whereas the database row gets the int16 values.
    row.message.append({link::TVariant::Integer(total), link::TVariant::Integer(positive),
                        link::TVariant::Integer(negative), link::TVariant::Integer(neutral),
                        link::TVariant::Integer(notVote), link::TVariant::Boolean(success)});
    row.logText = description;
    // Yes or no, in the log line that follows a stored result.
    row.logValue = success ? QStringLiteral("Да") : QStringLiteral("Нет");
    return Store(std::move(row));
}

// The values every vote.voting row begins with, for the statement and for its
// replication message alike (the SQL text is the message's first value).
void TRecords::StampRow(TRow& row, const QString& verb, const QDateTime& now, uint16_t event,
                        const QString& description) const
{
    // Settings are read here, at creation. A row that waits in the queue is therefore stored with
    // the meeting and protocol numbers it was made with.
    row.values = {now.date(), now.time(), Small(FSettings.Session()), FSettings.Continuation(),
                  Small(FSettings.Protocol()), FSettings.Test(), static_cast<int16_t>(event), description};
    row.verb = verb;
    row.message = {link::TVariant::Text(row.sql),
                   DateValue(now.date()),
                   TimeValue(now.time()),
                   link::TVariant::Integer(FSettings.Session()),
                   link::TVariant::Boolean(FSettings.Continuation()),
                   link::TVariant::Integer(FSettings.Protocol()),
                   link::TVariant::Boolean(FSettings.Test()),
                   link::TVariant::Word(event),
                   link::TVariant::Text(description)};
}

bool TRecords::AddEvent(uint16_t event, const QString& text)
{
    const QDateTime now = FClock();
    TRow row;
    row.sql = kVotingInsert +
              "(event_date, event_time, session, continue, protocol, test, event, description)\n"
              "VALUES\n"
              "(:event_date, :event_time, :session, :continue, :protocol, :test, :event, :description)";
    StampRow(row, QStringLiteral("EVENT"), now, event, text);
    return Store(std::move(row));
}

QString TRecords::AddCard(uint16_t event, int32_t seat, const QString& seatName, const QString& address)
{
    const QDateTime now = FClock();
    // Surrounding blanks are trimmed before the address is looked up.
    const int32_t panel = ConsoleIndex(address);
    TRow row;
    row.sql = QStringLiteral("INSERT INTO vote.conference\n"
                             "(event_date, event_time, event, test, fio, place, panel)\n"
                             "VALUES\n"
                             "(:event_date, :event_time, :event, :test, :fio, :place, :panel)");
    row.values = {now.date(), now.time(), static_cast<int16_t>(event), FSettings.Test(), seatName, Small(seat),
                  Small(panel)};
    row.verb = QStringLiteral("ADDIDX");
    row.message = {link::TVariant::Text(row.sql), DateValue(now.date()),        TimeValue(now.time()),
                   link::TVariant::Word(event),   link::TVariant::Boolean(FSettings.Test()),
                   link::TVariant::Text(seatName), link::TVariant::Integer(seat), link::TVariant::Integer(panel)};
    // The name is returned whether the row was stored now or kept.
    Store(std::move(row));
    return seatName;
}

QString TRecords::AddCard(uint16_t event, const QString& name)
{
    const QDateTime now = FClock();
    TRow row;
    row.sql = QStringLiteral("INSERT INTO vote.conference\n"
                             "(event_date, event_time, event, test, fio)\n"
                             "VALUES\n"
                             "(:event_date, :event_time, :event, :test, :fio)");
    row.values = {now.date(), now.time(), static_cast<int16_t>(event), FSettings.Test(), name};
    row.verb = QStringLiteral("ADDFIO");
    row.message = {link::TVariant::Text(row.sql), DateValue(now.date()), TimeValue(now.time()),
                   link::TVariant::Word(event), link::TVariant::Boolean(FSettings.Test()), link::TVariant::Text(name)};
    Store(std::move(row));
    return name;
}

bool TRecords::StoreProtocolNumber(int32_t protocol)
{
    TRow row;
    row.sql = QStringLiteral("UPDATE files.configuration SET protocol=:protocol");
    row.values = {protocol};
    // No message is filled in; the SESSION verb makes Stored replicate the settings' current
    // values instead.
    row.verb = QStringLiteral("SESSION");
    return Store(std::move(row));
}

bool TRecords::Store(TRow row)
{
    std::unique_lock lock(FPendingLock);
    // Example: with 10000 rows kept, the oldest is logged as lost and dropped before the new row
    // is appended.
    if (FPending.size() >= kMaxPending) {
        FLog.AddLog(LogError, QStringLiteral("Строка протокола потеряна: %s"), {FPending.front().verb});
        FPending.pop_front();
    }
    FPending.push_back(std::move(row));
    return StorePending(lock);
}

bool TRecords::RetryPending()
{
    std::unique_lock lock(FPendingLock);
    return StorePending(lock);
}

size_t TRecords::PendingCount() const
{
    std::lock_guard lock(FPendingLock);
    return FPending.size();
}

// The lock parameter only shows that the caller holds FPendingLock.
bool TRecords::StorePending(std::unique_lock<std::mutex>&)
{
    while (!FPending.empty()) {
        const TRow& row = FPending.front();
        try {
            Insert(row);
        } catch (const std::exception& e) {
            FLog.AddLog(LogError, QStringLiteral("Строка не записана в базу данных (%s): %s"),
                        {QString::fromLocal8Bit(e.what()), row.verb});
            // The later rows stay behind the failing one, which keeps their order.
            return false;
        }
        // The row leaves the queue before its log line and message, so a throw inside Stored
        // cannot insert it twice.
        const TRow stored = std::move(FPending.front());
        FPending.pop_front();
        Stored(stored);
    }
    return true;
}

void TRecords::Insert(const TRow& row)
{
    // The row waits for its turn as long as it takes; the list shows that it waits.
    FDb.InTurn([&](TDbWork& w) { w.Exec(row.sql, row.values); }, TDbTurn::TWait::Patiently, [&] {
        FLog.AddListLine(LogWarning, QStringLiteral("Ожидание очереди базы данных: ") + row.verb);
    });
}

void TRecords::Stored(const TRow& row)
{
    // Only results set logText; events, seat events and the protocol number produce no log line.
    if (!row.logText.isEmpty())
        FLog.AddLog(LogEvent, QStringLiteral("%s"), {row.logText, row.logValue});
    // The clone takes the settings as they stand now, never older ones
    // than a change sent while this row waited.
    if (row.verb == QLatin1String("SESSION"))
        FSettings.ReplicateSession();
    else
        SendMsgClone(FOut, row.verb, row.message);
}

} // namespace rudivi::server
