// Report on the real private PostgreSQL: choosing a meeting by number and by
// date, the list's rows and chapters, "Записать" with and without automatic
// commit, and the protocols printed to PDF.
#include "tools/report/tests/report_db_fixture.h"

#include "controls/reportlayer/report_pdf_output.h"
#include "controls/reportlayer/tests/pdf_read.h"
#include "runtime/questions.h"
#include "runtime/runlog.h"
#include "runtime/tests/widget_app.h"
#include "tools/report/protocol_list.h"
#include "tools/report/report_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace rudivi::report_tool {
namespace {

using rudivi::report::testing::PdfPages;
using rudivi::report::testing::PdfText;
using rudivi::report::testing::PdfTitle;

// Each test gets a run log in the temporary folder. It is opened after the database fixture is up
// and closed before that fixture is torn down, so LogLines reads what the code under test wrote.
class ProtocolListTest : public testing::ReportOutputDb {
protected:
    void SetUp() override
    {
        ReportOutputDb::SetUp();
        // Returns before opening the log when the database fixture has already failed fatally.
        if (HasFatalFailure())
            return;
        FLogFile = FDir.filePath(QStringLiteral("report.log"));
        OpenRunLog(FLogFile);
    }
    void TearDown() override
    {
        CloseRunLog();
        ReportOutputDb::TearDown();
    }

    // Year 2026 matches the fixture's rows. The date is set to 1 January 2000 so a test can see
    // whether Choose overwrote it with the found protocol's date; in the missing-protocol test it
    // stays.
    TVotingFilter ByNumber(int session) const
    {
        TVotingFilter f;
        f.byNumber = true;
        f.year = 2026;
        f.session = session;
        f.date = QDate(2000, 1, 1);
        return f;
    }

    // Reads one column of every listed row as text through Field, so a null chapter reads as an
    // empty string.
    QStringList Column(const TProtocolList& list, const char* column) const
    {
        QStringList out;
        for (int r = 0; r < int(list.Rows().rows.size()); ++r)
            out << list.Field(r, QString::fromLatin1(column)).toString();
        return out;
    }

    QStringList LogLines() const
    {
        QFile f(FLogFile);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Lines are split on CRLF, and empty pieces are dropped.
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (QString& line : lines)
            line = line.mid(22); // the time stamp, its comma and two blanks
        return lines;
    }

