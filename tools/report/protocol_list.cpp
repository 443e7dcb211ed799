/*
 * Holds one meeting's votes with a current row and a selection, derives the status panels and
 * button states from the current row, stores edited agenda-item text and prints protocols through
 * the report layer. Choose loads the rows. MoveTo and Step enter a row through EnterRow, which
 * rebuilds the view. MemoChanged, Write and AfterWrite switch the form between editing and
 * printing. PrintProtocol loads the template once, then fills the Main and Detail data sets for
 * each row through PrepareProtocol.
 */
#include "tools/report/protocol_list.h"

#include "controls/reportlayer/report_print.h"
#include "runtime/datetime_format.h"
#include "runtime/runlog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace rudivi::report_tool {

namespace {

constexpr char kReportName[] = "Протокол заседания";

QString TemplateName()
{
    return QStringLiteral("protocol") + QLatin1String(report::kTemplateExtension);
}

} // namespace

// The lower-case folder comes first: when both folders hold the template it wins, and TemplateFile
// places a new template there.
QStringList TemplateFolders(const QString& programDir)
{
    const QDir dir(programDir);
    return {dir.filePath(QStringLiteral("reports")), dir.filePath(QStringLiteral("Reports"))};
}

QString ProtocolTitle(const QVariant& session, const QVariant& protocol)
{
    return QStringLiteral("Заседание № %1, протокол № %2").arg(session.toString(), protocol.toString());
}

TProtocolList::TProtocolList(TVotingQueries& queries, QStringList templateFolders, bool showResult)
    : FQueries(queries), FTemplateFolders(std::move(templateFolders)), FShowResult(showResult)
{
}

// Only a regular file counts, so a directory carrying the template's name is skipped and the
// search goes on to the next folder.
std::optional<QString> TProtocolList::FindTemplate() const
{
    for (const QString& folder : FTemplateFolders) {
        const QString file = QDir(folder).filePath(TemplateName());
        if (QFileInfo(file).isFile())
            return file;
    }
    return std::nullopt;
}

// With no folders at all, value(0) gives an empty path and the name resolves against the current
// directory.
QString TProtocolList::TemplateFile() const
{
    if (const auto found = FindTemplate())
        return *found;
    return QDir(FTemplateFolders.value(0)).filePath(TemplateName());
}

// A row out of range, or a column that Column reports as negative, gives an invalid QVariant, so
// toInt reads 0 and toString reads empty. A row shorter than the column list also yields an
// invalid value through QList::value.
QVariant TProtocolList::Field(int row, const QString& column) const
{
    const int c = FRows.Column(column);
    if (row < 0 || size_t(row) >= FRows.rows.size() || c < 0)
        return {};
    return FRows.rows[size_t(row)].value(c);
}

int TProtocolList::CurrentVotingId() const
{
    return FCurrent < 0 ? -1 : Field(FCurrent, QStringLiteral("voting_id")).toInt();
}

// The filter is kept before the query so that Reopen can list the same meeting after a write. The
// selection is cleared, and EnterRow then selects the current row. Example: by number, session 5
// and protocol 3 found at row 2 makes row 2 current and writes that row's event_date into
// filter.date. When no row matches, row 0 stays current and filter is untouched.
bool TProtocolList::Choose(TVotingFilter& filter, int protocol)
{
    FFilter = filter;
    FRows = FQueries.Votings(filter);
    FCurrent = FRows.rows.empty() ? -1 : 0;
    FSelected.clear();
    int found = -1;
    // The first row with the number wins, and later duplicates are ignored.
    for (size_t i = 0; i < FRows.rows.size() && found < 0; ++i)
        if (Field(int(i), QStringLiteral("protocol")).toInt() == protocol)
            found = int(i);
    if (found >= 0) {
        FCurrent = found;
        const QDate date = Field(found, QStringLiteral("event_date")).toDate();
        if (filter.byNumber) {
            filter.date = date;
        } else {
            filter.year = date.year();
            filter.session = Field(found, QStringLiteral("session")).toInt();
        }
    }
    EnterRow();
    return found >= 0;
}

// A row out of range leaves the current row, the selection and the view as they were.
void TProtocolList::MoveTo(int row)
{
    if (row < 0 || size_t(row) >= FRows.rows.size())
        return;
    FCurrent = row;
    EnterRow();
}

// Example: with selection {4}, Next from row 4 makes the selection {5}. With selection {1,3}, row
// 5 becomes current and the selection stays {1,3}.
void TProtocolList::Step(int row)
{
    if (row < 0 || size_t(row) >= FRows.rows.size())
        return;
    if (FSelected.size() <= 1)
        FSelected = {row};
    MoveTo(row);
}

