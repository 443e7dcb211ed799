/*
 * Builds PostgreSQL binary COPY data and sends it over a libpq connection. CopyHeader and
 * CopyTrailer frame the stream. TCopyTuples appends each row's field count, then every field as a
 * 4-byte big-endian length followed by its bytes. TLogConnection reopens its connection when it
 * broke or its connection string changed. It starts the COPY in Begin, streams pieces in Put and
 * reads every result in End, in that order; a failed Put aborts the COPY so the connection can
 * take the next Begin.
 */
#include "server/store/log_copy.h"

#include <libpq-fe.h>

namespace rudivi::server {

namespace {

constexpr char kSignature[] = "PGCOPY\n\377\r\n"; // and the NUL that ends it
// 2000-01-01 00:00:00, the epoch of PostgreSQL's timestamps, in Unix milliseconds.
constexpr std::int64_t kPostgresEpochMs = 946684800000LL;

// Encodes one code point as 1 to 4 UTF-8 bytes by range; for example, U+00E9 gives 0xC3 0xA9. Text
// replaces surrogates before calling it.
void AppendUtf8(std::string& data, char32_t c)
{
    if (c < 0x80) {
        data += static_cast<char>(c);
    } else if (c < 0x800) {
        data += static_cast<char>(0xC0 | (c >> 6));
        data += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        data += static_cast<char>(0xE0 | (c >> 12));
        data += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        data += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        data += static_cast<char>(0xF0 | (c >> 18));
        data += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        data += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        data += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string_view CopyHeader()
{
    // The signature with its NUL, no flags, no header extension.
    // Built by appending: g++ 12 at -O2 misreads the inlined sum of two
    // strings as a copy past the end (-Warray-bounds).
    static const std::string header = [] {
        // sizeof includes the NUL, giving the 11-byte signature; the 8 zero bytes are the 32-bit
        // flags and the 32-bit extension length.
        std::string text(kSignature, sizeof kSignature);
        text.append(8, '\0');
        return text;
    }();
    return header;
}

std::string_view CopyTrailer()
{
    static const std::string trailer("\xFF\xFF", 2); // a field count of -1
    return trailer;
}

void TCopyTuples::Int4Raw(std::uint32_t v)
{
    // Network order, high byte first: 0x01020304 becomes the bytes 01 02 03 04.
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF),
                           static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
    FOut.append(bytes, 4);
}

// A row starts with its field count as a 16-bit big-endian number.
void TCopyTuples::BeginRow(std::int16_t fields)
{
    const auto v = static_cast<std::uint16_t>(fields);
    FOut += static_cast<char>(v >> 8);
    FOut += static_cast<char>(v & 0xFF);
}

void TCopyTuples::Int4(std::int32_t value)
{
    // Every field carries its length first, which is 4 bytes for an int4.
    Int4Raw(4);
    Int4Raw(static_cast<std::uint32_t>(value));
}

void TCopyTuples::Timestamp(std::int64_t wallMs)
{
    // Example: wallMs 946684801000, one second after 2000-01-01, gives 1,000,000 microseconds,
    // sent as length 8 and then two 32-bit halves, high half first. Earlier times go negative and
    // are sent as two's complement through the unsigned cast.
    const auto us = static_cast<std::uint64_t>((wallMs - kPostgresEpochMs) * 1000);
    Int4Raw(8);
    Int4Raw(static_cast<std::uint32_t>(us >> 32));
    Int4Raw(static_cast<std::uint32_t>(us & 0xFFFFFFFFu));
}

void TCopyTuples::Text(QStringView text)
{
    // The length goes before the bytes: its place is kept and filled after.
    const size_t lengthAt = FOut.size();
    Int4Raw(0);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u == 0)
            continue;
        // A valid surrogate pair becomes one 4-byte sequence, and i skips its low half.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            AppendUtf8(FOut, QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else {
            // A lone half of a pair is written as U+FFFD, the three bytes EF BF BD.
            AppendUtf8(FOut, QChar::isSurrogate(u) ? char32_t(0xFFFD) : char32_t(u));
        }
    }
    // Example: "é" gives a length of 2, written big-endian into the four placeholder bytes as 00
    // 00 00 02.
    const auto length = static_cast<std::uint32_t>(FOut.size() - lengthAt - 4);
    for (int b = 0; b < 4; ++b)
        FOut[lengthAt + size_t(b)] = static_cast<char>((length >> (24 - 8 * b)) & 0xFF);
}

TLogConnection::~TLogConnection()
{
    Close();
}

void TLogConnection::Close()
{
    if (FConn)
        PQfinish(FConn);
    FConn = nullptr;
}

std::string TLogConnection::Failure() const
{
    // libpq's trailing newline and spaces are trimmed, so the text fits one log line.
    std::string text = FConn ? PQerrorMessage(FConn) : "no connection";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

bool TLogConnection::Begin(const std::string& connectionString, const std::string& copy, std::string& error)
{
    // A connection that is down, or was opened with another string, is dropped and opened anew.
    if (FConn && (PQstatus(FConn) != CONNECTION_OK || connectionString != FConnectionString))
        Close();
    if (!FConn) {
        FConn = PQconnectdb(connectionString.c_str());
        FConnectionString = connectionString;
        // The texts are sent as UTF-8, whatever the database's own encoding.
        if (PQstatus(FConn) != CONNECTION_OK || PQsetClientEncoding(FConn, "UTF8") != 0) {
            error = Failure();
            // A failed PQconnectdb still returns an object that must be finished; Close does it
            // and clears FConn, so the next Begin connects again.
            Close();
            return false;
        }
    }
    PGresult* result = PQexec(FConn, copy.c_str());
    // Only PGRES_COPY_IN means the server waits for data; any other status, including a statement
    // that simply ran, counts as failure here.
    const bool copying = PQresultStatus(result) == PGRES_COPY_IN;
    if (!copying)
        error = Failure();
    PQclear(result);
    return copying;
}

bool TLogConnection::Put(std::string_view data, std::string& error)
{
    if (data.empty())
        return true;
    if (PQputCopyData(FConn, data.data(), static_cast<int>(data.size())) == 1)
        return true;
    error = Failure();
    // Ending the COPY with an error message makes the server reject it, and the connection can
    // then take the next Begin.
    Abort();
    return false;
}

bool TLogConnection::End(std::string& error)
{
    bool stored = PQputCopyEnd(FConn, nullptr) == 1;
    // Every result of the COPY is read, so that the connection is ready for
    // the next one.
    while (PGresult* result = PQgetResult(FConn)) {
        // One result other than COMMAND_OK marks the whole COPY as not stored.
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            stored = false;
        PQclear(result);
    }
    if (!stored)
        error = Failure();
    return stored;
}

void TLogConnection::Abort()
{
    // The results are drained only when the end message was sent.
    if (PQputCopyEnd(FConn, "the log's rows were not all sent") == 1)
        while (PGresult* result = PQgetResult(FConn))
            PQclear(result);
}

} // namespace rudivi::server
