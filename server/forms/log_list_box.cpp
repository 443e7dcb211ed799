/*
 * Shows the Server's log lines in a list widget through a custom delegate. Each item's background
 * brush, set from its line's colour, fills the row and is blended with the highlight colour when
 * the row is selected. Rows have a fixed height. AddLines appends a batch with updates switched
 * off, trims from the front to TLogList::kMaxLines and selects the newest line.
 */
#include "server/forms/log_list_box.h"

#include "runtime/myfuncs.h"
#include "runtime/numbers.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace rudivi::server {

namespace {

class TLogLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The line's own colour is the brush that AddLines set on the item.
        const QColor own = index.data(Qt::BackgroundRole).value<QBrush>().color();
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        // The active highlight colour is used even without focus, so a selected line looks the
        // same either way.
        const QColor caption = option.palette.color(QPalette::Active, QPalette::Highlight);
        painter->save();
        painter->fillRect(option.rect, TLogListBox::PaintColor(own, selected, caption));
        painter->setPen(Qt::black);
        painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only the height is fixed; with uniform item sizes the view can take one row's hint for
        // all rows.
        return {QStyledItemDelegate::sizeHint(option, index).width(), TLogListBox::kLineHeight};
    }
};

} // namespace

TLogListBox::TLogListBox(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new TLogLineDelegate(this));
    setUniformItemSizes(true);
}

void TLogListBox::AddLines(const std::vector<TLogLine>& lines)
{
    if (lines.empty())
        return;
    setUpdatesEnabled(false);
    // Only the last 1000 can stay.
    const size_t first = lines.size() > TLogList::kMaxLines ? lines.size() - TLogList::kMaxLines : 0;
    for (size_t i = first; i < lines.size(); ++i) {
        auto* item = new QListWidgetItem(lines[i].text, this);
        item->setBackground(lines[i].color);
    }
    // Older items are removed from the top until the count is within the limit again.
    while (count() > static_cast<int>(TLogList::kMaxLines))
        delete takeItem(0);
    // The newest line is the selected one, scrolled into view.
    setCurrentRow(count() - 1);
    scrollToItem(item(count() - 1));
    setUpdatesEnabled(true);
}

QColor TLogListBox::PaintColor(const QColor& lineColor, bool selected, const QColor& activeCaption)
{
    if (!selected)
        return lineColor;
    // Both colours are converted to BGR integers for BlendColors and the result is converted back.
    return ColorFromBGR(BlendColors(ColorToBGR(lineColor), ColorToBGR(activeCaption), 0.4f));
}

} // namespace rudivi::server
