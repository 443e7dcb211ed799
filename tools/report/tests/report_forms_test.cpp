// Report's windows offscreen on the real private PostgreSQL with the demo
// deputies: "Выбор" fills the grid, the status panels and the editor; the
// radio buttons grey one way of choosing; the keys move and copy; editing
// and "Записать" store the text; "?" lists the meetings in "Заседания",
// whose double click takes a meeting and whose empty row does nothing; and
// "Печать" released with the left button previews, prints or designs.
#include "tools/report/tests/report_db_fixture.h"

#include "controls/forms/unit_preview.h"
#include "controls/tests/with_preview.h"
#include "controls/reportlayer/forms/qt_report_output.h"
#include "controls/reportlayer/report_pdf_output.h"
#include "controls/reportlayer/tests/pdf_read.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"
#include "tools/report/app/form_main.h"
#include "tools/report/app/form_year.h"
#include "testing/cups/cups_queue.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace rudivi::report_tool {
namespace {

using rudivi::report::testing::PdfPages;
using rudivi::report::testing::PdfText;
using rudivi::report::testing::PdfTitle;

// Each test shows a main window built on its own TProtocolList over the fixture's queries.
class ReportFormsTest : public testing::ReportOutputDb {
protected:
    void SetUp() override
    {
        ReportOutputDb::SetUp();
        if (HasFatalFailure())
            return;
        // The list is kept in an optional so it can be built after the base SetUp and destroyed
        // explicitly before the database fixture.
        FList.emplace(FQueries, QStringList{FDir.path()}, true);
        FForm = std::make_unique<TformMain>(FQueries, *FList);
        FForm->show();
    }
    void TearDown() override
    {
        // The form refers to the list, so the form is destroyed first.
        FForm.reset();
        FList.reset();
        ReportOutputDb::TearDown();
    }

    // "Выбор" of meeting 5 of 2026, protocol `protocol`.
    void ChooseMeeting5(int protocol = 4)
    {
        // Checking ByNumber first makes the year and meeting spin boxes the ones "Выбор" uses;
        // choosing by date greys them.
        FForm->ByNumber()->setChecked(true);
        FForm->SpinEdit3()->setValue(2026);
        FForm->SpinEdit1()->setValue(5);
        FForm->SpinEdit2()->setValue(protocol);
        FForm->ChooseClick();
    }

    QString Cell(int row, int column) const
    {
        return FForm->DBGrid1()->model()->index(row, column).data().toString();
    }
    int GridRows() const { return FForm->DBGrid1()->model()->rowCount(); }
    int CurrentGridRow() const { return FForm->DBGrid1()->currentIndex().row(); }

    // "Печать" acts on the release, so the helper sends only a mouse release. The modifiers select
    // the designer, and the button must be the left one.
    static void ReleasePrint(TformMain& form, Qt::KeyboardModifiers modifiers = {},
                             Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(form.PrintButton(), button, modifiers);
    }

    // Runs `act` once the modal "Заседания" is up, then lets YearClick go on.
    void WithYearDialog(const std::function<void(TformYear&)>& act)
    {
        // YearClick blocks in the modal dialog, so the action is queued to run once that loop is
        // running. If no TformYear is the active modal widget, the application's event loop is
        // ended with code 1 instead of waiting.
        QTimer::singleShot(0, [act] {
            auto* dialog = dynamic_cast<TformYear*>(QApplication::activeModalWidget());
            if (!dialog) {
                QCoreApplication::exit(1);
                return;
            }
            act(*dialog);
            // Rejecting a dialog that is still open lets YearClick return, so a double click that
            // closed nothing does not leave the run waiting.
            if (dialog->isVisible())
                dialog->reject();
        });
    }

