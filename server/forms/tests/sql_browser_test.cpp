/*
 * Tests the SQL browser in two layers. The first layer covers its plain rules without a database:
 * which statements open a result grid, the first line that counts, the history entry format in
 * which every line ending is stored as "\r\t", reading .sql files into the history, and how NULL
 * and bytea cells are shown and copied. The second layer drives the TformData window against a
 * meeting database created for each test and dropped afterwards, with its message boxes scripted
 * and its warnings read back from the server log. FormCreate must run first with a connection
 * string and a history list; after that, Run, Show and the history combo act on the editor
 * SynEdit1, the grid model and ComboBox2.
 */
#include "server/forms/form_data.h"
#include "server/forms/sql_browser_logic.h"

#include "demodb/demo_db.h"
#include "pg/pg_test_env.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"
#include "server/store/server_log.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTableView>
#include <QTemporaryDir>

#include <Qsci/qsciscintilla.h>

#include <gtest/gtest.h>

#include <pqxx/pqxx>

namespace rudivi::server {
namespace {

// A statement and whether SqlOpensGrid must say it returns rows for the grid.
struct TGridCase {
    const char* text;
    bool grid;
};

TEST(SqlBrowserRules, WhichStatementsOpenAGrid)
{
    // The first line that is not a comment, after leading blanks, decides the result.
    // "selected_rows" is not the word select, "insert ... select" starts with insert, and text
    // made only of comments opens no grid.
    const TGridCase cases[] = {
        {"select 1", true},
        {"SELECT * from vote.deputate", true},
        {"-- note\nselect 1", true},
        {"-- note\r\n  Select 1", true},
        {"select\n* from vote.deputate", true},   // a line break after the keyword
        {"select\t1", true},
        {"SELECT\r\n1", true},
        {"with a as (select 1) select * from a", true},
        {"show server_version", true},
        {"  \tshow all", true},
        {"selected_rows", false},
        {"update vote.deputate set active = true", false},
        {"delete from files.tmpcards", false},
        {"-- only a comment", false},
        {"-- a\n-- b", false},
        {"insert into t select 1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SqlOpensGrid(c.text), c.grid) << c.text;
}

TEST(SqlBrowserRules, FirstLineSkipsCommentsAndLeadingBlanks)
{
    // When every line is a comment, the first line is returned as it is. A line with a comment
    // after code is passed over too, so the result is the next line.
    EXPECT_EQ(SqlFirstLine("-- note\n  \tselect 1\nfrom x"), "select 1");
    EXPECT_EQ(SqlFirstLine("-- a\n-- b"), "-- a");
    EXPECT_EQ(SqlFirstLine("update x -- why\nset a = 1"), "set a = 1");
}

TEST(SqlBrowserRules, HistoryEntries)
{
    // CRLF becomes "\r\t", which keeps an entry on one line. SqlHistoryText restores the original,
    // and the caption is the first line.
    const QString text = "select 1\r\nfrom x\r\n";
    const QString entry = SqlHistoryEntry(text);
    EXPECT_EQ(entry, "select 1\r\tfrom x\r\t");
    EXPECT_EQ(SqlHistoryText(entry), text);
    EXPECT_EQ(SqlHistoryCaption(entry), "select 1");

    // A text already present is not added again: adding b, a, b to {a} gives {a, b}.
    QStringList history{"a"};
    AddSqlHistory(history, "b");
    AddSqlHistory(history, "a");
    AddSqlHistory(history, "b");
    EXPECT_EQ(history, (QStringList{"a", "b"}));
}

TEST(SqlBrowserRules, HistoryFromTheSqlFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile report(dir.filePath("report.sql"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write("select card,\nsurname_rus\nfrom vote.deputate");
    report.close();
    QFile other(dir.filePath("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not sql");
    other.close();

    // Only the .sql file is read. Its "\n" endings become "\r\t", and a final "\r\t" is added even
    // though the file had none.
    const QStringList history = ReadSqlHistory(dir.path());
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.front(), "select card,\r\tsurname_rus\r\tfrom vote.deputate\r\t");
    EXPECT_EQ(SqlHistoryCaption(history.front()), "select card,");
}

TEST(SqlBrowserRules, CellAndClipboardTexts)
{
    // The second member is the PostgreSQL type oid (text 25, bytea 17, int4 23). A copied null
    // text gives an empty string, while nulls of the other types give "NULL".
    const TSqlColumn text{"information", 25};
    const TSqlColumn bytes{"photo", 17};
    const TSqlColumn number{"card", 23};
    EXPECT_EQ(SqlCellText(bytes, std::nullopt), "NULL");
    EXPECT_EQ(SqlCellText(bytes, std::string("\\x0102")), "BLOB");
    EXPECT_EQ(SqlCellText(number, std::string("12")), "12");
    EXPECT_EQ(SqlCellText(text, std::nullopt), "NULL");
    EXPECT_EQ(SqlClipboardText(bytes, std::nullopt), "NULL");
    EXPECT_EQ(SqlClipboardText(number, std::nullopt), "NULL");
    EXPECT_EQ(SqlClipboardText(text, std::nullopt), "");
    EXPECT_EQ(SqlClipboardText(text, std::string("строка")), "строка");
}

// The browser against a meeting database of its own, with its warnings
// collected and its message boxes answered by a script.
class SqlBrowserTest : public rudivi::testing::TWidgetTest {
protected:
    // No PostgreSQL environment fails the test here. Otherwise a fresh meeting database named
    // after the test is created, scripted questions are installed, and the form logs to FLog.
    void SetUp() override
    {
        TWidgetTest::SetUp();
        auto env = rudivi::testing::PgTestEnv::FromEnvironment();
        ASSERT_TRUE(env) << "no PostgreSQL cluster: run the tests through scripts/test.sh";
        FEnv = *env;
        FConnection = rudivi::testing::CreateMeetingDatabase(FEnv, FName);
        auto questions = std::make_unique<TScriptedQuestions>();
        FQuestions = questions.get();
        FOldQuestions = SetQuestions(std::move(questions));
        FForm = std::make_unique<TformData>(&FLog);
    }
    // The form goes first, while the questions and the database still exist. The guards cover a
    // SetUp that stopped early, since gtest still runs TearDown then.
    void TearDown() override
    {
        FForm.reset();
        if (FOldQuestions)
            SetQuestions(std::move(FOldQuestions));
        if (!FConnection.empty())
            FEnv.DropDatabase(FName);
        TWidgetTest::TearDown();
    }

    // The lines logged as warnings.
    QStringList Warnings()
    {
        // Keeps the lines whose colour equals LogWarning's. The browser logs each statement it
        // runs there as "SQL: " plus its first line that counts.
        QStringList texts;
        for (const auto& line : FLog.List().Lines())
            if (line.color == LogWarning.color)
                texts.append(line.text);
        return texts;
    }

    QString Run(const QString& text)
    {
        FForm->SynEdit1->setText(text);
        FForm->ButtonRunClick();
        // The text of the last message ever asked, which may come from an earlier Run; empty if
        // none was asked.
        return FQuestions->Asked().isEmpty() ? QString() : FQuestions->Asked().back().message.text;
    }

    // Named after the running test, so each test has a database of its own.
    std::string FName = std::string("sql_browser_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    rudivi::testing::PgTestEnv FEnv;
    std::string FConnection;
    TServerLog FLog;
    TScriptedQuestions* FQuestions = nullptr;
    std::unique_ptr<TQuestions> FOldQuestions;
    std::unique_ptr<TformData> FForm;
};

// The table list holds only the vote and files schemas. Show writes "select * from <table>" to the
// editor and runs it without asking anything.
TEST_F(SqlBrowserTest, ListsTheTablesOfBothSchemasAndShowsOne)
{
    FForm->FormCreate(FConnection, {});
    QStringList tables;
    for (int i = 0; i < FForm->ComboBox1->count(); ++i)
        tables.append(FForm->ComboBox1->itemText(i));
    EXPECT_TRUE(tables.contains("vote.deputate"));
    EXPECT_TRUE(tables.contains("files.hall"));
    for (const QString& table : tables)
        EXPECT_TRUE(table.startsWith("vote.") || table.startsWith("files.")) << table.toStdString();

    FForm->ComboBox1->setCurrentText("vote.deputate");
    FForm->ButtonShowClick();
    EXPECT_EQ(FForm->SynEdit1->text(), "select * from vote.deputate");
    ASSERT_GT(FForm->Grid().rowCount(), 0);
    EXPECT_TRUE(FQuestions->Asked().isEmpty());
    EXPECT_TRUE(Warnings().back().endsWith("SQL: select * from vote.deputate"));
}

TEST_F(SqlBrowserTest, GridShowsNullAndBlobAndCopiesCells)
{
    FForm->FormCreate(FConnection, {});
    // The leading comment line still lets the select open a grid, and the logged warning holds the
    // first line after it.
    Run("-- note\nselect card, photo, information, null::bytea as nophoto, null::text as notext\n"
        "from vote.deputate where photo is not null order by card limit 1");
    TSqlResultModel& grid = FForm->Grid();
    ASSERT_EQ(grid.rowCount(), 1);
    ASSERT_EQ(grid.columnCount(), 5);
    EXPECT_EQ(grid.headerData(1, Qt::Horizontal).toString(), "photo");
    EXPECT_EQ(grid.index(0, 1).data().toString(), "BLOB");
    EXPECT_EQ(grid.index(0, 3).data().toString(), "NULL");

    // A double click copies the cell's clipboard text: "NULL" for the null bytea, and the shown
    // text for the card.
    FForm->DBGrid1DblClick(grid.index(0, 3));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "NULL");
    FForm->DBGrid1DblClick(grid.index(0, 0));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), grid.index(0, 0).data().toString());
    EXPECT_TRUE(Warnings().back().endsWith("SQL: select card, photo, information, null::bytea as nophoto, "
                                           "null::text as notext"));
}

TEST_F(SqlBrowserTest, UpdateReportsItsRowsAndTheReminder)
{
    FForm->FormCreate(FConnection, {});
    pqxx::connection db(FConnection);
    // Read through a separate connection, so the later check also proves the update was committed.
    const int card = pqxx::work(db).exec1("select card from vote.deputate order by card limit 1")[0].as<int>();

    const QString text = "update vote.deputate\nset information = 'x' where card = " + QString::number(card);
    // A statement that opens no grid reports its row count and a reminder to copy the database to
    // the other servers.
    EXPECT_EQ(Run(text), "Готово 1 строк.\nСделайте копию БД на другие сервера");
    EXPECT_EQ(pqxx::work(db)
                  .exec1("select information from vote.deputate where card = " + std::to_string(card))[0]
                  .as<std::string>(),
              "x");
    EXPECT_TRUE(Warnings().back().endsWith("SQL: update vote.deputate"));

    // Running the same text again keeps one history entry.
    Run(text);
    // The second run of the same text adds neither a history entry nor a combo item; the item's
    // caption is the first line.
    EXPECT_EQ(FForm->History().count(SqlHistoryEntry(text)), 1);
    EXPECT_EQ(FForm->ComboBox2->count(), 1);
    EXPECT_EQ(FForm->ComboBox2->itemText(0), "update vote.deputate");
}

TEST_F(SqlBrowserTest, ErrorsShowTheirMessageAndLeaveTheHistory)
{
    FForm->FormCreate(FConnection, {"select 1\r\t"});
    // The server's error names the table. The failing text is not added to the history, which
    // stays the list passed to FormCreate.
    const QString message = Run("select * from vote.no_such_table");
    EXPECT_TRUE(message.contains("no_such_table")) << message.toStdString();
    EXPECT_EQ(FQuestions->Asked().back().message.kind, TMsgKind::Error);
    EXPECT_EQ(FForm->History(), QStringList{"select 1\r\t"});

    // The window stays usable.
    Run("select 2");
    // A later select still fills the grid.
    EXPECT_EQ(FForm->Grid().index(0, 0).data().toString(), "2");
}

TEST_F(SqlBrowserTest, ChoosingAHistoryEntryFillsTheEditor)
{
    FForm->FormCreate(FConnection, {"select card,\r\tsurname_rus\r\tfrom vote.deputate\r\t"});
    ASSERT_EQ(FForm->ComboBox2->count(), 1);
    EXPECT_EQ(FForm->ComboBox2->itemText(0), "select card,");
    // Choosing the entry puts its text in the editor with "\r\t" turned back into "\r\n".
    FForm->ComboBox2Select(0);
    EXPECT_EQ(FForm->SynEdit1->text(), "select card,\r\nsurname_rus\r\nfrom vote.deputate\r\n");
}

TEST_F(SqlBrowserTest, FailedConnectionThrowsBeforeTheWindowShows)
{
    // A database that does not exist makes FormCreate throw.
    EXPECT_ANY_THROW(FForm->FormCreate(FEnv.ConnectionString("no_such_database_here"), {}));
}

} // namespace
} // namespace rudivi::server
