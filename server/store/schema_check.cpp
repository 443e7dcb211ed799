/*
 * Checks the Server's database against the schemas, tables and columns its statements use, and
 * against the Russian ICU collation, then words the result for the start. MissingSchemaObjects
 * reads the catalogue once into a set of dotted names and walks the fixed list kTables against
 * that set. It then looks up the collation with a second query. MissingText cuts the resulting
 * list down to one sentence, and NotReadyMessage wraps such a sentence (or a database error) with
 * the database's name and the schema file. Only MissingSchemaObjects touches the database.
 */
#include "server/store/schema_check.h"

#include "server/store/database.h"

#include <QSet>

#include <initializer_list>

namespace rudivi::server {

namespace {

// One table the Server needs: its schema, its name and the columns it must have, as Latin-1
// literals compared through QLatin1String.
struct TTable {
    const char* schema;
    const char* name;
    std::initializer_list<const char*> columns;
};

// Every table and column the Server's statements name. The entrance column of
// files.configuration is added by the Server itself; result_wait is read only
// when it is there.
const std::initializer_list<TTable> kTables = {
    {"vote", "deputate",
     {"deputate_id", "card", "private_card", "surname_rus", "name_rus", "sec_name_rus", "active", "information",
      "photo", "bigphoto", "convocation"}},
    {"vote", "voting",
     {"event_date", "event_time", "session", "continue", "protocol", "test", "event", "description", "total",
      "positive", "negative", "neutral", "notvote", "success", "deputates", "votes"}},
    {"vote", "conference", {"event_date", "event_time", "event", "test", "fio", "place", "panel"}},
    {"vote", "system_log",
     {"log_time", "log_level", "description", "param_str", "param_int", "machine_addr", "module_id"}},
    {"files", "configuration",
     {"hung_delay", "vote_interval", "session", "continue", "protocol", "print_request", "bounds"}},
    {"files", "hall", {"hall_id", "description", "image", "plan"}},
    {"files", "dbfs", {"filename", "data", "edit_date"}},
    {"files", "blankcards", {"card"}},
    {"files", "tmpcards", {"card"}},
    {"files", "tablets", {"number", "card"}},
};

// How many missing objects MissingText names before it sums up the rest as a count.
constexpr int kNamedAtMost = 5;

} // namespace

QStringList MissingSchemaObjects(TDatabase& db)
{
    // One reading of the catalogue: each schema, each of its tables and views,
    // each of their columns, as "s", "s.t" and "s.t.c".
    const TDbResult r = db.Exec(QStringLiteral(
        "select n.nspname as s, c.relname as t, a.attname as c from pg_catalog.pg_namespace n "
        "left join pg_catalog.pg_class c on c.relnamespace = n.oid and c.relkind in ('r', 'p', 'v', 'f') "
        "left join pg_catalog.pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped "
        "where n.nspname in ('vote', 'files')"));
    // Holds schemas, tables and columns alike ("vote", "vote.deputate", "vote.deputate.photo"), so
    // one lookup answers for any level.
    QSet<QString> present;
    for (const TDbRow& row : r.rows) {
        const QString schema = row.Text("s");
        present.insert(schema);
        // Thanks to the left joins, a schema with no tables comes back as one row whose t and c
        // are null; the schema still counts as present.
        if (row.IsNull("t"))
            continue;
        const QString table = schema + u'.' + row.Text("t");
        present.insert(table);
        // A relation with no live columns gives a row with a null c, so only the table is
        // recorded.
        if (!row.IsNull("c"))
            present.insert(table + u'.' + row.Text("c"));
    }
    QStringList missing;
    // Schemas are reported first and in this fixed order, before any table.
    for (const char* schema : {"vote", "files"})
        if (!present.contains(QLatin1String(schema)))
            missing << QStringLiteral("схемы ") + QLatin1String(schema);
    for (const TTable& t : kTables) {
        // A missing schema was already reported once above, so its tables are not listed again.
        if (!present.contains(QLatin1String(t.schema)))
            continue;
        const QString table = QLatin1String(t.schema) + u'.' + QLatin1String(t.name);
        if (!present.contains(table)) {
            missing << QStringLiteral("таблицы ") + table;
            // The table is reported instead of each of its columns.
            continue;
        }
        for (const char* column : t.columns)
            if (!present.contains(table + u'.' + QLatin1String(column)))
                missing << QStringLiteral("столбца ") + QLatin1String(column) + QStringLiteral(" таблицы ") + table;
    }
    // Looked up separately with a bound name; an empty result means this PostgreSQL has no such
    // collation.
    if (db.Exec(QStringLiteral("select 1 from pg_catalog.pg_collation where collname = :name"),
                {QString::fromLatin1(kRussianCollation)})
            .rows.empty())
        missing << QStringLiteral("правила сравнения ") + QLatin1String(kRussianCollation);
    return missing;
}

QString MissingText(const QStringList& missing)
{
    // Example: with seven objects missing, the first five are joined by commas and " и еще 2"
    // follows; with an empty list only the opening words remain.
    QString text = QStringLiteral("в базе данных нет ") + missing.mid(0, kNamedAtMost).join(QStringLiteral(", "));
    if (missing.size() > kNamedAtMost)
        text += QStringLiteral(" и еще %1").arg(missing.size() - kNamedAtMost);
    return text;
}

QString NotReadyMessage(const QString& problem, const QString& database)
{
    // An empty database name is shown as "postgres"; the name appears both in the sentence and in
    // the psql command line.
    const QString name = database.isEmpty() ? QStringLiteral("postgres") : database;
    return QStringLiteral("База данных %1 не готова к работе сервера: %2.\n"
                          "Пустую базу данных готовит файл %3 (psql -d %1 -f schema.sql)\n"
                          "Работа будет прервана")
        .arg(name, problem, QLatin1String(kSchemaFile));
}

} // namespace rudivi::server
