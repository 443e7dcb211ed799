#pragma once
// The rows of vote.system_log on their way into the database: their data in
// PostgreSQL's binary COPY form, and the connection of the log's own that
// takes them. The log's rows never take a turn of the Server's connection, so
// a flood of log lines never holds up the statements of the verbs.
#include <QStringView>

#include <cstdint>
#include <string>
#include <string_view>

typedef struct pg_conn PGconn;

namespace rudivi::server {

// The signature and header that begin the data of a binary COPY, and the
// trailer that ends it.
std::string_view CopyHeader();
std::string_view CopyTrailer();

// Rows of a binary COPY, appended to `out`. Numbers go in network order, a
// timestamp as microseconds since 2000-01-01 of its wall clock, a text as
// UTF-8. A text cannot hold a NUL character: it is left out, so that one such
// value cannot keep the other rows from being stored; a lone surrogate
// becomes U+FFFD.
class TCopyTuples {
public:
    explicit TCopyTuples(std::string& out) : FOut(out) {}
    void BeginRow(std::int16_t fields);
    void Int4(std::int32_t value);
    // A timestamp without time zone of a wall clock given as milliseconds
    // since the epoch.
    void Timestamp(std::int64_t wallMs);
    void Text(QStringView text);

private:
    void Int4Raw(std::uint32_t value);
    std::string& FOut;
};

// A connection of the log's own, opened when first needed and again after it
// broke or its connection string changed. One COPY at a time, from one thread.
class TLogConnection {
public:
    TLogConnection() = default;
    ~TLogConnection();
    TLogConnection(const TLogConnection&) = delete;
    TLogConnection& operator=(const TLogConnection&) = delete;

    // Starts `copy` ("COPY ... FROM STDIN (FORMAT binary)"); false with the
    // database's reason.
    bool Begin(const std::string& connectionString, const std::string& copy, std::string& error);
    // Sends a piece of the data of the COPY begun.
    bool Put(std::string_view data, std::string& error);
    // Ends the COPY: true when the database took every row.
    bool End(std::string& error);
    void Close();

private:
    void Abort();
    std::string Failure() const;

    PGconn* FConn = nullptr;
    std::string FConnectionString;
};

} // namespace rudivi::server
