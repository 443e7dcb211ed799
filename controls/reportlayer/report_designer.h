#pragma once
// The designer's logic without its window: the template text laid out over
// the report's current data, the last good pages kept while the text has an
// error, and saving through QSaveFile (the old file stays whole until the
// new one is complete).
#include "controls/reportlayer/report.h"

#include <optional>

namespace rudivi::report {

class TDesignerModel {
public:
    explicit TDesignerModel(TReport& report);

    // Takes the text into the report and lays it out. True when it laid out;
    // on an error the last good pages stay and Error() tells where.
    bool Refresh(const QString& text);
    const TReportPages& Pages() const { return FPages; }
    const std::optional<EReportError>& Error() const { return FError; }
    // How many layouts succeeded (the preview redraws after each).
    int Redraws() const { return FRedraws; }

    // Writes the text to the file; false with the reason when it could not.
    bool Save(const QString& fileName, QString* error) const;

private:
    TReport& FReport;
    TReportPages FPages;
    std::optional<EReportError> FError;
    int FRedraws = 0;
};

} // namespace rudivi::report
