#include "registration/invite/invite_print.h"

#include "controls/reportlayer/report_error.h"
#include "controls/reportlayer/report_print.h"
#include "controls/reportlayer/report_template.h"
#include "runtime/datetime_format.h"

#include <QDateTime>
#include <QDir>

namespace rudivi::invite {

namespace {

const QString kNotPrintedPrefix = QStringLiteral("Приглашение не напечатано: ");

// The template's own description; empty when it has none or does not parse
// (the layout then tells the error).
QString DescriptionOf(const QString& text)
{
    try {
        return report::ParseTemplate(text).description;
    } catch (const report::EReportError&) {
        return {};
    }
}

} // namespace

report::TReportDataSet GuestDataSet(const TGuestRecord& guest)
{
    report::TReportDataSet set;
    set.name = QString::fromLatin1(kMainDataSet);
    set.columns = kGuestColumns;
    set.columns.append(QStringLiteral("photo"));
    set.rows.push_back({guest.organization, guest.surname, guest.name, guest.secondName, guest.document,
                        guest.dateBegin, guest.dateEnd,
                        guest.photo ? QVariant(*guest.photo) : QVariant(QMetaType(QMetaType::QByteArray))});
    return set;
}

TInvitePrint::TInvitePrint(TInviteCrypt& crypt, QString reportsFolder)
    : FCrypt(crypt), FReportsFolder(std::move(reportsFolder))
{
    // The engine passes the first parameter as text; the digits come back
    // as text too. The cipher's own errors stop the layout with its message.
    FReport.RegisterFunction(QStringLiteral("Crypt"), [this](const QVariantList& args) -> QVariant {
        const QVariant value = args.value(0);
        const QString text = value.typeId() == QMetaType::QDate ? DateToStr(value.toDate()) : value.toString();
        return QString::fromLatin1(FCrypt.Crypt(text));
    }, {{}, kCryptDeclaration, kCryptCategory, kCryptDescription});
}

QString TInvitePrint::TemplateFile() const
{
    return QDir(FReportsFolder).filePath(QString::fromLatin1(kInviteTemplate) +
                                         QLatin1String(report::kTemplateExtension));
}

void TInvitePrint::GiveData(const TGuestRecord& guest)
{
    FReport.SetDataSet(GuestDataSet(guest));
}

bool TInvitePrint::Preview(const TGuestRecord& guest, QString* description)
{
    if (!FCrypt.BeginPrint(guest)) {
        report::ReportFailure(kNotPrintedPrefix + FCrypt.KeyError());
        return false;
    }
    // A missing template leaves the report the engine holds: the one of
    // the last print, or the empty report.
    QString error;
    if (!FReport.LoadFromFileOrKeep(TemplateFile(), nullptr, &error)) {
        report::ReportFailure(error);
        return false;
    }
    GiveData(guest);
    report::TReportPages pages;
    if (!report::PrepareReport(FReport, pages))
        return false;
    if (!FCrypt.Refusal().isEmpty()) {
        report::ReportFailure(kNotPrintedPrefix + FCrypt.Refusal());
        return false;
    }
    if (description)
        *description = DescriptionOf(FReport.Text());
    report::ReportOutput().Preview({pages});
    return true;
}

void TInvitePrint::Design(const TGuestRecord& guest)
{
    FReport.SetCreated(QDateTime::currentDateTime());
    FReport.SetDescription(kInviteDescription);
    FCrypt.BeginPrint(guest);
    GiveData(guest);
    report::ReportOutput().Design(FReport, TemplateFile());
}

} // namespace rudivi::invite
