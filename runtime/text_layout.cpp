#include "runtime/text_layout.h"

#include <QAbstractItemModel>
#include <QPainter>
#include <QSize>

#include <algorithm>
#include <limits>

namespace rudivi {
namespace {

bool IsSeparator(QChar c)
{
    switch (c.unicode()) {
    case u'\t':
    case u' ':
    case u'!':
    case u',':
    case u'.':
    case u';':
    case u'?':
        return true;
    default:
        return false;
    }
}

// White space as trimming sees it: every character up to U+0020.
bool IsWhite(QChar c)
{
    return c.unicode() <= 0x20;
}

// One pass of the wrapping walk over text. The rest of the text not yet laid
// out is [start_, end_); it is never copied, only narrowed.
class LineWrapper {
public:
    LineWrapper(QStringView text, int maxLen) : text_(text), maxLen_(maxLen), end_(text.size()) {}

    QString Wrap()
    {
        qsizetype i = start_;
        while (i < end_) {
            const QChar c = text_[i];
            if (c == u'\n') {
                AddLine(i + 1, true);
                i = start_;
            } else if (IsSeparator(c) && i - start_ + 1 > maxLen_) {
                AddLine(CutFor(i) + 1, false);
                i = start_;
            } else {
                ++i;
            }
        }
        result_ += text_.mid(start_, end_ - start_);
        return result_;
    }

private:
    // The index of the separator after which the line ends, for the separator
    // at i that lies past the length: the nearest separator before it (or i
    // itself when there is none), moved back to the leftmost separator among
    // the four characters before the candidate line's last one.
    qsizetype CutFor(qsizetype i) const
    {
        qsizetype cut = i - 1;
        while (cut >= start_ && !IsSeparator(text_[cut]))
            --cut;
        if (cut < start_)
            cut = i;
        const qsizetype candidateEnd = TrimmedEnd(cut + 1);
        if (candidateEnd > start_) {
            const qsizetype last = candidateEnd - 1;
            for (qsizetype p = std::max(start_, last - 4); p < last; ++p)
                if (IsSeparator(text_[p]))
                    return p;
        }
        return cut;
    }

    // The end of [start_, end) without its trailing white space.
    qsizetype TrimmedEnd(qsizetype end) const
    {
        while (end > start_ && IsWhite(text_[end - 1]))
            --end;
        return end;
    }

    // Adds [start_, end) without trailing white space as a line and trims the
    // rest at both ends. A line cut for length that is only white space (the
    // text's own leading blanks) is dropped rather than shown empty.
    void AddLine(qsizetype end, bool evenEmpty)
    {
        const qsizetype lineEnd = TrimmedEnd(end);
        if (evenEmpty || lineEnd > start_) {
            result_ += text_.mid(start_, lineEnd - start_);
            result_ += u'\n';
        }
        start_ = end;
        while (end_ > start_ && IsWhite(text_[end_ - 1]))
            --end_;
        while (start_ < end_ && IsWhite(text_[start_]))
            ++start_;
    }

    QStringView text_;
    int maxLen_;
    qsizetype start_ = 0;
    qsizetype end_;
    QString result_;
};

// The wrap length for a rectangle width: the share of the text's characters
// that fit, less two. A text without width is not cut for length.
int WrapLength(const QFontMetrics& metrics, QStringView text, int width)
{
    const qint64 textWidth = metrics.horizontalAdvance(text.toString());
    if (textWidth <= 0)
        return static_cast<int>(std::min<qsizetype>(text.size(), std::numeric_limits<int>::max()));
    const qint64 length = static_cast<qint64>(text.size()) * width / textWidth - 2;
    return static_cast<int>(std::clamp<qint64>(length, std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
}

int HorizontalFlag(std::uint8_t align)
{
    switch (align) {
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

int VerticalFlag(std::uint8_t align)
{
    switch (align) {
    case 1: return Qt::AlignBottom;
    case 2: return Qt::AlignVCenter;
    default: return Qt::AlignTop;
    }
}

} // namespace

QString WrapLines(QStringView text, int maxLen)
{
    if (text.isEmpty())
        return {};
    return LineWrapper(text, maxLen).Wrap();
}

void DrawTextInRect(QPainter& canvas, QStringView text, const QRect& rect, std::uint8_t horzAlign,
                    std::uint8_t vertAlign)
{
    if (text.isEmpty())
        return;
    const QString wrapped = WrapLines(text, WrapLength(canvas.fontMetrics(), text, rect.width()));
    canvas.drawText(rect, Qt::TextWordWrap | HorizontalFlag(horzAlign) | VerticalFlag(vertAlign), wrapped);
}

void CalcTextRect(const QFontMetrics& metrics, QStringView text, QRect& rect, std::uint8_t horzAlign)
{
    if (text.isEmpty())
        return;
    const QString wrapped = WrapLines(text, WrapLength(metrics, text, rect.width()));
    const QRect needed = metrics.boundingRect(rect, Qt::TextWordWrap | HorizontalFlag(horzAlign) | Qt::AlignTop,
                                              wrapped);
    rect.setWidth(needed.width());
    rect.setHeight(needed.height());
}

void CalcTextRect(QPainter& canvas, QStringView text, QRect& rect, std::uint8_t horzAlign)
{
    CalcTextRect(canvas.fontMetrics(), text, rect, horzAlign);
}

void RemeasureListItems(QAbstractItemModel* box, const TMeasureItem& onMeasureItem)
{
    if (!box || !onMeasureItem)
        return;
    const int rows = box->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = box->index(row, 0);
        const QSize old = index.data(Qt::SizeHintRole).toSize();
        box->setData(index, QSize(old.isValid() ? old.width() : -1, onMeasureItem(row)), Qt::SizeHintRole);
    }
}

QString TextAfterLast(QStringView s, QStringView delim)
{
    const qsizetype at = delim.isEmpty() ? -1 : s.lastIndexOf(delim);
    return at < 0 ? s.toString() : s.mid(at + delim.size()).toString();
}

void SplitText(QStringView s, QStringView delim, QString& before, QString& after)
{
    const qsizetype at = delim.isEmpty() ? -1 : s.indexOf(delim);
    // Both parts are made before either variable changes: s may view before.
    QString head = at < 0 ? s.toString() : s.left(at).toString();
    QString tail = at < 0 ? QString() : s.mid(at + delim.size()).toString();
    before = std::move(head);
    after = std::move(tail);
}

} // namespace rudivi
