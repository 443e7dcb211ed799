/*
 * Keeps the deputy rows as a flat, read-only table model with three text columns and a red
 * background for flagged rows. Sorting is done in place on the row vector with a Russian,
 * case-insensitive collator. SetRows replaces every row and then sorts by full name, so views
 * always get the rows in that order after a refill.
 */
#include "server/forms/deputy_grid_model.h"

#include "runtime/numbers.h"

#include <QLocale>

#include <algorithm>

namespace rudivi::server {

TDeputyGridModel::TDeputyGridModel(QObject* parent)
    : QAbstractTableModel(parent), FCollator(QLocale(QLocale::Russian, QLocale::Russia))
{
    // With case ignored, "Иванов" and "иванов" compare equal, and the stable sort keeps their
    // previous order.
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
}

QColor TDeputyGridModel::RedRowColor() { return ColorFromBGR(0x000000FF); }

void TDeputyGridModel::SetRows(std::vector<TGridRow> rows)
{
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
    sort(colFullName, Qt::AscendingOrder);
}

int TDeputyGridModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: only the invalid root index has rows.
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TDeputyGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : colCount; }

const QString& TDeputyGridModel::Cell(const TGridRow& row, int column)
{
    switch (column) {
    case colCard:
        return row.cardText;
    case colFullName:
        return row.fullName;
    default:
        // Any column other than the card and full-name columns reads the short name.
        return row.fio;
    }
}

QVariant TDeputyGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= colCount)
        return {};
    const TGridRow& row = FRows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return Cell(row, index.column());
    case Qt::BackgroundRole:
        // A row with `red` set gets a red background; the other rows keep the view's default.
        return row.red ? QVariant(RedRowColor()) : QVariant();
    default:
        return {};
    }
}

QVariant TDeputyGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case colCard:
        return QStringLiteral("Карта");
    case colFullName:
        return QStringLiteral("Фамилия Имя Отчество");
    case colFio:
        return QStringLiteral("ФИО");
    default:
        return {};
    }
}

void TDeputyGridModel::sort(int column, Qt::SortOrder order)
{
    // Columns outside the three are ignored, so the row order stays as it is.
    if (column < 0 || column >= colCount)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::stable_sort(FRows.begin(), FRows.end(), [&](const TGridRow& a, const TGridRow& b) {
        const int c = FCollator.compare(Cell(a, column), Cell(b, column));
        // Equal keys give false in both directions, which keeps the ordering strict for
        // stable_sort in either sort order.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace rudivi::server
