#pragma once
// The Server's one PostgreSQL connection. Every statement runs while its
// thread holds a turn of the ticket queue, inside one transaction per turn
// that is committed when the turn's work returns: what a caller is told is
// stored, is stored, whatever the AutoCommit and CachedUpdates settings say.
// Every value is bound as a parameter; statements name them as ":name".
#include "server/store/db_queue.h"

#include "runtime/connection_settings.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace pqxx {
class dbtransaction;
} // namespace pqxx

namespace rudivi::server {

// A value bound to a statement parameter. The monostate is SQL NULL.
using TDbValue = std::variant<std::monostate, bool, int16_t, int32_t, int64_t, QString, QByteArray, QDate,
                              QTime, QDateTime>;
using TDbValues = std::vector<TDbValue>;

// The libpq connection string of the connection settings (section
// "PostgreSQL" of Server.cfg), every value quoted; login time-out 60 s. An
// empty database name is the standard administrative database. The server
// lists the connection under `applicationName`.
std::string ConnectionString(const TConnectionSettings& settings,
                             const QString& applicationName = QStringLiteral("Rudivi Server"));

// Every failure of the database work comes out of this layer as a TDbError
// whose text (UTF-8, Russian) says what went wrong: a caller refuses its
// action and logs the text, the start ends with it. No error of the client
// library passes beyond this layer.
class TDbError : public std::runtime_error {
public:
    explicit TDbError(const std::string& text) : std::runtime_error(text) {}
};

// The caller's turn did not come within the queue's wait.
class TDbBusy : public TDbError {
public:
    TDbBusy() : TDbError("очередь базы данных занята") {}
};

// The connection is closed (never opened, or lost and not regained).
class TDbClosed : public TDbError {
public:
    TDbClosed() : TDbError("нет связи с базой данных") {}
    explicit TDbClosed(const std::string& text) : TDbError(text) {}
};

// A statement the database refused, or a row that does not hold what the
// statement reads from it. `missing` is set when the database lacks a schema,
// a table or a column the statement names (or grants no right on it): such a
// database is not ready for the Server.
class TDbStatementError : public TDbError {
public:
    TDbStatementError(const std::string& text, std::string sqlstate, bool missing)
        : TDbError(text), FSqlState(std::move(sqlstate)), FMissing(missing)
    {
    }
    const std::string& SqlState() const { return FSqlState; }
    bool Missing() const { return FMissing; }

private:
    std::string FSqlState;
    bool FMissing;
};

// One row of a result, read by column name.
class TDbRow {
public:
    bool IsNull(const char* column) const;
    QString Text(const char* column) const;
    int32_t Int(const char* column) const;
    int64_t Int64(const char* column) const;
    bool Bool(const char* column) const;
    QByteArray Bytes(const char* column) const; // empty for NULL
    std::vector<int32_t> IntArray(const char* column) const;

    std::vector<std::optional<std::string>> fields; // raw text of each column
    std::vector<std::string> names;

private:
    const std::optional<std::string>& Field(const char* column) const;
};

struct TDbResult {
    std::vector<TDbRow> rows;
    long affected = 0;
};

class TDatabase;

// The statements of one turn. Named parameters take the values in the order
// the names first appear in the text.
class TDbWork {
public:
    TDbResult Exec(const QString& sql, const TDbValues& values = {});

private:
    friend class TDatabase;
    explicit TDbWork(pqxx::dbtransaction& tx) : FTx(tx) {}
    pqxx::dbtransaction& FTx;
};

class TDatabase {
public:
    explicit TDatabase(TDbQueue& queue);
    ~TDatabase();

    // Connects (throws the library's error when that fails). Settings that
    // ask for no automatic commit or for cached updates change nothing: every
    // turn is committed at its end.
    void Open(const TConnectionSettings& settings);
    void Open(const std::string& connectionString);
    void Close();
    bool IsOpen() const;
    // What the connection was opened with (empty when closed): for a
    // connection of its own that follows this one (the log's rows).
    std::string ConnectionString() const;

    TDbQueue& Queue() { return FQueue; }

    // Runs `work` holding a turn (nested when this thread holds one already),
    // in a transaction committed when `work` returns and rolled back when it
    // throws. Throws TDbBusy when the turn did not come (GiveUp), TDbClosed
    // when there is no connection. A lost connection is opened again once.
    template <class F>
    auto InTurn(F&& work, TDbTurn::TWait wait = TDbTurn::TWait::GiveUp, std::function<void()> stillWaiting = {})
    {
        TDbTurn turn(FQueue, wait, std::move(stillWaiting));
        if (!turn.Held())
            throw TDbBusy();
        using R = decltype(work(std::declval<TDbWork&>()));
        if constexpr (std::is_void_v<R>) {
            RunTransaction([&](TDbWork& w) { work(w); });
        } else {
            std::optional<R> out;
            RunTransaction([&](TDbWork& w) { out.emplace(work(w)); });
            return std::move(*out);
        }
    }

    // One statement in a turn of its own.
    TDbResult Exec(const QString& sql, const TDbValues& values = {});

private:
    void RunTransaction(const std::function<void(TDbWork&)>& work);
    void Reconnect();

    TDbQueue& FQueue;
    std::string FConnectionString;
    struct TConnection;
    std::unique_ptr<TConnection> FConnection;
    pqxx::dbtransaction* FOpenTx = nullptr; // the turn's transaction, for nested turns
    int FNestedDepth = 0;
    mutable std::mutex FStateLock;          // guards FConnection's presence and its string
    std::atomic<bool> FOpen{false};         // FConnection is there: read by every log call
};

} // namespace rudivi::server