    std::optional<TProtocolList> FList;
    std::unique_ptr<TformMain> FForm;
};

// The year spin box starts on this year or last year, within 2000 to 2100. After "Выбор" the grid
// shows the four working rows, dates as dd.MM.yyyy, with protocol 4's row current and the only one
// selected.
TEST_F(ReportFormsTest, ChoosingFillsTheGridPanelsAndEditor)
{
    EXPECT_EQ(FForm->windowTitle(), "Просмотр и печать протокола");
    const int year = QDate::currentDate().year();
    EXPECT_GE(FForm->SpinEdit3()->value(), year - 1) << "this year, so that \"Выбор\" finds its meetings";
    EXPECT_LE(FForm->SpinEdit3()->value(), year);
    EXPECT_EQ(FForm->SpinEdit3()->minimum(), 2000);
    EXPECT_EQ(FForm->SpinEdit3()->maximum(), 2100);
    EXPECT_FALSE(FForm->PrintButton()->isEnabled()) << "nothing listed yet";

    ChooseMeeting5();
    ASSERT_EQ(GridRows(), 4);
    const auto* header = FForm->DBGrid1()->model();
    EXPECT_EQ(header->headerData(0, Qt::Horizontal).toString(), "Дата");
    EXPECT_EQ(header->headerData(3, Qt::Horizontal).toString(), "Пункт повестки");
    EXPECT_EQ(Cell(0, 0), "02.03.2026");
    EXPECT_EQ(Cell(0, 1), "09:00:00");
    EXPECT_EQ(Cell(2, 2), "4");
    EXPECT_EQ(Cell(2, 3), "О бюджете на 2027 год");
    EXPECT_EQ(CurrentGridRow(), 2) << "the row of protocol 4";
    EXPECT_EQ(FForm->Panel(0)->text(), "02.03.2026 09:30:00");
    EXPECT_EQ(FForm->Panel(1)->text(), "Заседание № 5");
    EXPECT_EQ(FForm->Panel(2)->text(), "Протокол № 4");
    EXPECT_EQ(FForm->Text1()->text(), "открытое голосование принято");
    EXPECT_EQ(FForm->Memo1()->toPlainText(), "О бюджете на 2027 год");
    EXPECT_EQ(FForm->DatePicker()->date(), QDate(2026, 3, 2)) << "the date picker takes the protocol's date";
    EXPECT_TRUE(FForm->PrintButton()->isEnabled());
    EXPECT_FALSE(FForm->WriteButton()->isEnabled());
    EXPECT_TRUE(FForm->PriorButton()->isEnabled());
    EXPECT_TRUE(FForm->NextButton()->isEnabled());
    EXPECT_EQ(FForm->DBGrid1()->selectionModel()->selectedRows().size(), 1);

    // Last jumps to protocol 5 and greys Next and Last.
    FForm->LastButton()->click();
    EXPECT_EQ(FForm->Panel(2)->text(), "Протокол № 5");
    EXPECT_FALSE(FForm->NextButton()->isEnabled());
    EXPECT_FALSE(FForm->LastButton()->isEnabled());
}

// The grid shows the row the buttons and keys move to as the chosen one, and
// "Печать" previews that row; a choice of several rows stays.
TEST_F(ReportFormsTest, TheGridShowsTheCurrentRowChosenAndPrintPreviewsIt)
{
    ChooseMeeting5();
    // Selected rows are sorted, since the selection model does not return them in row order.
    const auto selectedRows = [&] {
        std::vector<int> rows;
        for (const QModelIndex& index : FForm->DBGrid1()->selectionModel()->selectedRows())
            rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    // Each case moves the current row, expects the selection to follow it alone, and expects
    // "Печать" to preview that row's protocol. The cases run in order, each starting where the
    // previous one ended; for example, PageUp from row 3 lands on row 2.
    const struct {
        const char* what;
        std::function<void()> move;
        int row;
        const char* protocol;
    } cases[] = {
        {"Последний", [&] { FForm->LastButton()->click(); }, 3, "ПРОТОКОЛ № 5"},
        {"Предыдущий", [&] { FForm->PriorButton()->click(); }, 2, "ПРОТОКОЛ № 4"},
        {"Home", [&] { QTest::keyClick(FForm->DBGrid1(), Qt::Key_Home); }, 0, "ПРОТОКОЛ № 1"},
        {"Следующий", [&] { FForm->NextButton()->click(); }, 1, "ПРОТОКОЛ № 3"},
        {"End", [&] { QTest::keyClick(FForm->DBGrid1(), Qt::Key_End); }, 3, "ПРОТОКОЛ № 5"},
        {"PageUp", [&] { QTest::keyClick(FForm->DBGrid1(), Qt::Key_PageUp); }, 2, "ПРОТОКОЛ № 4"},
    };
    // The keys are sent to the grid, so it needs focus.
    FForm->DBGrid1()->setFocus();
    for (const auto& c : cases) {
        c.move();
        EXPECT_EQ(CurrentGridRow(), c.row) << c.what;
        EXPECT_EQ(selectedRows(), std::vector<int>{c.row}) << c.what;
        const size_t before = FOutput->Previewed().size();
        ReleasePrint(*FForm);
        ASSERT_EQ(FOutput->Previewed().size(), before + 1) << c.what;
        EXPECT_TRUE(FOutput->Previewed().back()[0].Texts(0).contains(QString::fromUtf8(c.protocol))) << c.what;
    }

    // Two rows chosen by the user stay chosen while the current row moves.
    FForm->DBGrid1()->selectionModel()->select(FForm->DBGrid1()->model()->index(0, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(selectedRows(), (std::vector<int>{0, 2}));
    // Moving with Last while two rows are chosen leaves the selection as it is.
    FForm->LastButton()->click();
    EXPECT_EQ(CurrentGridRow(), 3);
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 2}));
}

// Choosing by date greys the year and meeting spin boxes and enables the date picker. The found
// meeting then writes year 2026 and meeting 6 back into the spin boxes.
TEST_F(ReportFormsTest, TheRadioButtonsGreyOneWayOfChoosingAndByDateTakesTheMeeting)
{
    EXPECT_TRUE(FForm->SpinEdit1()->isEnabled());
    EXPECT_FALSE(FForm->DatePicker()->isEnabled());
    FForm->ByDate()->setChecked(true);
    EXPECT_FALSE(FForm->ByNumber()->isChecked()) << "one way of choosing at a time";
    EXPECT_FALSE(FForm->SpinEdit1()->isEnabled());
    EXPECT_FALSE(FForm->SpinEdit3()->isEnabled());
    EXPECT_TRUE(FForm->DatePicker()->isEnabled());

    FForm->DatePicker()->setDate(QDate(2026, 3, 9));
    FForm->SpinEdit2()->setValue(1);
    FForm->ChooseClick();
    ASSERT_EQ(GridRows(), 1);
    EXPECT_EQ(FForm->SpinEdit3()->value(), 2026);
    EXPECT_EQ(FForm->SpinEdit1()->value(), 6);
    EXPECT_EQ(FForm->Panel(1)->text(), "Заседание № 6 (продолжение)");
    EXPECT_EQ(FForm->Memo1()->toPlainText(), "") << "no agenda item precedes it";
}

TEST_F(ReportFormsTest, KeysMoveAndCtrlCCopiesTheText)
{
    ChooseMeeting5();
    FForm->DBGrid1()->setFocus();
    // PageDown from row 2 goes to row 3; Home, End and PageUp then move to rows 0, 3 and 2, and
    // the protocol panel follows each move.
    QTest::keyClick(FForm->DBGrid1(), Qt::Key_PageDown);
    EXPECT_EQ(FForm->Panel(2)->text(), "Протокол № 5");
    QTest::keyClick(FForm->DBGrid1(), Qt::Key_Home);
    EXPECT_EQ(FForm->Panel(2)->text(), "Протокол № 1");
    EXPECT_FALSE(FForm->PriorButton()->isEnabled());
    QTest::keyClick(FForm->DBGrid1(), Qt::Key_End);
    EXPECT_EQ(FForm->Panel(2)->text(), "Протокол № 5");
    QTest::keyClick(FForm->DBGrid1(), Qt::Key_PageUp);
    EXPECT_EQ(FForm->Panel(2)->text(), "Протокол № 4");
    EXPECT_EQ(CurrentGridRow(), 2);

    // Ctrl+C on the grid puts the current row's agenda item text on the clipboard.
    QTest::keyClick(FForm->DBGrid1(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "О бюджете на 2027 год");
}

// Setting the memo text enables "Записать" and greys "Печать". The click stores the text for
// protocol 4 only, and once the list is reread the grid's chapter cell shows it.
TEST_F(ReportFormsTest, EditingEnablesWriteAndTheTextIsStoredForThatVoteOnly)
{
    ChooseMeeting5();
    FForm->Memo1()->setPlainText("О бюджете, в первом чтении");
    EXPECT_TRUE(FForm->WriteButton()->isEnabled());
    EXPECT_FALSE(FForm->PrintButton()->isEnabled());
    FForm->WriteButton()->click();
    EXPECT_EQ(Special(5, 4), "О бюджете, в первом чтении");
    EXPECT_EQ(Special(5, 5), "<null>");
    EXPECT_EQ(Cell(2, 3), "О бюджете, в первом чтении");
    EXPECT_EQ(FForm->Panel(2)->text(), "Протокол № 4") << "the same vote is current again";
    EXPECT_FALSE(FForm->WriteButton()->isEnabled());
    EXPECT_TRUE(FForm->PrintButton()->isEnabled());
}

// The dialog lists the year's meetings as date and number. A double click on row 1 closes it and
// puts meeting 6 and 9 March into the form, after which "Выбор" runs with protocol 1.
TEST_F(ReportFormsTest, TheMeetingsListTakesAMeetingByDoubleClick)
{
    FForm->SpinEdit3()->setValue(2026);
    FForm->SpinEdit2()->setValue(1);
    QStringList rows;
    WithYearDialog([&](TformYear& year) {
        EXPECT_EQ(year.windowTitle(), "Заседания");
        for (int r = 0; r < year.Grid()->rowCount(); ++r)
            rows.append(year.Grid()->item(r, 0)->text() + ' ' + year.Grid()->item(r, 1)->text());
        // RowDoubleClicked is called directly with the row index instead of a simulated mouse
        // event.
        year.RowDoubleClicked(1);
        EXPECT_FALSE(year.isVisible()) << "the double click closes the list";
    });
    FForm->YearClick();
    EXPECT_EQ(rows, (QStringList{"2026-03-02 5", "2026-03-09 6"})) << "ordered by date and meeting";
    EXPECT_EQ(FForm->SpinEdit1()->value(), 6);
    EXPECT_EQ(FForm->DatePicker()->date(), QDate(2026, 3, 9));
    EXPECT_EQ(GridRows(), 1) << "\"Выбор\" ran after the list closed";
    EXPECT_EQ(Cell(0, 0), "09.03.2026");
}

// Year 2025 has no meetings, so the dialog shows one empty row. A double click on it leaves the
// dialog open and keeps meeting 3, the date and the empty grid; the helper then rejects the
// dialog.
TEST_F(ReportFormsTest, TheEmptyRowOfAYearWithoutMeetingsDoesNothing)
{
    FForm->SpinEdit3()->setValue(2025);
    FForm->SpinEdit1()->setValue(3);
    const QDate date = FForm->DatePicker()->date();
    bool stayed = false;
    int rowCount = -1;
    WithYearDialog([&](TformYear& year) {
        rowCount = year.Grid()->rowCount();
        year.RowDoubleClicked(0);
        stayed = year.isVisible();
    });
    FForm->YearClick();
    EXPECT_EQ(rowCount, 1);
    EXPECT_TRUE(stayed) << "the empty row closes nothing";
    EXPECT_EQ(FForm->SpinEdit1()->value(), 3);
    EXPECT_EQ(FForm->DatePicker()->date(), date);
    EXPECT_EQ(GridRows(), 0);
}

// The right button does nothing. The left button with one row selected previews, and Ctrl+Alt
// opens the designer without a preview.
TEST_F(ReportFormsTest, PrintReleasedPreviewsPrintsOrDesigns)
{
    ChooseMeeting5();
    ReleasePrint(*FForm, {}, Qt::RightButton);
    EXPECT_TRUE(FOutput->Previewed().empty()) << "only the left button";

    ReleasePrint(*FForm);
    ASSERT_EQ(FOutput->Previewed().size(), 1u) << "one row selected: the preview";
    EXPECT_TRUE(FOutput->Previewed()[0][0].Texts(0).contains("ПРОТОКОЛ № 4"));

    ReleasePrint(*FForm, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(FOutput->Designed().size(), 1);
    EXPECT_EQ(FOutput->Previewed().size(), 1u);

    // Two rows selected: one print dialog, both protocols in one file.
    FForm->DBGrid1()->selectionModel()->select(FForm->DBGrid1()->model()->index(3, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString pdf = FDir.filePath("two.pdf");
    FOutput->AnswerDialog(pdf);
    ReleasePrint(*FForm);
    // Both protocols went through one print dialog.
    EXPECT_EQ(FOutput->DialogsShown(), 1);
    ASSERT_EQ(PdfPages(pdf), 2);
    EXPECT_TRUE(PdfText(pdf, 2).contains("ПРОТОКОЛ № 5"));

    // A double click on the grid prints after the dialog.
    const QString again = FDir.filePath("again.pdf");
    FOutput->AnswerDialog(again);
    const QModelIndex cell = FForm->DBGrid1()->model()->index(2, 0);
    const QPoint at = FForm->DBGrid1()->visualRect(cell).center();
    // The single click makes row 2 current before the double click acts on it. Unscripted() being
    // 0 at the end means every dialog shown had a scripted answer.
    QTest::mouseClick(FForm->DBGrid1()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(FForm->DBGrid1()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(FOutput->DialogsShown(), 2);
    EXPECT_GE(PdfPages(again), 1);
    EXPECT_EQ(FQuestions->Unscripted(), 0);
}

// The protocol's preview, `act` pressing its buttons.
template <typename Act>
bool WithThePreview(TformMain& form, Act act)
{
    // A release on "Печать" opens the preview window, in which WithPreview runs `act`.
    return controls::testing::WithPreview([&] { QTest::mouseRelease(form.PrintButton(), Qt::LeftButton); }, act);
}

// "Печать" of the print preview window prints the protocol under its own
// title, not under the title of another program's lists, into the PDF file
// chosen in "Принтер".
TEST_F(ReportFormsTest, ThePreviewPrintsTheProtocolUnderItsOwnTitle)
{
    // The Qt report output replaces the PDF one, and FOutput is cleared because the PDF output no
    // longer receives the reports.
    report::forms::InstallQtReportOutput();
    FOutput = nullptr;
    ChooseMeeting5();
    const QString pdf = FDir.filePath("preview.pdf");
    ASSERT_TRUE(WithThePreview(*FForm, [&](controls::TformPreview& preview) {
        // Printer settings copied from the preview, with an output file name set, are scripted as
        // the answer before SpeedButton2 is clicked; SpeedButton1 then prints.
        TPrinterSettings toFile = preview.PrinterSettings();
        toFile.outputFileName = pdf;
        FQuestions->AnswerPrinter(toFile);
        preview.SpeedButton2()->click();
        preview.SpeedButton1()->click();
    }));
    EXPECT_EQ(PdfTitle(pdf), "Заседание № 5, протокол № 4");
    EXPECT_TRUE(PdfText(pdf).contains("ПРОТОКОЛ № 4"));
    EXPECT_EQ(FQuestions->Unscripted(), 0);
}

// With nothing chosen the protocol goes to the default CUPS queue: the PDF it
// wrote holds the heading and every deputy's vote. Two protocols printed
// from the grid go through the print dialog to the same queue, as one job.
TEST_F(ReportFormsTest, ProtocolsPrintOnTheDefaultQueue)
{
    // The run needs a private CUPS whose PDF folder is set.
    ASSERT_FALSE(rudivi::testing::CupsPdfFolder().isEmpty()) << "the test command's private CUPS";
    report::forms::InstallQtReportOutput();
    FOutput = nullptr;
    ChooseMeeting5();
    // The deputies read straight from the query are the lines the printed PDF must contain.
    const report::TReportDataSet deputies = FQueries.Detail(FList->CurrentVotingId());
    ASSERT_FALSE(deputies.rows.empty());
    const rudivi::testing::TCupsJobs jobs;
    ASSERT_TRUE(WithThePreview(*FForm, [](controls::TformPreview& preview) { preview.SpeedButton1()->click(); }));
    const QString pdf = jobs.WaitForPdf("ПРОТОКОЛ № 4");
    ASSERT_FALSE(pdf.isEmpty()) << "the queue wrote the protocol";
    // Each deputy's line: the name and the vote, as the preview shows them.
    const QStringList lines = PdfText(pdf).split(u'\n');
    for (const QVariantList& row : deputies.rows) {
        const QString fio = row.value(deputies.Column("fio")).toString();
        const QString vote = row.value(deputies.Column("votes")).toString();
        // A deputy counts as printed when a single line of the PDF holds both the name and the
        // vote text.
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.contains(fio) && line.contains(vote);
        });
        EXPECT_TRUE(found) << fio.toStdString() << " " << vote.toStdString();
    }

    FForm->DBGrid1()->selectionModel()->select(FForm->DBGrid1()->model()->index(3, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const rudivi::testing::TCupsJobs two;
    // A default TPrinterSettings answer keeps the default printer; the last check shows the dialog
    // opened on it.
    FQuestions->AnswerPrinter(TPrinterSettings()); // confirmed as it opens
    ReleasePrint(*FForm);
    const QString both = two.WaitForPdf("ПРОТОКОЛ № 5");
    ASSERT_FALSE(both.isEmpty()) << "the dialog's print reached the queue";
    EXPECT_TRUE(PdfText(both).contains("ПРОТОКОЛ № 4"));
    // The result is two pages, one per protocol, in one file.
    EXPECT_EQ(PdfPages(both), 2);
    ASSERT_FALSE(FQuestions->Asked().isEmpty());
    EXPECT_EQ(FQuestions->Asked().back().kind, TScriptedQuestions::TKind::Printer) << "the print dialog";
    EXPECT_EQ(FQuestions->Asked().back().printer.current, TPrinterSettings()) << "it starts on the default printer";
}

} // namespace
} // namespace rudivi::report_tool
