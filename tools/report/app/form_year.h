#pragma once
// "Заседания": the meetings of a year, date and number; a double click on a
// row takes it and closes the list.
#include "tools/report/protocol_queries.h"

#include <QDialog>

#include <optional>

class QTableWidget;

namespace rudivi::report_tool {

class TformYear : public QDialog {
    Q_OBJECT
public:
    TformYear(const std::vector<TMeeting>& meetings, QWidget* parent = nullptr);
    QTableWidget* Grid() const { return FGrid; }
    // The row taken by the double click, if any.
    const std::optional<TMeetingChoice>& Choice() const { return FChoice; }
    void RowDoubleClicked(int row);

private:
    QTableWidget* FGrid;
    std::optional<TMeetingChoice> FChoice;
};

} // namespace rudivi::report_tool