// Indices outside the current rows are dropped, so a stale selection from the grid never reaches
// RowsToPrint.
void TProtocolList::SetSelected(std::set<int> rows)
{
    FSelected.clear();
    for (int r : rows)
        if (r >= 0 && size_t(r) < FRows.rows.size())
            FSelected.insert(r);
}

void TProtocolList::EnterRow()
{
    // The view is reset first, so with no current row every button and the editor are disabled and
    // the panels are empty.
    FView = {};
    if (FCurrent < 0) {
        FShownText.clear();
        FMemoVotingId = -1;
        return;
    }
    // With a single row, last is 0, so Prior, Next and Last are all disabled.
    const int last = int(FRows.rows.size()) - 1;
    FView.panel0 = DateToStr(Field(FCurrent, QStringLiteral("event_date")).toDate()) + u' ' +
                   TimeToStr(Field(FCurrent, QStringLiteral("event_time")).toTime());
    FView.panel1 = QStringLiteral("Заседание № ") + Field(FCurrent, QStringLiteral("session")).toString();
    if (Field(FCurrent, QStringLiteral("continue")).toBool())
        FView.panel1 += QStringLiteral(" (продолжение)");
    FView.panel2 = QStringLiteral("Протокол № ") + Field(FCurrent, QStringLiteral("protocol")).toString();
    FView.text1 = Field(FCurrent, QStringLiteral("description")).toString().toLower();
    FView.printEnabled = true;
    FView.nextEnabled = FView.lastEnabled = FCurrent < last;
    FView.priorEnabled = FCurrent > 0;
    FView.writeEnabled = false;
    FView.memo = Field(FCurrent, QStringLiteral("chapter")).toString();
    FView.memoEnabled = true;
    // Write compares the editor's text with FShownText and writes to FMemoVotingId, both taken
    // here when a row is entered.
    FShownText = FView.memo;
    FMemoVotingId = CurrentVotingId();
    // Entering a row while nothing is selected selects it, so Print has a row to work on.
    if (FSelected.empty())
        FSelected.insert(FCurrent);
}

void TProtocolList::MemoChanged(const QString& text)
{
    FView.memo = text;
    // With several rows selected or no row, the text is still kept in the view, but the Write and
    // Print states stay as they were.
    if (FSelected.size() > 1 || FCurrent < 0)
        return;
    FView.writeEnabled = true;
    FView.printEnabled = false;
    FEditedVotingId = CurrentVotingId();
}

// When the vote is gone from the new result, row 0 becomes current, or -1 when the result is
// empty. The view is not rebuilt here.
void TProtocolList::Reopen(int votingId)
{
    FRows = FQueries.Votings(FFilter);
    FCurrent = FRows.rows.empty() ? -1 : 0;
    for (size_t i = 0; i < FRows.rows.size(); ++i)
        if (Field(int(i), QStringLiteral("voting_id")).toInt() == votingId)
            FCurrent = int(i);
}

bool TProtocolList::Write(const QString& text)
{
    bool ok = true;
    // An unchanged text, or no vote shown, writes nothing but still runs AfterWrite to re-enable
    // printing. After a failure FShownText keeps the old text, so the next Write tries again.
    if (text != FShownText && FMemoVotingId >= 0) {
        try {
            FQueries.WriteSpecial(FMemoVotingId, text);
        } catch (const std::exception& e) {
            report::ReportFailure(QStringLiteral("Текст не записан: ") + QString::fromUtf8(e.what()));
            ok = false;
        }
        if (ok) {
            // The status is built from the panels as they stand. Reopen leaves them unchanged, so
            // they still describe the edited row.
            const QString status = FView.panel0 + u' ' + FView.panel1 + u' ' + FView.panel2;
            // The vote recorded by MemoChanged takes precedence when choosing the row to return
            // to.
            Reopen(FEditedVotingId >= 0 ? FEditedVotingId : FMemoVotingId);
            // The selection is cleared so that AfterWrite selects only the row Reopen made
            // current.
            FSelected.clear();
            WriteLog(status + QStringLiteral(" Текст изменен с ... на ..."));
            WriteLog(FShownText);
            WriteLog(text);
            FShownText = text;
            FView.memo = text;
        }
    }
    AfterWrite();
    return ok;
}

void TProtocolList::AfterWrite()
{
    FView.writeEnabled = false;
    FView.printEnabled = FCurrent >= 0;
    if (FSelected.empty() && FCurrent >= 0)
        FSelected.insert(FCurrent);
}

