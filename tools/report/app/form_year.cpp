/*
 * Builds a read-only dialog that lists a year's meetings as rows of date and number. A
 * double-clicked row goes through ChooseMeeting, and the dialog closes with accept only when that
 * row parses to a choice.
 */
#include "tools/report/app/form_year.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace rudivi::report_tool {

TformYear::TformYear(const std::vector<TMeeting>& meetings, QWidget* parent)
    : QDialog(parent), FGrid(new QTableWidget(this))
{
    setWindowTitle(QStringLiteral("Заседания"));
    FGrid->setColumnCount(2);
    FGrid->setHorizontalHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Заседание")});
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->verticalHeader()->hide();
    FGrid->horizontalHeader()->setStretchLastSection(true);
    // A year without meetings still shows one (empty) row.
    FGrid->setRowCount(std::max<int>(1, int(meetings.size())));
    for (size_t i = 0; i < meetings.size(); ++i) {
        FGrid->setItem(int(i), 0, new QTableWidgetItem(meetings[i].date));
        FGrid->setItem(int(i), 1, new QTableWidgetItem(meetings[i].session));
    }
    // The clicked column is dropped, so a double click on either cell reads the whole row.
    connect(FGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { RowDoubleClicked(row); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FGrid);
    resize(360, 420);
}

void TformYear::RowDoubleClicked(int row)
{
    // A cell with no item, as in the single empty row of a year without meetings, reads as empty
    // text. ChooseMeeting then finds no valid date, FChoice stays empty and the dialog stays open.
    auto text = [&](int column) {
        const QTableWidgetItem* item = FGrid->item(row, column);
        return item ? item->text() : QString();
    };
    FChoice = ChooseMeeting({text(0), text(1)});
    if (FChoice)
        accept();
}

} // namespace rudivi::report_tool
