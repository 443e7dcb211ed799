/*
 * Lays out the report's template text for the designer's preview and saves it. A failed layout
 * stores its error and leaves the previous pages in place.
 */
#include "controls/reportlayer/report_designer.h"

#include "runtime/platform_errors.h"

#include <QSaveFile>

namespace rudivi::report {

TDesignerModel::TDesignerModel(TReport& report) : FReport(report)
{
    Refresh(report.Text());
}

bool TDesignerModel::Refresh(const QString& text)
{
    // The text stays in the report even when it fails, so Save writes what the designer typed.
    FReport.SetText(text);
    try {
        FPages = FReport.Prepare();
        FError.reset();
        ++FRedraws;
        return true;
    } catch (const EReportError& e) {
        FError = e;
        return false;
    }
}

bool TDesignerModel::Save(const QString& fileName, QString* error) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(FReport.Text().toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("Шаблон \"%1\" не сохранен: %2").arg(fileName, FileErrorText(file));
        return false;
    }
    return true;
}

} // namespace rudivi::report