TReportMode TProtocolList::ModeOfClick(bool ctrlAndAlt, int selectedCount)
{
    // Ctrl and Alt open the designer whatever the selection. Otherwise zero or one selected row
    // previews, and two or more print.
    if (ctrlAndAlt)
        return TReportMode::rmEdit;
    return selectedCount < 2 ? TReportMode::rmPreview : TReportMode::rmPrint;
}

std::vector<int> TProtocolList::RowsToPrint() const
{
    // The set keeps its indices ascending, so the protocols come out in row order.
    return {FSelected.begin(), FSelected.end()};
}

// The template file when there is one; without one the report held in
// memory (of the last preview or print, or the designer's) prints, and where
// the template was looked for is logged; with no report held either it is
// shown, and nothing prints.
bool TProtocolList::LoadTemplate()
{
    bool missing = false;
    QString error;
    // A false return is a load failure: the error is shown and nothing prints.
    if (!FReport.LoadFromFileOrKeep(TemplateFile(), &missing, &error)) {
        report::ReportFailure(error);
        return false;
    }
    if (missing) {
        QStringList folders;
        for (const QString& folder : FTemplateFolders)
            folders << QDir::toNativeSeparators(QDir(folder).absolutePath()) + u'/';
        const QString text =
            QStringLiteral("Шаблон %1 не найден в папках: %2").arg(TemplateName(), folders.join(QStringLiteral(", ")));
        if (FReport.Text().isEmpty()) {
            report::ReportFailure(text);
            return false;
        }
        WriteLog(text + QStringLiteral("; печатается шаблон, открытый раньше"));
    }
    // The template's ShowResult variable carries the flag given to the constructor.
    FReport.SetVariable(QStringLiteral("ShowResult"), FShowResult);
    return true;
}

bool TProtocolList::PrepareProtocol(int row, report::TReportPages& pages)
{
    // Making the row current lets CurrentVotingId name its vote for the Detail query. It also
    // leaves the last printed row current once printing ends.
    MoveTo(row);
    // The Main data set holds only this row, so each protocol reports exactly one vote.
    report::TReportDataSet main{QStringLiteral("Main"), FRows.columns, {FRows.rows[size_t(row)]}};
    FReport.SetDataSet(std::move(main));
    try {
        FReport.SetDataSet(FQueries.Detail(CurrentVotingId()));
    } catch (const std::exception& e) {
        report::ReportFailure(QStringLiteral("Отчет не построен: ") + QString::fromUtf8(e.what()));
        return false;
    }
    if (!report::PrepareReport(FReport, pages))
        return false;
    pages.title = ProtocolTitle(Field(row, QStringLiteral("session")), Field(row, QStringLiteral("protocol")));
    return true;
}

void TProtocolList::PrintProtocol(int n, TReportMode mode)
{
    // The designer gets the held report and the file it saves to. No template is loaded first.
    if (mode == TReportMode::rmEdit) {
        FReport.SetCreated(QDateTime::currentDateTime());
        report::ReportOutput().Design(FReport, TemplateFile());
        return;
    }
    std::vector<int> rows = RowsToPrint();
    // With nothing selected, every row whose voting_id equals n is printed instead.
    if (rows.empty())
        for (size_t i = 0; i < FRows.rows.size(); ++i)
            if (Field(int(i), QStringLiteral("voting_id")).toInt() == n)
                rows.push_back(int(i));
    if (rows.empty() || !LoadTemplate())
        return;
    if (mode == TReportMode::rmPreview) {
        // Each row opens its own preview, and a row that fails to prepare stops the rows after it.
        for (int row : rows) {
            report::TReportPages pages;
            if (!PrepareProtocol(row, pages))
                return;
            report::ReportOutput().Preview({pages});
        }
        return;
    }
    std::unique_ptr<report::TPrintTarget> target = report::ReportOutput().ChoosePrinter(QString::fromUtf8(kReportName));
    // A null target ends the print before any protocol is prepared.
    if (!target)
        return;
    // One job for all the chosen protocols: several files or jobs of one
    // print would overwrite or scatter each other. The job carries the
    // protocols' own titles.
    std::vector<report::TReportPages> documents;
    for (int row : rows) {
        report::TReportPages pages;
        // One failed protocol abandons the whole job, so nothing partial reaches the printer.
        if (!PrepareProtocol(row, pages))
            return;
        documents.push_back(std::move(pages));
    }
    report::PrintToTarget(*target, documents);
}

} // namespace rudivi::report_tool
