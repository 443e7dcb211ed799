/*
 * Creates, reads and writes the single settings row of files.configuration. LoadConfiguration runs
 * its schema upgrade, its check for an empty table, its default insert and its read inside one
 * InTurn transaction, so the read sees the row just inserted and all of it is committed together.
 * SaveConfiguration writes four values in a turn of its own. The bounds are spliced into the
 * statement text as an array literal, while every other value is bound as a parameter.
 */
#include "server/store/configuration.h"

#include "server/store/sql_text.h"

#include <algorithm>

namespace rudivi::server {

namespace {
// Copies the four bounds into the integer array that IntArrayToSql takes; its text is appended to
// the statement, not bound.
QString BoundsToSql(const TBounds& bounds)
{
    return IntArrayToSql(TArrayOfInteger(bounds.begin(), bounds.end()));
}
} // namespace

TConfiguration LoadConfiguration(TDatabase& db, const TBounds& windowBounds)
{
    return db.InTurn([&](TDbWork& w) {
        // Runs before the select below. A database made before the entrance column existed gains
        // it, filled with empty arrays, so row.IntArray("entrance") finds it; once the column
        // exists, IF NOT EXISTS makes this a no-op.
        w.Exec(QStringLiteral("ALTER TABLE files.configuration ADD COLUMN IF NOT EXISTS entrance integer[] "
                              "NOT NULL DEFAULT ARRAY[]::integer[]"));
        // The default row's values are bound in the order the names appear: hung_delay 15,
        // vote_interval 0, session 1, continue false, protocol 1, print_request false.
        if (w.Exec(QStringLiteral("select count(*) as n from files.configuration")).rows.at(0).Int("n") == 0)
            w.Exec(QStringLiteral("INSERT INTO files.configuration (hung_delay, vote_interval, session, continue, "
                                  "protocol, print_request, bounds) VALUES (:hung_delay, :vote_interval, :session, "
                                  ":continue, :protocol, :print_request, ") +
                       BoundsToSql(windowBounds) + u')',
                   {int32_t(15), int32_t(0), int32_t(1), false, int32_t(1), false});
        const TDbRow row = w.Exec(QStringLiteral("select * from files.configuration")).rows.at(0);
        TConfiguration c;
        c.hungDelay = row.Int("hung_delay");
        // A row of a database made before the column existed keeps the default.
        if (std::find(row.names.begin(), row.names.end(), "result_wait") != row.names.end())
            c.resultWait = row.Int("result_wait");
        c.voteInterval = row.Int("vote_interval");
        c.session = row.Int("session");
        c.continuation = row.Bool("continue");
        c.protocol = row.Int("protocol");
        c.printRequest = row.Bool("print_request");
        const auto bounds = row.IntArray("bounds");
        // At most four values are copied. A stored array {10,20} gives bounds {10,20,0,0}, and
        // values past the fourth are ignored.
        for (size_t i = 0; i < c.bounds.size() && i < bounds.size(); ++i)
            c.bounds[i] = bounds[i];
        c.entrance = row.IntArray("entrance");
        return c;
    });
}

// The UPDATE has no WHERE, so it writes every row of the table, which LoadConfiguration keeps at
// one.
void SaveConfiguration(TDatabase& db, int32_t session, bool continuation, int32_t protocol, const TBounds& bounds)
{
    db.Exec(QStringLiteral("UPDATE files.configuration SET session=:session, continue=:continue, "
                           "protocol=:protocol, bounds=") +
                BoundsToSql(bounds),
            {session, continuation, protocol});
}

} // namespace rudivi::server