    QString FLogFile;
};

// Meeting 5 holds protocols 1 to 6. Protocol 2 is the agenda item (event 0) and protocol 6 is
// flagged test, so four rows remain. Protocol 1 precedes the agenda item and has no chapter, while
// 3, 4 and 5 take protocol 2's description as their chapter.
TEST_F(ProtocolListTest, ByNumberListsWorkingRowsWithTheirAgendaItem)
{
    TProtocolList list(FQueries, {FDir.path()}, true);
    TVotingFilter filter = ByNumber(5);
    // Choosing protocol 4 makes its row, index 2, current and writes the protocol's date back into
    // the filter.
    EXPECT_TRUE(list.Choose(filter, 4));
    // Neither the agenda item itself nor the test vote is listed.
    EXPECT_EQ(Column(list, "protocol"), (QStringList{"1", "3", "4", "5"}));
    EXPECT_EQ(Column(list, "chapter"),
              (QStringList{"", "О бюджете на 2027 год", "О бюджете на 2027 год", "О бюджете на 2027 год"}));
    EXPECT_TRUE(list.Field(0, QStringLiteral("chapter")).isNull()) << "no agenda item precedes the first vote";
    EXPECT_EQ(list.Field(2, QStringLiteral("protocol")).toInt(), 4);
    EXPECT_EQ(list.Current(), 2);
    EXPECT_EQ(filter.date, QDate(2026, 3, 2)) << "the date picker takes the protocol's date";

    const TMainView& v = list.View();
    EXPECT_EQ(v.panel0, QStringLiteral("02.03.2026 09:30:00"));
    EXPECT_EQ(v.panel1, QStringLiteral("Заседание № 5"));
    EXPECT_EQ(v.panel2, QStringLiteral("Протокол № 4"));
    EXPECT_EQ(v.text1, QStringLiteral("открытое голосование принято"));
    EXPECT_EQ(v.memo, QStringLiteral("О бюджете на 2027 год"));
    EXPECT_TRUE(v.printEnabled && v.priorEnabled && v.nextEnabled && v.lastEnabled);
    // Nothing has been edited yet, so "Записать" stays off.
    EXPECT_FALSE(v.writeEnabled);
    EXPECT_EQ(list.Selected(), std::set<int>{2});

    // Last and First move to the two ends. On the last row Next and Last are off, and on the first
    // row Prior is off. Row 0's null chapter shows as an empty memo.
    list.Last();
    EXPECT_FALSE(list.View().nextEnabled);
    EXPECT_FALSE(list.View().lastEnabled);
    list.First();
    EXPECT_FALSE(list.View().priorEnabled);
    EXPECT_EQ(list.View().memo, QString());
}

// Protocol 99 does not exist, so Choose returns false. The list still holds meeting 5 with row 0
// current, and the filter's date is untouched. Meeting 77 has no rows, so Current is -1 and
// printing and editing are off.
TEST_F(ProtocolListTest, MissingProtocolLeavesTheFirstRowAndTheFields)
{
    TProtocolList list(FQueries, {FDir.path()}, true);
    TVotingFilter filter = ByNumber(5);
    EXPECT_FALSE(list.Choose(filter, 99));
    EXPECT_EQ(list.Current(), 0);
    EXPECT_EQ(filter.date, QDate(2000, 1, 1));

    TVotingFilter none = ByNumber(77);
    EXPECT_FALSE(list.Choose(none, 1));
    EXPECT_EQ(list.Current(), -1);
    EXPECT_FALSE(list.View().printEnabled);
    EXPECT_FALSE(list.View().memoEnabled);
}

// When choosing by date, the filter's year and meeting are filled in from the found row. The date
// 2026-03-09 gives year 2026 and meeting 6, whose continue flag adds "(продолжение)" to the panel.
TEST_F(ProtocolListTest, ByDateTakesYearAndMeetingOfTheProtocol)
{
    TProtocolList list(FQueries, {FDir.path()}, true);
    TVotingFilter filter;
    filter.byNumber = false;
    filter.date = QDate(2026, 3, 9);
    filter.year = 2019;
    filter.session = 1;
    EXPECT_TRUE(list.Choose(filter, 1));
    EXPECT_EQ(Column(list, "description"), QStringList{"ГОЛОСОВАНИЕ ВТОРОЕ"});
    EXPECT_EQ(filter.year, 2026);
    EXPECT_EQ(filter.session, 6);
    EXPECT_EQ(list.View().panel1, QStringLiteral("Заседание № 6 (продолжение)"));
    EXPECT_EQ(list.View().memo, QString()) << "recorded before any agenda item of the database";

    // A date with no meeting lists nothing and returns false. The year copied from the previous
    // choice remains 2026, and the list ends empty.
    TVotingFilter other = filter;
    other.date = QDate(2026, 3, 3);
    EXPECT_FALSE(list.Choose(other, 1));
    EXPECT_EQ(other.year, 2026);
    EXPECT_TRUE(list.Rows().rows.empty());
}

// Meeting 5's six rows give a single entry. The 9 March meeting was inserted first but comes
// second, so the list is sorted by date. A year without rows gives an empty vector.
TEST_F(ProtocolListTest, MeetingsOfAYearInOrderAndTheEmptyRow)
{
    const std::vector<TMeeting> meetings = FQueries.Meetings(2026);
    ASSERT_EQ(meetings.size(), 2u);
    EXPECT_EQ(meetings[0].date, QStringLiteral("2026-03-02"));
    EXPECT_EQ(meetings[0].session, QStringLiteral("5"));
    EXPECT_EQ(meetings[1].date, QStringLiteral("2026-03-09"));
    EXPECT_TRUE(FQueries.Meetings(2025).empty());

    const auto chosen = ChooseMeeting(meetings[1]);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->date, QDate(2026, 3, 9));
    EXPECT_EQ(chosen->session, 6);
    // The empty TMeeting is the single empty row the year dialog shows, and it yields nothing. A
    // meeting number that is not a number gives session 1.
    EXPECT_FALSE(ChooseMeeting({QString(), QString()})) << "the empty row of a year without meetings";
    EXPECT_EQ(ChooseMeeting({QStringLiteral("2026-03-09"), QStringLiteral("x")})->session, 1);
}

