/*
 * Builds the desk's two lists from the deputies. Load fills a report from the list's template
 * file, with the deputies as data set Main and the meeting name as Session. PrintNow, Preview and
 * Design each load a fresh report and hand it to the report output. Printing asks the clerk what
 * to do when no default printer exists.
 */
#include "registration/member/member_reports.h"

#include "controls/reportlayer/report_print.h"
#include "registration/member/member_logic.h"
#include "runtime/questions.h"
#include "runtime/runlog.h"

#include <QDir>
#include <QFileInfo>

namespace rudivi::member {

namespace {

// An absent value becomes a null QVariant rather than 0.
QVariant NullableInt(const std::optional<int>& value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

QString ListFileName(TList list)
{
    return list == TList::Entrance ? QStringLiteral("entrance.report") : QStringLiteral("absent.report");
}

QString ListDescription(TList list)
{
    return list == TList::Entrance ? QStringLiteral("Регистрация на входе") : QStringLiteral("Отсутствующие депутаты");
}

report::TReportDataSet DeputiesDataSet(const std::vector<TDeputy>& deputies)
{
    report::TReportDataSet set{QStringLiteral("Main"), kDeputyColumns, {}};
    // One row per deputy, in the vector's order. The registered flag goes in as the text True or
    // False, and a missing reason goes in as null.
    for (const TDeputy& d : deputies)
        set.rows.push_back({d.card, d.name, d.registered ? QStringLiteral("True") : QStringLiteral("False"),
                            NullableInt(d.tablet), NullableInt(d.tcard),
                            d.reason ? QVariant(*d.reason) : QVariant()});
    return set;
}

QString TMemberLists::TemplateFile(TList list) const
{
    return QDir(FFolder).filePath(ListFileName(list));
}

bool TMemberLists::Load(report::TReport& report, TList list, const std::vector<TDeputy>& deputies,
                        const QString& session)
{
    QString error;
    const QString file = TemplateFile(list);
    // A missing template is simply not loaded and leaves no error text. The data set and the
    // variable are set either way, so Preview and Design still get the deputies on an empty
    // report.
    const bool loaded = QFileInfo::exists(file) && report.LoadFromFile(file, &error);
    if (!error.isEmpty())
        WriteLog(error);
    report.SetFolder(FFolder);
    report.SetDataSet(DeputiesDataSet(deputies));
    report.SetVariable(QStringLiteral("Session"), session);
    return loaded;
}

bool TMemberLists::PrintNow(TList list, const std::vector<TDeputy>& deputies, const QString& session)
{
    report::TReport report;
    if (!Load(report, list, deputies, session)) {
        ShowMessage(QString::fromUtf8(kReportFailedText), TMsgKind::Warning);
        return false;
    }
    report::TReportPages pages;
    if (!report::PrepareReport(report, pages))
        return false;
    // A prepared report without its own title takes the list's description.
    if (pages.title.isEmpty())
        pages.title = ListDescription(list);
    QString error;
    if (std::unique_ptr<report::TPrintTarget> printer = report::ReportOutput().DefaultPrinter(&error))
        return report::PrintToTarget(*printer, {pages});
    return PrintWithoutPrinter(list, pages, error);
}

bool TMemberLists::PrintWithoutPrinter(TList list, const report::TReportPages& pages, const QString& why)
{
    WriteLog(why);
    const TMsgButton answer = MessageDlg(why + QString::fromUtf8(kNoPrinterQuestion), TMsgKind::Confirmation,
                                         {TMsgButton::Yes, TMsgButton::No, TMsgButton::Cancel}, TMsgButton::Yes);
    // Yes previews and counts as success, and any answer other than Yes or No returns false. Only
    // No goes on to ask for a PDF file, and an empty file name means the clerk gave up.
    if (answer == TMsgButton::Yes) {
        report::ReportOutput().Preview({pages});
        return true;
    }
    if (answer != TMsgButton::No)
        return false;
    const QString file = AskPdfFile(ListDescription(list));
    if (file.isEmpty())
        return false;
    report::TPdfTarget target(file);
    return report::PrintToTarget(target, {pages});
}

void TMemberLists::Preview(TList list, const std::vector<TDeputy>& deputies, const QString& session)
{
    report::TReport report;
    Load(report, list, deputies, session);
    report::TReportPages pages;
    if (report::PrepareReport(report, pages))
        report::ReportOutput().Preview({pages});
}

void TMemberLists::Design(TList list, const std::vector<TDeputy>& deputies, const QString& session)
{
    report::TReport report;
    Load(report, list, deputies, session);
    report.SetCreated(QDateTime::currentDateTime());
    report.SetDescription(ListDescription(list));
    report::ReportOutput().Design(report, TemplateFile(list));
}

} // namespace rudivi::member
