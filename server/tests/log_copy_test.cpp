// The log's rows in the binary COPY form, read back by the real PostgreSQL.
#include "meeting_db_fixture.h"

#include "server/store/log_copy.h"

#include <QDateTime>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

using namespace rudivi::server;
using rudivi::server::testing::MeetingDb;

using LogCopyTest = MeetingDb;

namespace {

// The statement every CopyRows call begins with; its column list fixes the order in which each
// row's three fields must be added, and the id column is left to the table's identity.
const std::string kScratchCopy = "COPY scratch_copy (t, n, s) FROM STDIN (FORMAT binary)";

// wallMs is milliseconds since the epoch in UTC, as WallMs makes them; n goes to the integer
// column and s to the text column.
struct TCopyRow {
    std::int64_t wallMs;
    std::int32_t n;
    QString s;
};

// All rows go as one binary COPY. On the first failing step (Begin, Put or End) it returns false
// with error filled, and the && skips the steps after it.
bool CopyRows(TLogConnection& connection, const std::string& connectionString, const std::vector<TCopyRow>& rows,
              std::string& error)
{
    if (!connection.Begin(connectionString, kScratchCopy, error))
        return false;
    // The whole stream is built in memory, header first and then each row appended through
    // TCopyTuples, and it is sent in a single Put.
    std::string data(CopyHeader());
    TCopyTuples copy(data);
    for (const TCopyRow& r : rows) {
        // The 3 must match the three fields added after it and the three columns named in
        // kScratchCopy.
        copy.BeginRow(3);
        copy.Timestamp(r.wallMs);
        copy.Int4(r.n);
        copy.Text(r.s);
    }
    data += CopyTrailer();
    return connection.Put(data, error) && connection.End(error);
}

std::int64_t WallMs(const QDate& date, const QTime& time)
{
    // Qt::UTC keeps the value free of the machine's time zone: 1969-12-31 23:59:59.001 gives -999.
    return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
}

} // namespace

TEST_F(LogCopyTest, TimestampsNumbersAndTextsReadBackAsSent)
{
    db.Exec("create table scratch_copy (id bigint generated always as identity, t timestamp(3), n integer, s text)");
    // Edges: empty text, INT_MIN and INT_MAX, tab, newline, CR and backslash sequences, an
    // embedded NUL, a time before the epoch, and two lone surrogates split by 'x'.
    const std::vector<TCopyRow> rows{
        {WallMs(QDate(2026, 12, 17), QTime(10, 0, 0, 123)), 3, QString("обычный текст")},
        {WallMs(QDate(2000, 1, 1), QTime(0, 0)), 0, QString("")},
        {WallMs(QDate(2000, 2, 29), QTime(23, 59, 59, 999)), INT_MIN, QString("таб\tперевод\nвозврат\r\\N \\")},
        {WallMs(QDate(1969, 12, 31), QTime(23, 59, 59, 1)), INT_MAX, QString("до") + QChar(0) + QString("после")},
        {WallMs(QDate(1999, 12, 31), QTime(12, 30)), -1, QString("😀 日本語 € ё")},
        {WallMs(QDate(2100, 3, 1), QTime(0, 0)), 7, QString(QChar(0xD83D)) + "x" + QChar(0xDE00)},
    };
    TLogConnection connection;
    std::string error;
    ASSERT_TRUE(CopyRows(connection, ConnectionString(), rows, error)) << error;
    // As the texts show, zero milliseconds print as nothing, the NUL does not come back, and each
    // lone surrogate reads back as U+FFFD in UTF-8.
    const std::vector<std::string> expected{
        "2026-12-17 10:00:00.123|3|обычный текст",
        "2000-01-01 00:00:00|0|",
        "2000-02-29 23:59:59.999|-2147483648|таб\tперевод\nвозврат\r\\N \\",
        "1969-12-31 23:59:59.001|2147483647|допосле",
        "1999-12-31 12:30:00|-1|😀 日本語 € ё",
        "2100-03-01 00:00:00|7|\xEF\xBF\xBDx\xEF\xBF\xBD",
    };
    // Joined with ";" like string_agg ordered by id, so the rows must come back in the order sent.
    std::string all;
    for (const std::string& e : expected)
        all += (all.empty() ? "" : ";") + e;
    EXPECT_EQ(Query1("select string_agg(t::text || '|' || n || '|' || s, ';' order by id) from scratch_copy"), all);
}

TEST_F(LogCopyTest, ACopyTheDatabaseRefusesSaysWhyAndTheNextOneGoesIn)
{
    TLogConnection connection;
    std::string error;
    const std::vector<TCopyRow> rows{{WallMs(QDate(2026, 12, 17), QTime(9, 0)), 1, QString("первая")}};
    // The table does not exist yet, so this COPY fails and the error must name it; the same
    // connection is then used for the next one.
    EXPECT_FALSE(CopyRows(connection, ConnectionString(), rows, error));
    EXPECT_NE(error.find("scratch_copy"), std::string::npos) << error;
    db.Exec("create table scratch_copy (id bigint generated always as identity, t timestamp(3), n integer, s text)");
    error.clear();
    EXPECT_TRUE(CopyRows(connection, ConnectionString(), rows, error)) << error;
    // A row the column refuses: the whole COPY is refused and said so.
    db.Exec("alter table scratch_copy add check (s <> 'вторая')");
    // Only the second row breaks the check; the count of 1 (the earlier row) shows the first row
    // was not kept either.
    const std::vector<TCopyRow> refused{{WallMs(QDate(2026, 12, 17), QTime(9, 1)), 2, QString("годная")},
                                        {WallMs(QDate(2026, 12, 17), QTime(9, 2)), 3, QString("вторая")}};
    EXPECT_FALSE(CopyRows(connection, ConnectionString(), refused, error));
    EXPECT_NE(error.find("scratch_copy"), std::string::npos) << error;
    EXPECT_EQ(Query1("select count(*) from scratch_copy"), "1");
}