// The write test runs twice, once with autoCommit on and cachedUpdates off and once the other way
// round, each time on its own connection. Special reads through a fresh connection, so a write
// left uncommitted would read as "<null>".
class WriteTest : public ProtocolListTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WriteTest, StoredForThatVoteOnlyAndSeenFromAFreshConnection)
{
    TConnectionSettings settings = Settings();
    settings.autoCommit = GetParam();
    settings.cachedUpdates = !GetParam();
    server::TDbQueue ownQueue;
    server::TDatabase own(ownQueue);
    ASSERT_TRUE(ConnectDatabase(own, settings));
    TVotingQueries queries(own);
    TProtocolList list(queries, {FDir.path()}, true);
    TVotingFilter filter = ByNumber(5);
    ASSERT_TRUE(list.Choose(filter, 4));

    // Editing the memo marks the current vote as edited, enables "Записать" and disables printing
    // until the text is stored.
    list.MemoChanged(QStringLiteral("О бюджете, во втором чтении"));
    EXPECT_TRUE(list.View().writeEnabled);
    EXPECT_FALSE(list.View().printEnabled);
    EXPECT_EQ(list.EditedVotingId(), list.CurrentVotingId());
    // The text is stored for vote 4 only; protocols 3 and 5 share the same agenda item but keep a
    // null special.
    ASSERT_TRUE(list.Write(QStringLiteral("О бюджете, во втором чтении")));

    EXPECT_EQ(Special(5, 4), "О бюджете, во втором чтении");
    EXPECT_EQ(Special(5, 5), "<null>");
    EXPECT_EQ(Special(5, 3), "<null>");
    // After the write the list is read again, and protocol 4 is current once more, its chapter now
    // holding the corrected text.
    EXPECT_EQ(list.Field(list.Current(), QStringLiteral("protocol")).toInt(), 4) << "the same vote is current again";
    EXPECT_EQ(list.Field(list.Current(), QStringLiteral("chapter")).toString(),
              QStringLiteral("О бюджете, во втором чтении"));
    EXPECT_EQ(list.ShownText(), QStringLiteral("О бюджете, во втором чтении"));
    EXPECT_FALSE(list.View().writeEnabled);
    EXPECT_TRUE(list.View().printEnabled);
    EXPECT_EQ(list.Selected(), std::set<int>{list.Current()});

    // The write logs three lines: the vote's time, meeting and protocol followed by "Текст изменен
    // с ... на ...", then the old text, then the new one.
    const QStringList log = LogLines();
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log[log.size() - 3],
              QStringLiteral("02.03.2026 09:30:00 Заседание № 5 Протокол № 4 Текст изменен с ... на ..."));
    EXPECT_EQ(log[log.size() - 2], QStringLiteral("О бюджете на 2027 год"));
    EXPECT_EQ(log[log.size() - 1], QStringLiteral("О бюджете, во втором чтении"));

    // An empty text is stored as the empty text: the chapter shows empty.
    list.MemoChanged(QString());
    ASSERT_TRUE(list.Write(QString()));
    EXPECT_EQ(Special(5, 4), "");
    EXPECT_EQ(list.Field(list.Current(), QStringLiteral("chapter")).toString(), QString());
    // The own connection is closed before the fixture tears down the database.
    own.Close();
}

