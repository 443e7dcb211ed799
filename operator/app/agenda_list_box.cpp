/*
 * Draws the Operator's lists. TAgendaItemDelegate paints each row: the background from RowColour,
 * a separator line on top, the wrapped text, and its character count in the bottom right corner.
 * TAgendaListBox is one QListWidget per TListId that fills itself from the desk's lines and
 * attaches plain-text hints for the agenda and past lists. Agenda rows get a height measured from
 * the viewport width and are measured again when that width changes; speaker rows keep a fixed
 * height.
 */
#include "operator/app/agenda_list_box.h"

#include "displays/kit/display_colors.h"
#include "operator/desk_logic.h"
#include "runtime/forms/form_kit.h"
#include "runtime/myfuncs.h"
#include "runtime/numbers.h"
#include "runtime/text_layout.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTextDocument>

namespace operator_desk {

namespace {

// The platform colour of the active caption, which a selected row is blended with.
constexpr rudivi::TColor kCaptionColour = 0xFF000002;
// Even rows are lightened by this much luminance (0..240 scale).
constexpr int kEvenRowLightening = 6;

// The three agenda lists and the past list get hover hints; the templates and the speaker lists
// get none.
bool ShowsHint(TListId id)
{
    return id == TListId::Main || id == TListId::Aux || id == TListId::Init || id == TListId::Past;
}

} // namespace

TAgendaItemDelegate::TAgendaItemDelegate(bool agendaList, TIsCurrent isCurrent, QObject* parent)
    : QStyledItemDelegate(parent), FAgendaList(agendaList), FIsCurrent(std::move(isCurrent))
{
}

QColor TAgendaItemDelegate::RowColour(const QString& line, int row, bool current, bool selected)
{
    QColor back = rudivi::ColorFromBGR(ItemBaseColour(line, current));
    // Rows count from 0, so the first row is lightened. The selection blend comes afterwards and
    // starts from the lightened colour.
    if (row % 2 == 0)
        back = rudivi::displays::HighlightColor(back, kEvenRowLightening);
    if (selected)
        back = rudivi::ColorFromBGR(
            SelectedRowColour(rudivi::ColorToBGR(back), rudivi::ColorToRGB(kCaptionColour)));
    return back;
}

void TAgendaItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const QString line = index.data(Qt::DisplayRole).toString();
    const bool selected = option.state & QStyle::State_Selected;
    const bool current = FIsCurrent && FIsCurrent(line);
    const QRect row = option.rect;
    // 96 is used when the option carries no widget to take the DPI from.
    const int ppi = option.widget ? option.widget->logicalDpiX() : 96;

    painter->save();
    painter->fillRect(row, RowColour(line, index.row(), current, selected));
    painter->setPen(QColor(Qt::lightGray)); // silver
    painter->drawLine(row.topLeft(), row.topRight());

    // The text: word-wrapped, tabs expanded, "&" as it is (no mnemonics here).
    const QString text = DrawnText(line, FAgendaList);
    // The text keeps 20 pixels clear on the right. The count goes in a strip 13 scaled pixels high
    // at the row's bottom, ending 8 scaled pixels past the text's right edge.
    const QRect textRect = row.adjusted(4, 2, -20, 0);
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::WindowText));
    painter->drawText(textRect, Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop, text);

    // The character count in the bottom right corner.
    QFont small(option.font.family());
    small.setPointSize(8);
    painter->setFont(small);
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : QColor(Qt::gray));
    const int right = textRect.right() + Scale(8, ppi);
    const int top = row.bottom() + 1 - Scale(13, ppi);
    const QRect countRect(row.left(), top, right - row.left() + 1, row.bottom() + 1 - top);
    // The count is the drawn text's length, including the leading TAB, so "Item" in an agenda list
    // shows 5.
    painter->drawText(countRect, Qt::AlignRight | Qt::AlignTop, QString::number(text.size()));
    painter->restore();
}

TAgendaListBox::TAgendaListBox(TListId id, TAgendaItemDelegate::TIsCurrent isCurrent, QWidget* parent)
    : QListWidget(parent), FId(id)
{
    setObjectName(QString::fromLatin1([id] {
        switch (id) {
        case TListId::Main: return "ListMain";
        case TListId::Aux: return "ListAux";
        case TListId::Init: return "ListInit";
        case TListId::Pattern: return "ListPattern";
        case TListId::Past: return "ListPast";
        case TListId::Speech: return "ListSpeech";
        case TListId::PatternS: return "ListPatternS";
        case TListId::SpeakOne: return "listSpeakOne";
        }
        return "";
    }()));
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(kFontPixels);
    setFont(font);
    setItemDelegate(new TAgendaItemDelegate(AgendaList(), std::move(isCurrent), this));
    setUniformItemSizes(false);
    setWordWrap(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    if (ShowsHint(id))
        rudivi::forms::InstallListHoverHint(this);
}

void TAgendaListBox::SetLines(const QStringList& lines)
{
    QStringList shown;
    for (int i = 0; i < count(); ++i)
        shown << item(i)->text();
    // Unchanged lines leave the box alone: no rebuild, no lost scroll position and no remeasure.
    if (shown == lines)
        return;
    // The row number is kept, not the line, so after lines are inserted above it the same row
    // holds another line.
    const int selected = currentRow();
    clear();
    for (const QString& line : lines) {
        auto* entry = new QListWidgetItem(line);
        // Texts from outside are shown as plain text, in the hint as well.
        if (ShowsHint(FId))
            entry->setData(Qt::ToolTipRole, Qt::convertFromPlainText(ItemHint(line), Qt::WhiteSpaceNormal));
        addItem(entry);
    }
    if (selected >= 0 && selected < count())
        setCurrentRow(selected);
    FMeasuredWidth = -1;
    Remeasure();
}

int TAgendaListBox::MeasureItem(int row) const
{
    // Speaker rows depend neither on their text nor on the width.
    if (!AgendaList())
        return kSpeakerItemHeight;
    return rudivi::forms::ListItemHeight(font(), viewport()->width(), item(row)->text());
}

void TAgendaListBox::Remeasure()
{
    FMeasuredWidth = viewport()->width();
    rudivi::RemeasureListItems(model(), [this](int row) { return MeasureItem(row); });
    viewport()->update();
}

void TAgendaListBox::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    // Only a width change of an agenda list remeasures, since row heights follow the width alone.
    // A height change, or any change to a speaker list, skips it.
    if (viewport()->width() != FMeasuredWidth && AgendaList())
        Remeasure();
}

} // namespace operator_desk
