#pragma once
// The deputy grid's model: card, full name and short name of each active
// deputy, a row holding a temporary card in red, sorted by any column with
// the Russian collation (ascending by the full name after every refill).
#include "server/store/deputies.h"

#include <QAbstractTableModel>
#include <QCollator>

#include <vector>

namespace rudivi::server {

class TDeputyGridModel : public QAbstractTableModel {
public:
    enum TColumn { colCard = 0, colFullName = 1, colFio = 2, colCount = 3 };

    explicit TDeputyGridModel(QObject* parent = nullptr);

    // The refill: the rows replace the old ones and are sorted by the full name.
    void SetRows(std::vector<TGridRow> rows);
    const TGridRow& Row(int row) const { return FRows.at(static_cast<size_t>(row)); }

    static QColor RedRowColor(); // $000000FF

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    static const QString& Cell(const TGridRow& row, int column);

    std::vector<TGridRow> FRows;
    QCollator FCollator;
};

} // namespace rudivi::server
