// The Operator's owner-drawn lists: agenda items with variable heights and
// speakers with a fixed height, drawn from the desk's lines (colours from the
// library, the even-row shade, the selection blend, the character count).
#pragma once

#include "operator/agenda_lists.h"

#include <QListWidget>
#include <QStyledItemDelegate>

#include <functional>

namespace operator_desk {

// Draws one list's items (ListMainDrawItem).
class TAgendaItemDelegate : public QStyledItemDelegate {
public:
    using TIsCurrent = std::function<bool(const QString& line)>;
    TAgendaItemDelegate(bool agendaList, TIsCurrent isCurrent, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row's background: base colour, even rows lightened, a selected row
    // blended with the caption colour.
    static QColor RowColour(const QString& line, int row, bool current, bool selected);

private:
    bool FAgendaList;
    TIsCurrent FIsCurrent;
};

class TAgendaListBox : public QListWidget {
public:
    static constexpr int kFontPixels = 28;
    static constexpr int kSpeakerItemHeight = 39;

    TAgendaListBox(TListId id, TAgendaItemDelegate::TIsCurrent isCurrent, QWidget* parent = nullptr);

    TListId Id() const { return FId; }
    bool AgendaList() const { return ListPage(FId).agenda; }
    // Puts the lines in (as plain list items), keeping the selected row
    // where it still exists, and measures them.
    void SetLines(const QStringList& lines);
    // RemeasureListItems: every item's height from the list's width.
    void Remeasure();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int MeasureItem(int row) const;

    TListId FId;
    int FMeasuredWidth = -1;
};

} // namespace operator_desk
