/*
 * Carries out the PostgreSQL layer on libpqxx: the connection string, the conversion of every
 * library exception into a TDbError with a Russian text, text binding of the variant values, and
 * reading of result rows by column name. TDbWork::Exec turns ":name" SQL into positional form,
 * sends each value's text and copies each field into a TDbRow as an optional string. TDatabase
 * owns the connection. Open and Close take a patient turn, and InTurn takes a turn and calls
 * RunTransaction, which opens a pqxx::work (or a savepoint when that thread's transaction is
 * already running) and commits when the work returns. FStateLock guards the connection's presence
 * and its string.
 */
#include "server/store/database.h"

#include "server/store/sql_text.h"

#include <pqxx/pqxx>

#include <charconv>

namespace rudivi::server {

namespace {
// Works on the UTF-8 bytes: quotes and backslashes get a backslash, so ab'c becomes 'ab\'c'. The
// bytes of multibyte characters never equal either mark and pass unchanged.
std::string Quoted(const QString& value)
{
    std::string out = "'";
    for (char c : value.toStdString()) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

// The text form of a value as PostgreSQL reads it for a parameter of unknown
// type; bytes go in the hex form of bytea.
std::optional<std::string> ParamText(const TDbValue& value)
{
    // A monostate gives no text, which Exec sends as a null pointer, that is SQL NULL. Bytes 0x01
    // 0xAB become \x01ab.
    struct Visitor {
        std::optional<std::string> operator()(std::monostate) const { return std::nullopt; }
        std::optional<std::string> operator()(bool v) const { return v ? "true" : "false"; }
        std::optional<std::string> operator()(int16_t v) const { return std::to_string(v); }
        std::optional<std::string> operator()(int32_t v) const { return std::to_string(v); }
        std::optional<std::string> operator()(int64_t v) const { return std::to_string(v); }
        std::optional<std::string> operator()(const QString& v) const { return v.toStdString(); }
        std::optional<std::string> operator()(const QByteArray& v) const
        {
            return "\\x" + v.toHex().toStdString();
        }
        std::optional<std::string> operator()(const QDate& v) const
        {
            return QString::asprintf("%04d-%02d-%02d", v.year(), v.month(), v.day()).toStdString();
        }
        std::optional<std::string> operator()(const QTime& v) const
        {
            return QString::asprintf("%02d:%02d:%02d", v.hour(), v.minute(), v.second()).toStdString();
        }
        std::optional<std::string> operator()(const QDateTime& v) const
        {
            const QDate d = v.date();
            const QTime t = v.time();
            return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(),
                                     t.minute(), t.second(), t.msec())
                .toStdString();
        }
    };
    return std::visit(Visitor{}, value);
}

// The first line of the server's message without its severity word.
std::string FirstLine(const char* what)
{
    // Keeps the text before the first newline, then drops a prefix that ends in a colon and two
    // spaces when that colon lies within the first 16 characters: "ERROR:  relation \"x\" does not
    // exist" becomes "relation \"x\" does not exist".
    std::string line(what);
    line = line.substr(0, line.find('\n'));
    const size_t colon = line.find(":  ");
    if (colon != std::string::npos && colon < 16)
        line = line.substr(colon + 3);
    return line;
}

// The first name the message puts in quotes ("name" or «name»); the whole
// line when it quotes none.
std::string QuotedName(const std::string& line)
{
    // ASCII double quotes are tried first, then guillemets, which are multibyte in UTF-8, hence
    // open.size(). An opening mark with no closing one moves on to the next pair.
    for (const auto& [open, close] : {std::pair<std::string, std::string>{"\"", "\""}, {"«", "»"}}) {
        const size_t start = line.find(open);
        if (start == std::string::npos)
            continue;
        const size_t end = line.find(close, start + open.size());
        if (end != std::string::npos)
            return line.substr(start + open.size(), end - start - open.size());
    }
    return line;
}

// The error's SQLSTATE; the client library gives it only for some errors,
// and tells the others by their class.
std::string SqlState(const pqxx::sql_error& e)
{
    // An empty result means the state is unknown; ThrowStatementError then reports a general error
    // with missing false.
    if (!e.sqlstate().empty())
        return e.sqlstate();
    if (dynamic_cast<const pqxx::undefined_table*>(&e))
        return "42P01";
    if (dynamic_cast<const pqxx::undefined_column*>(&e))
        return "42703";
    if (dynamic_cast<const pqxx::insufficient_privilege*>(&e))
        return "42501";
    return {};
}

// The schema (3F000), table (42P01), column (42703) and privilege (42501) states set missing. Any
// state beginning with 08 (the connection class) becomes TDbClosed, and anything else, an empty
// state included, becomes a general statement error.
[[noreturn]] void ThrowStatementError(const pqxx::sql_error& e)
{
    const std::string state = SqlState(e);
    const std::string line = FirstLine(e.what());
    if (state == "3F000")
        throw TDbStatementError("в базе данных нет схемы " + QuotedName(line), state, true);
    if (state == "42P01")
        throw TDbStatementError("в базе данных нет таблицы " + QuotedName(line), state, true);
    if (state == "42703")
        throw TDbStatementError("в базе данных нет столбца " + QuotedName(line), state, true);
    if (state == "42501")
        throw TDbStatementError("нет прав в базе данных: " + line, state, true);
    if (state.rfind("08", 0) == 0)
        throw TDbClosed("нет связи с сервером PostgreSQL: " + line);
    throw TDbStatementError("ошибка базы данных: " + line, state, false);
}

// Runs `work`, turning every error of the client library into a TDbError;
// every other exception passes as it is.
template <class F>
decltype(auto) Translated(F&& work)
{
    // sql_error and broken_connection are caught before pqxx::failure, which libpqxx derives them
    // from, so each gets its own text. Every handler throws, so the deduced return type comes only
    // from work().
    try {
        return work();
    } catch (const pqxx::sql_error& e) {
        ThrowStatementError(e);
    } catch (const pqxx::broken_connection& e) {
        throw TDbClosed("нет связи с сервером PostgreSQL: " + FirstLine(e.what()));
    } catch (const pqxx::failure& e) {
        throw TDbError("ошибка базы данных: " + FirstLine(e.what()));
    } catch (const pqxx::usage_error& e) {
        throw TDbError("ошибка базы данных: " + FirstLine(e.what()));
    } catch (const pqxx::conversion_error& e) {
        throw TDbError("ошибка базы данных: " + FirstLine(e.what()));
    }
}

// -1 marks a character that is not a hex digit; Bytes stops decoding at it.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

// The port is an unquoted number. connect_timeout is in seconds.
std::string ConnectionString(const TConnectionSettings& s, const QString& applicationName)
{
    const QString database = s.database.isEmpty() ? QStringLiteral("postgres") : s.database;
    return "host=" + Quoted(s.server) + " port=" + std::to_string(s.port) + " user=" + Quoted(s.username) +
           " password=" + Quoted(s.password) + " dbname=" + Quoted(database) +
           " connect_timeout=60 application_name=" + Quoted(applicationName);
}

// A linear search in which the first column with the name wins. An absent column throws 42703 with
// missing set, the same as a column the database lacks.
const std::optional<std::string>& TDbRow::Field(const char* column) const
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == column)
            return fields[i];
    throw TDbStatementError(std::string("в ответе базы данных нет столбца ") + column, "42703", true);
}

