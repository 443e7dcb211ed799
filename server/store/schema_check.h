#pragma once
// What the Server's statements name in its database: the schemas "vote" and
// "files", their tables and the columns read or written. A database that
// lacks any of them is not ready for the Server, which then ends at start
// with a message saying what is missing and how such a database is made.
#include <QString>
#include <QStringList>

namespace rudivi::server {

class TDatabase;

// The file the project ships that makes an empty database ready.
inline constexpr char kSchemaFile[] = "server/sql/schema.sql";

// The collation the Server's lists of names are ordered by, so that they read
// in Russian order whatever the database's own collation: PostgreSQL's ICU
// collation for Russian.
inline constexpr char kRussianCollation[] = "ru-x-icu";

// What the database lacks, each as "схемы vote", "таблицы vote.deputate",
// "столбца photo таблицы vote.deputate" or "правила сравнения ru-x-icu" (a
// PostgreSQL built without ICU), in the order the Server names them;
// a missing schema stands for its tables, a missing table for its columns.
// Empty when nothing is missing. Throws TDbError when the catalogue cannot
// be read.
QStringList MissingSchemaObjects(TDatabase& db);

// The start's message for a database that is not ready: what it lacks (or
// the database's own error) and how such a database is made, ended by
// "Работа будет прервана".
QString NotReadyMessage(const QString& problem, const QString& database);
// "в базе данных нет " and the missing objects (at most a few named).
QString MissingText(const QStringList& missing);

} // namespace rudivi::server