// The parameter names read On and Off after the autoCommit value.
INSTANTIATE_TEST_SUITE_P(AutoCommit, WriteTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

// Writing the text already shown stores nothing and logs nothing. It still returns true and turns
// "Записать" off.
TEST_F(ProtocolListTest, UnchangedTextWritesNothing)
{
    TProtocolList list(FQueries, {FDir.path()}, true);
    TVotingFilter filter = ByNumber(5);
    ASSERT_TRUE(list.Choose(filter, 4));
    const qsizetype before = LogLines().size();
    list.MemoChanged(list.ShownText());
    EXPECT_TRUE(list.Write(list.ShownText()));
    EXPECT_EQ(Special(5, 4), "<null>");
    EXPECT_EQ(LogLines().size(), before);
    EXPECT_FALSE(list.View().writeEnabled);
}

// With ShowResult false, protocols 4 and 5 are selected and printed as one job through a single
// dialog. The result has two pages, and each page holds only its own vote's deputies: FFio[0] and
// FFio[1] for protocol 4, FFio[2] for protocol 5.
TEST_F(ProtocolListTest, TwoVotesInOnePdfEachWithItsOwnDeputies)
{
    TProtocolList list(FQueries, {FDir.path()}, false);
    TVotingFilter filter = ByNumber(5);
    ASSERT_TRUE(list.Choose(filter, 4));
    list.SetSelected({2, 3});
    // With two rows selected, a plain click means printing rather than previewing.
    EXPECT_EQ(TProtocolList::ModeOfClick(false, int(list.Selected().size())), TReportMode::rmPrint);
    const QString pdf = FDir.filePath(QStringLiteral("two.pdf"));
    FOutput->AnswerDialog(pdf);
    list.PrintProtocol(list.CurrentVotingId(), TReportMode::rmPrint);
    EXPECT_EQ(FOutput->DialogsShown(), 1) << "one print dialog for both";
    ASSERT_EQ(PdfPages(pdf), 2);
    const QString first = PdfText(pdf, 1), second = PdfText(pdf, 2);
    EXPECT_TRUE(first.contains(QStringLiteral("ПРОТОКОЛ № 4"))) << first.toStdString();
    EXPECT_TRUE(first.contains(FFio[0]));
    EXPECT_TRUE(first.contains(FFio[1]));
    EXPECT_FALSE(first.contains(FFio[2]));
    EXPECT_TRUE(first.contains(QStringLiteral("голос. ЗА")));
    EXPECT_TRUE(first.contains(QStringLiteral("голос. ПРОТИВ")));
    EXPECT_TRUE(first.contains(QStringLiteral("О бюджете на 2027 год")));
    EXPECT_TRUE(second.contains(QStringLiteral("ПРОТОКОЛ № 5")));
    EXPECT_TRUE(second.contains(FFio[2]));
    EXPECT_FALSE(second.contains(FFio[0]));
    EXPECT_TRUE(second.contains(QStringLiteral("ВОЗДЕРЖАЛСЯ")));
    // ShowResult 0: the vote's own result text is not printed.
    EXPECT_FALSE(first.contains(QStringLiteral("ОТКРЫТОЕ ГОЛОСОВАНИЕ ПРИНЯТО")));
    // Printing asked no question and showed no error.
    EXPECT_EQ(FQuestions->Asked().size(), 0);
    // The job carries the protocols' own titles.
    EXPECT_EQ(PdfTitle(pdf), QStringLiteral("Заседание № 5, протокол № 4; Заседание № 5, протокол № 5"));

    // Protocol 4 is still current, but only row 3 is selected, so protocol 5 alone is printed: the
    // selection, not the current row, decides what is printed.
    list.SetSelected({3});
    const QString one = FDir.filePath(QStringLiteral("one.pdf"));
    FOutput->AnswerDialog(one);
    list.PrintProtocol(list.CurrentVotingId(), TReportMode::rmPrint);
    EXPECT_EQ(PdfTitle(one), QStringLiteral("Заседание № 5, протокол № 5"));
}

// The template lies in "reports/" (which Report makes) or in "Reports/"
// (which the other programs make); without it anywhere the message says
// where it was looked for, and nothing is printed.
TEST_F(ProtocolListTest, TheTemplateIsFoundInEitherFolderOrTheMessageSaysWhereItLooked)
{
    // The template is looked for in program/reports first, then in program/Reports; here only the
    // second folder holds it.
    const QString program = FDir.filePath(QStringLiteral("program"));
    const QStringList folders = TemplateFolders(program);
    ASSERT_EQ(folders, (QStringList{program + QStringLiteral("/reports"), program + QStringLiteral("/Reports")}));
    for (const QString& folder : folders)
        ASSERT_TRUE(QDir().mkpath(folder));
    const QString upper = folders[1] + QStringLiteral("/protocol.report");
    ASSERT_TRUE(QFile::copy(FDir.filePath(QStringLiteral("protocol.report")), upper));
    TVotingFilter filter = ByNumber(5);
    {
        TProtocolList list(FQueries, folders, true);
        ASSERT_TRUE(list.Choose(filter, 4));
        // TemplateFile gives the path found in the second folder.
        EXPECT_EQ(list.TemplateFile(), upper);
        list.PrintProtocol(list.CurrentVotingId(), TReportMode::rmPreview);
        ASSERT_EQ(FOutput->Previewed().size(), 1u);
        EXPECT_TRUE(FOutput->Previewed()[0][0].Texts(0).contains(QStringLiteral("ПРОТОКОЛ № 4")));
    }
    // With the file gone and a new list that has loaded no report before, the preview shows
    // nothing. One message names both folders, each with a trailing slash, and TemplateFile then
    // points into the first folder.
    ASSERT_TRUE(QFile::remove(upper));
    TProtocolList none(FQueries, folders, true);
    ASSERT_TRUE(none.Choose(filter, 4));
    none.PrintProtocol(none.CurrentVotingId(), TReportMode::rmPreview);
    EXPECT_EQ(FOutput->Previewed().size(), 1u) << "nothing to preview";
    ASSERT_EQ(FQuestions->Asked().size(), 1);
    EXPECT_EQ(FQuestions->Asked()[0].message.text,
              QStringLiteral("Шаблон protocol.report не найден в папках: %1/, %2/").arg(folders[0], folders[1]));
    EXPECT_EQ(none.TemplateFile(), folders[0] + QStringLiteral("/protocol.report")) << "where the designer saves";
}

// A template gone since the last preview: the report held in memory prints,
// and the log says where the template was looked for.
TEST_F(ProtocolListTest, AMissingTemplateGivesTheReportHeldInMemory)
{
    // The first preview loads the template into the list. After the file is removed, both preview
    // and print use the report held in memory; nothing is asked, and only the log says where the
    // template was looked for.
    TProtocolList list(FQueries, {FDir.path()}, true);
    TVotingFilter filter = ByNumber(5);
    ASSERT_TRUE(list.Choose(filter, 4));
    list.PrintProtocol(list.CurrentVotingId(), TReportMode::rmPreview);
    ASSERT_EQ(FOutput->Previewed().size(), 1u);
    ASSERT_TRUE(QFile::remove(FDir.filePath(QStringLiteral("protocol.report"))));

    list.PrintProtocol(list.CurrentVotingId(), TReportMode::rmPreview);
    ASSERT_EQ(FOutput->Previewed().size(), 2u);
    EXPECT_TRUE(FOutput->Previewed()[1][0].Texts(0).contains(QStringLiteral("ПРОТОКОЛ № 4")));
    const QString pdf = FDir.filePath(QStringLiteral("held.pdf"));
    FOutput->AnswerDialog(pdf);
    list.PrintProtocol(list.CurrentVotingId(), TReportMode::rmPrint);
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("ПРОТОКОЛ № 4")));
    EXPECT_EQ(FQuestions->Asked().size(), 0);
    EXPECT_TRUE(LogLines().join(u'\n').contains(
        QStringLiteral("Шаблон protocol.report не найден в папках: %1/; печатается шаблон, открытый раньше").arg(FDir.path())))
        << LogLines().join(u'\n').toStdString();
}