namespace {
// A number read from a column; a value that is none is a fault of the row.
template <class T>
T Number(const std::string& text, const char* column)
{
    // from_chars must consume the whole text. "12" reads as 12, while "12a", an empty text or a
    // value out of the type's range throws 22P02 with missing false.
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw TDbStatementError(std::string("значение столбца ") + column + " не число: " + text, "22P02", false);
    return value;
}
} // namespace

bool TDbRow::IsNull(const char* column) const
{
    return !Field(column).has_value();
}

QString TDbRow::Text(const char* column) const
{
    const auto& f = Field(column);
    return f ? QString::fromStdString(*f) : QString();
}

int32_t TDbRow::Int(const char* column) const
{
    const auto& f = Field(column);
    // A NULL column reads as 0, just as Text gives an empty string and Bool gives false.
    return f ? Number<int32_t>(*f, column) : 0;
}

int64_t TDbRow::Int64(const char* column) const
{
    const auto& f = Field(column);
    return f ? Number<int64_t>(*f, column) : 0;
}

bool TDbRow::Bool(const char* column) const
{
    const auto& f = Field(column);
    // "t" is PostgreSQL's text form of true; "true" is accepted too.
    return f && (*f == "t" || *f == "true");
}

QByteArray TDbRow::Bytes(const char* column) const
{
    const auto& f = Field(column);
    QByteArray out;
    // Only the hex form of bytea is decoded; any other text, like NULL, gives an empty array.
    if (!f || f->size() < 2 || (*f)[0] != '\\' || (*f)[1] != 'x')
        return out;
    out.reserve(static_cast<qsizetype>((f->size() - 2) / 2));
    // Decoding goes in pairs and stops at the first pair that is not hex. A trailing odd digit is
    // dropped: "\x01ab" gives 0x01 0xAB.
    for (size_t i = 2; i + 1 < f->size(); i += 2) {
        const int hi = HexDigit((*f)[i]);
        const int lo = HexDigit((*f)[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        out.append(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

std::vector<int32_t> TDbRow::IntArray(const char* column) const
{
    std::vector<int32_t> out;
    const auto& f = Field(column);
    if (!f)
        return out;
    std::string number;
    // Runs of digits and minus signs form the numbers, and any other character ends one.
    // "{10,-20,30}" gives 10, -20, 30; "{1,NULL,3}" gives 1, 3; a nested array comes out
    // flattened.
    for (char c : *f) {
        if (c == '-' || (c >= '0' && c <= '9')) {
            number += c;
        } else if (!number.empty()) {
            out.push_back(Number<int32_t>(number, column));
            number.clear();
        }
    }
    return out;
}

TDbResult TDbWork::Exec(const QString& sql, const TDbValues& values)
{
    const TPositionalSql statement = NamedToPositional(sql);
    // The number of distinct names must equal the number of values; otherwise
    // std::invalid_argument is thrown before anything is sent.
    if (static_cast<size_t>(statement.names.size()) != values.size())
        throw std::invalid_argument("statement has " + std::to_string(statement.names.size()) +
                                    " parameters, given " + std::to_string(values.size()));
    // The texts must outlive the call, since the pointers below point into their buffers; a null
    // pointer sends SQL NULL.
    std::vector<std::optional<std::string>> texts;
    texts.reserve(values.size());
    for (const auto& v : values)
        texts.push_back(ParamText(v));
    std::vector<const char*> pointers;
    pointers.reserve(texts.size());
    for (const auto& t : texts)
        pointers.push_back(t ? t->c_str() : nullptr);

    const pqxx::result r = Translated(
        [&] { return FTx.exec_params(statement.text, pqxx::prepare::make_dynamic_params(pointers)); });
    TDbResult out;
    out.affected = static_cast<long>(r.affected_rows());
    std::vector<std::string> names;
    // The column names are read once per result and copied into each row.
    for (pqxx::row::size_type c = 0; c < r.columns(); ++c)
        names.emplace_back(r.column_name(c));
    for (const auto& row : r) {
        TDbRow dbRow;
        dbRow.names = names;
        for (const auto& field : row)
            dbRow.fields.push_back(field.is_null() ? std::nullopt : std::optional<std::string>(field.c_str()));
        out.rows.push_back(std::move(dbRow));
    }
    return out;
}

struct TDatabase::TConnection {
    // Constructing the pqxx::connection connects, and throws when that fails.
    explicit TConnection(const std::string& options) : connection(options) {}
    pqxx::connection connection;
};

TDatabase::TDatabase(TDbQueue& queue) : FQueue(queue) {}

TDatabase::~TDatabase() = default;

void TDatabase::Open(const TConnectionSettings& settings)
{
    Open(server::ConnectionString(settings));
}

void TDatabase::Open(const std::string& connectionString)
{
    // The patient turn keeps any transaction from running while the connection is replaced. The
    // connection is made before the lock is taken, so a failure leaves the earlier connection and
    // string in place.
    TDbTurn turn(FQueue, TDbTurn::TWait::Patiently);
    auto connection = Translated([&] { return std::make_unique<TConnection>(connectionString); });
    std::lock_guard lock(FStateLock);
    FConnectionString = connectionString;
    FConnection = std::move(connection);
    FOpen = true;
}

void TDatabase::Close()
{
    // Waits for any running turn before the connection is destroyed.
    TDbTurn turn(FQueue, TDbTurn::TWait::Patiently);
    std::lock_guard lock(FStateLock);
    FConnection.reset();
    FOpen = false;
    FConnectionString.clear();
}

bool TDatabase::IsOpen() const
{
    return FOpen.load();
}

std::string TDatabase::ConnectionString() const
{
    std::lock_guard lock(FStateLock);
    return FConnectionString;
}

void TDatabase::Reconnect()
{
    // Runs inside RunTransaction's turn and builds from the stored string. A failure throws
    // TDbClosed or TDbError and keeps the old connection object.
    auto connection = Translated([&] { return std::make_unique<TConnection>(FConnectionString); });
    std::lock_guard lock(FStateLock);
    FConnection = std::move(connection);
    FOpen = true;
}

void TDatabase::RunTransaction(const std::function<void(TDbWork&)>& work)
{
    // FOpenTx is set only while an outer RunTransaction is inside its work. The savepoints are
    // numbered by depth, so the second nested level uses nested_turn_2. The depth goes down before
    // the rollback or the release.
    if (FOpenTx) {
        // A nested turn of the thread that holds the turn: a savepoint, so that
        // a failure here does not spoil the outer turn's work.
        TDbWork w(*FOpenTx);
        const QString savepoint = QStringLiteral("nested_turn_%1").arg(++FNestedDepth);
        w.Exec(QStringLiteral("SAVEPOINT ") + savepoint);
        try {
            work(w);
        } catch (...) {
            --FNestedDepth;
            w.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
            throw;
        }
        --FNestedDepth;
        w.Exec(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
        return;
    }
    {
        // A closed database throws TDbClosed before any transaction begins.
        std::lock_guard lock(FStateLock);
        if (!FConnection)
            throw TDbClosed();
    }
    // One reconnect attempt; its failure propagates to the caller.
    if (!FConnection->connection.is_open())
        Reconnect();
    // FOpenTx points nested InTurn calls to this transaction. It is cleared before the commit and
    // on a throw, so later calls never see a finished transaction; a pqxx::work destroyed
    // uncommitted is aborted.
    Translated([&] {
        pqxx::work tx(FConnection->connection);
        TDbWork w(tx);
        FOpenTx = &tx;
        try {
            work(w);
            FOpenTx = nullptr;
            tx.commit();
        } catch (...) {
            FOpenTx = nullptr;
            throw;
        }
    });
}

TDbResult TDatabase::Exec(const QString& sql, const TDbValues& values)
{
    // A GiveUp turn, so a busy queue throws TDbBusy.
    return InTurn([&](TDbWork& w) { return w.Exec(sql, values); });
}

} // namespace rudivi::server
