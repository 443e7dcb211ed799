/*
 * Runs the SQL files of the source tree against a PostgreSQL database through libpqxx and stores a
 * hall folder's plan text and picture as row 0 of files.hall. Any unreadable file or empty folder
 * match throws std::runtime_error. Each SQL file runs in its own transaction, and LoadDemoData
 * keeps the order schema, demo rows, hall on one connection.
 */
#include "demodb/demo_db.h"

#include "pg/pg_test_env.h"
#include "runtime/cp1251.h"

#include <QDir>
#include <QFile>

#include <pqxx/pqxx>
#include <stdexcept>

namespace rudivi::testing {

namespace {
std::string ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll().toStdString();
}

void RunSqlFile(pqxx::connection& c, const QString& path)
{
    pqxx::work tx(c);
    // The whole file goes as one query string, so it may hold many statements; when one fails,
    // exec throws and tx is destroyed uncommitted, which undoes the file's earlier statements.
    tx.exec(ReadAll(path));
    tx.commit();
}

// The plan text and the picture of a hall folder: the one "*.plan" file and
// the one picture (JPEG, PNG or BMP) in it.
QString FindOne(const QString& folder, const QStringList& patterns)
{
    // Sorted by name across all patterns, the first match wins: with a.png and b.jpg in the
    // folder, a.png becomes the picture.
    const QStringList names = QDir(folder).entryList(patterns, QDir::Files, QDir::Name);
    if (names.isEmpty())
        throw std::runtime_error("no " + patterns.join(' ').toStdString() + " in " + folder.toStdString());
    return QDir(folder).filePath(names.first());
}

void LoadHall(pqxx::connection& c, const QString& folder)
{
    const QString planPath = FindOne(folder, {"*.plan"});
    const QString imagePath = FindOne(folder, {"*.jpg", "*.jpeg", "*.png", "*.bmp"});
    // The plan file is Windows-1251 text; the database keeps it as text.
    const std::string plan = rudivi::FromCp1251(QByteArray::fromStdString(ReadAll(planPath))).toStdString();
    // The picture goes as a binary parameter and the plan as text, neither spliced into the SQL,
    // so their bytes need no escaping.
    const pqxx::binarystring image(ReadAll(imagePath));
    pqxx::work tx(c);
    tx.exec_params("INSERT INTO files.hall (hall_id, description, image, plan) VALUES (0, $1, $2, $3)",
                   std::string("Демонстрационный зал, 144 места"), image, plan);
    tx.commit();
}
} // namespace

std::string SqlFolder()
{
    return RUDIVI_SOURCE_DIR "/server/sql";
}

std::string DemoHallFolder()
{
    return RUDIVI_SOURCE_DIR "/testing/data/hall144";
}

void LoadSchema(const std::string& connectionString)
{
    pqxx::connection c(connectionString);
    RunSqlFile(c, QString::fromStdString(SqlFolder()) + "/schema.sql");
}

void LoadDemoData(const std::string& connectionString, const std::string& hallFolder)
{
    pqxx::connection c(connectionString);
    const QString sql = QString::fromStdString(SqlFolder());
    RunSqlFile(c, sql + "/schema.sql");
    RunSqlFile(c, sql + "/demo.sql");
    LoadHall(c, QString::fromStdString(hallFolder));
}

std::string CreateMeetingDatabase(const PgTestEnv& env, const std::string& name, bool withDemo)
{
    const std::string conn = env.CreateScratchDatabase(name);
    // LoadDemoData loads schema.sql itself, so either branch loads the definition once; the demo
    // hall comes from DemoHallFolder.
    if (withDemo)
        LoadDemoData(conn);
    else
        LoadSchema(conn);
    return conn;
}

} // namespace rudivi::testing
