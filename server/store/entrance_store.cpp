/*
 * Writes the meeting's entrance list into files.configuration. Keep copies the packed list under
 * the meeting lock, unpacks it into card numbers and runs one UPDATE in a patient database turn,
 * logging any exception instead of passing it on.
 */
#include "server/store/entrance_store.h"

#include "runtime/myfuncs.h"
#include "server/store/database.h"
#include "server/store/server_log.h"
#include "server/store/sql_text.h"

namespace rudivi::server {

TEntranceStore::TEntranceStore(TDatabase& db, TServerLog& log, MeetingModel& meeting)
    : FDb(db), FLog(log), FMeeting(meeting)
{
}

void TEntranceStore::Keep()
{
    std::lock_guard<std::mutex> hold(FLock);
    // With a closed database nothing is written and nothing is logged; the list stays only in the
    // meeting state.
    if (!FDb.IsOpen())
        return;
    const QByteArray list = FMeeting.With([](MeetingState& s) { return s.Entrance; });
    const QList<std::int32_t> cards = UnpackInts(list);
    try {
        FDb.InTurn(
            [&](TDbWork& w) {
                w.Exec(QStringLiteral("UPDATE files.configuration SET entrance=") +
                       IntArrayToSql(TArrayOfInteger(cards.begin(), cards.end())));
            },
            TDbTurn::TWait::Patiently);
    } catch (const std::exception& e) {
        FLog.AddLog(LogError, QStringLiteral("Список зарегистрированных на входе не сохранен: ") +
                                  QString::fromLocal8Bit(e.what()));
    }
}

} // namespace rudivi::server