// A print dialog answered with an empty name writes no PDF. With ShowResult true, the single-row
// preview holds the vote's own result text and the count of deputies, which is two for protocol 4.
TEST_F(ProtocolListTest, ShowResultPrintsTheResultAndACancelledDialogPrintsNothing)
{
    TProtocolList list(FQueries, {FDir.path()}, true);
    TVotingFilter filter = ByNumber(5);
    ASSERT_TRUE(list.Choose(filter, 4));
    list.SetSelected({2, 3});
    FOutput->AnswerDialog(QString());
    list.PrintProtocol(list.CurrentVotingId(), TReportMode::rmPrint);
    EXPECT_EQ(QDir(FDir.path()).entryList({QStringLiteral("*.pdf")}).size(), 0);

    list.SetSelected({2});
    // One selected row without the designer modifier means preview.
    EXPECT_EQ(TProtocolList::ModeOfClick(false, 1), TReportMode::rmPreview);
    list.PrintProtocol(list.CurrentVotingId(), TReportMode::rmPreview);
    ASSERT_EQ(FOutput->Previewed().size(), 1u);
    ASSERT_EQ(FOutput->Previewed()[0].size(), 1u);
    const QStringList texts = FOutput->Previewed()[0][0].Texts(0);
    EXPECT_TRUE(texts.contains(QStringLiteral("ОТКРЫТОЕ ГОЛОСОВАНИЕ ПРИНЯТО")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Депутатов в протоколе: 2")));
}

// Before any template is loaded, rmEdit opens the designer on a new empty report. After a preview
// has loaded the template, the designer gets that report with its field placeholders.
TEST_F(ProtocolListTest, DesignerOpensOnTheReportInMemory)
{
    TProtocolList list(FQueries, {FDir.path()}, true);
    TVotingFilter filter = ByNumber(5);
    ASSERT_TRUE(list.Choose(filter, 4));
    // ModeOfClick with the designer flag set gives rmEdit whatever the number of selected rows.
    EXPECT_EQ(TProtocolList::ModeOfClick(true, 3), TReportMode::rmEdit);
    list.PrintProtocol(list.CurrentVotingId(), TReportMode::rmEdit);
    ASSERT_EQ(FOutput->Designed().size(), 1);
    EXPECT_TRUE(FOutput->Designed()[0].contains(QStringLiteral("created "))) << "an empty report with its date";

    list.PrintProtocol(list.CurrentVotingId(), TReportMode::rmPreview);
    list.PrintProtocol(list.CurrentVotingId(), TReportMode::rmEdit);
    ASSERT_EQ(FOutput->Designed().size(), 2);
    EXPECT_TRUE(FOutput->Designed()[1].contains(QStringLiteral("ПРОТОКОЛ № [Main.protocol]")));
}

// This template names an unknown Main field. Printing writes no file, one message gives the place
// "строка 3, позиция 24", and the log's last line names the field.
TEST_F(ProtocolListTest, BrokenOrForeignTemplateIsReportedAndPrintsNothing)
{
    QFile::remove(FDir.filePath(QStringLiteral("protocol.report")));
    QFile broken(FDir.filePath(QStringLiteral("protocol.report")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("report \"P\"\nband master Detail height 5\n  text 0 0 9 9 \"[fio] [Main.nosuch]\"\nend\n");
    broken.close();
    TProtocolList list(FQueries, {FDir.path()}, true);
    TVotingFilter filter = ByNumber(5);
    ASSERT_TRUE(list.Choose(filter, 4));
    const QString pdf = FDir.filePath(QStringLiteral("none.pdf"));
    FOutput->AnswerDialog(pdf);
    list.PrintProtocol(list.CurrentVotingId(), TReportMode::rmPrint);
    EXPECT_FALSE(QFile::exists(pdf));
    ASSERT_EQ(FQuestions->Asked().size(), 1);
    EXPECT_TRUE(FQuestions->Asked()[0].message.text.contains(QStringLiteral("строка 3, позиция 24")))
        << FQuestions->Asked()[0].message.text.toStdString();
    EXPECT_TRUE(LogLines().last().contains(QStringLiteral("неизвестное поле \"nosuch\"")));
}

// The database named here does not exist. ConnectDatabase returns false, shows the fixed message
// once, and logs the failure with the library's text, which must not contain the password.
TEST_F(ProtocolListTest, NoConnectionIsLoggedAndShown)
{
    TConnectionSettings settings = Settings();
    settings.database = QStringLiteral("no_such_database");
    settings.password = QStringLiteral("secret-word");
    server::TDbQueue ownQueue;
    server::TDatabase own(ownQueue);
    EXPECT_FALSE(ConnectDatabase(own, settings));
    ASSERT_EQ(FQuestions->Asked().size(), 1);
    EXPECT_EQ(FQuestions->Asked()[0].message.text, QStringLiteral("Нет связи с сервером PostgreSQL\nРабота будет прервана"));
    const QStringList log = LogLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.join(u'\n').contains(QStringLiteral("Нет связи с сервером PostgreSQL: "))) << log.join(u'\n').toStdString();
    EXPECT_FALSE(log.join(u'\n').contains(QStringLiteral("secret-word")));
}

} // namespace
} // namespace rudivi::report_tool
