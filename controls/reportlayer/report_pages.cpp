/*
 * Measures report text and paints laid-out pages. Layout works in millimetres: TTextMeasure
 * measures text on an off-screen image at kMeasureDpi and breaks it into lines, and
 * TReportPages::Paint maps each item from millimetres onto a painter's target through TMapper,
 * with each item clipped to its own rectangle.
 */
#include "controls/reportlayer/report_pages.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

namespace rudivi::report {

namespace {

// Text is measured at this resolution, fine enough that every printer's
// own rounding stays inside the text's padding.
constexpr double kMeasureDpi = 1200;

QFont MakeFont(const QString& family, double pointSize, bool bold, bool italic, bool underline)
{
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setKerning(false);
    return font;
}

class TMapper {
public:
    // One scale K, in device units per millimetre, is taken from the widths and used for both
    // axes. A 210 mm page on 793.7 px gives K = 3.78, so (10, 20) mm lands 37.8 and 75.6 units
    // past the target's corner.
    TMapper(const QRectF& target, QSizeF pageMm) : FTarget(target), FK(target.width() / pageMm.width()) {}
    double K() const { return FK; }
    QPointF Point(QPointF mm) const { return FTarget.topLeft() + mm * FK; }
    QRectF Rect(const QRectF& mm) const { return {Point(mm.topLeft()), mm.size() * FK}; }

private:
    QRectF FTarget;
    double FK;
};

QPen Pen(double widthMm, const TMapper& map)
{
    QPen pen(Qt::black);
    pen.setWidthF(std::max(widthMm * map.K(), 0.0));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

void PaintText(QPainter& p, const TDrawItem& item, const TMapper& map)
{
    const double dpi = p.device() ? p.device()->logicalDpiY() : 96;
    QFont font = MakeFont(item.fontFamily, item.fontSize, item.bold, item.italic, item.underline);
    // The point size goes to millimetres (× 25.4/72), then to device units (× K), then back to
    // points at the device's dpi (× 72/dpi). A 10 pt item on a 96 dpi target with K = 3.78 stays
    // 10 pt, and at half that K it becomes 5 pt.
    font.setPointSizeF(std::max(item.fontSize * 25.4 / 72 * map.K() * 72 / dpi, 0.1));
    p.setFont(font);
    p.setPen(Qt::black);
    // The block of lines sits at the top, middle or bottom of the rect less its padding, and each
    // line is centred in its own lineHeight slot.
    const double textHeight = item.lineHeight * item.lines.size();
    const double inner = item.rect.height() - 2 * kTextPadding;
    double top = item.rect.top() + kTextPadding;
    if (item.align & Qt::AlignVCenter)
        top += (inner - textHeight) / 2;
    else if (item.align & Qt::AlignBottom)
        top += inner - textHeight;
    const int flags = int(item.align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine;
    // The lines were broken by the widths measured at kMeasureDpi; a coarser
    // device (the screen, the preview's pages at 96 dpi) rounds every glyph's
    // advance and can draw a line some per cent wider: such a line is
    // narrowed to its room rather than cut off at the edge.
    const QFontMetricsF drawn(font, p.device());
    for (qsizetype i = 0; i < item.lines.size(); ++i) {
        const QRectF line(item.rect.left() + kTextPadding, top + item.lineHeight * double(i),
                          item.rect.width() - 2 * kTextPadding, item.lineHeight);
        const QRectF room = map.Rect(line);
        const double width = drawn.horizontalAdvance(item.lines[i]);
        if (width <= room.width() || room.width() <= 0) {
            p.drawText(room, flags, item.lines[i]);
            continue;
        }
        p.save();
        p.translate(room.left(), 0);
        p.scale(room.width() / width, 1);
        p.drawText(QRectF(0, room.top(), width, room.height()), flags, item.lines[i]);
        p.restore();
    }
    if (item.frame > 0) {
        p.setPen(Pen(item.frame, map));
        p.setBrush(Qt::NoBrush);
        p.drawRect(map.Rect(item.rect));
    }
}

void PaintQr(QPainter& p, const TDrawItem& item, const TMapper& map)
{
    const int n = item.moduleCount;
    if (n <= 0)
        return;
    // A quiet zone of four modules on each side, as readers expect.
    const double module = item.rect.width() / (n + 8);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int y = 0; y < n; ++y) {
        int x = 0;
        while (x < n) {
            if (!item.modules[size_t(y * n + x)]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < n && item.modules[size_t(y * n + x)])
                ++x;
            // The offsets of 4 modules skip the quiet zone. With 21 modules in 29 mm, each module
            // is 1 mm, and a run at x = 0 starts 4 mm inside the rect.
            const QRectF run(item.rect.left() + (start + 4) * module, item.rect.top() + (y + 4) * module,
                             (x - start) * module, module);
            p.drawRect(map.Rect(run));
        }
    }
}

void PaintImage(QPainter& p, const TDrawItem& item, const TMapper& map)
{
    if (!item.image.isNull()) {
        // The image is fitted with its proportions kept and then centred: 200 × 100 pixels in a 50
        // × 50 mm rect become 50 × 25 mm, 12.5 mm below the rect's top.
        const QSizeF fitted = QSizeF(item.image.size()).scaled(item.rect.size(), Qt::KeepAspectRatio);
        const QRectF at(item.rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        p.drawImage(map.Rect(at), item.image);
    }
    if (item.frame > 0) {
        p.setPen(Pen(item.frame, map));
        p.setBrush(Qt::NoBrush);
        p.drawRect(map.Rect(item.rect));
    }
}

} // namespace

void TReportPages::Paint(QPainter& painter, int index, const QRectF& target) const
{
    if (index < 0 || index >= Count())
        return;
    const TMapper map(target, PageSize());
    for (const TDrawItem& item : pages[size_t(index)].items) {
        // Saving and restoring around each item keeps its clip, pen, brush and font from reaching
        // the next item. The clip is intersected with any clip the caller has set.
        painter.save();
        painter.setClipRect(map.Rect(item.clip), Qt::IntersectClip);
        switch (item.kind) {
        case TDrawItem::TKind::Text:
            PaintText(painter, item, map);
            break;
        case TDrawItem::TKind::Line:
            painter.setPen(Pen(item.penWidth, map));
            painter.drawLine(map.Point(item.rect.topLeft()), map.Point(item.rect.bottomRight()));
            break;
        case TDrawItem::TKind::Rect:
            painter.setPen(item.penWidth > 0 ? Pen(item.penWidth, map) : QPen(Qt::NoPen));
            painter.setBrush(item.fill ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
            painter.drawRect(map.Rect(item.rect));
            break;
        case TDrawItem::TKind::Image:
            PaintImage(painter, item, map);
            break;
        case TDrawItem::TKind::QrCode:
            PaintQr(painter, item, map);
            break;
        }
        painter.restore();
    }
}

QPicture TReportPages::Picture(int index, double dpi) const
{
    QPicture picture;
    const QSizeF mm = PageSize();
    // Millimetres become units at dpi: a 210 mm width at 300 dpi is about 2480.3, and the bounding
    // rect is rounded outward.
    const QRectF target(0, 0, mm.width() / 25.4 * dpi, mm.height() / 25.4 * dpi);
    picture.setBoundingRect(target.toAlignedRect());
    QPainter painter(&picture);
    Paint(painter, index, target);
    painter.end();
    return picture;
}

QStringList TReportPages::Texts(int index) const
{
    QStringList out;
    if (index < 0 || index >= Count())
        return out;
    for (const TDrawItem& item : pages[size_t(index)].items)
        if (item.kind == TDrawItem::TKind::Text)
            out += item.lines;
    return out;
}

// metrics is optional because a QFontMetricsF needs its font and device when it is made.
struct TTextMeasure::TImpl {
    QImage device;
    QFont font;
    std::optional<QFontMetricsF> metrics;
};

TTextMeasure::TTextMeasure(const QString& family, double pointSize, bool bold, bool italic, bool underline)
    : FImpl(std::make_shared<TImpl>())
{
    FImpl->device = QImage(1, 1, QImage::Format_ARGB32);
    // 1200 dpi is 1200 / 0.0254, about 47244 dots per metre, so the metrics report sizes in 1200
    // dpi pixels; Width turns 1200 of them into 25.4 mm.
    const int dotsPerMeter = int(kMeasureDpi / 0.0254 + 0.5);
    FImpl->device.setDotsPerMeterX(dotsPerMeter);
    FImpl->device.setDotsPerMeterY(dotsPerMeter);
    FImpl->font = MakeFont(family, pointSize, bold, italic, underline);
    FImpl->metrics.emplace(FImpl->font, &FImpl->device);
}

double TTextMeasure::Width(const QString& text) const
{
    return FImpl->metrics->horizontalAdvance(text) * 25.4 / kMeasureDpi;
}

double TTextMeasure::LineHeight() const
{
    return FImpl->metrics->lineSpacing() * 25.4 / kMeasureDpi;
}

QStringList TTextMeasure::Lines(const QString& text, double width, bool wrap) const
{
    QString normal = text;
    // CR LF and a lone CR both become LF, so any line ending starts a paragraph. Without wrap,
    // each paragraph is one line however wide it is.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList paragraphs = normal.split(u'\n');
    if (!wrap)
        return paragraphs;
    QStringList out;
    for (const QString& paragraph : paragraphs) {
        QString line;
        const QStringList words = paragraph.split(u' ');
        for (const QString& word : words) {
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            // Words are split on single spaces, so two spaces give an empty word, which keeps the
            // extra space. Each word joins the line while the line still fits.
            if (Width(candidate) <= width || candidate.isEmpty()) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty()) {
                out += line;
                line.clear();
            }
            // A word wider than the line is cut between characters.
            QString rest = word;
            // Each piece takes as many characters as fit, and always at least one. With room for
            // three characters, "abcdefg" gives "abc" and "def" and leaves "g" to start the next
            // line.
            while (!rest.isEmpty() && Width(rest) > width) {
                qsizetype n = 1;
                while (n < rest.size() && Width(rest.left(n + 1)) <= width)
                    ++n;
                out += rest.left(n);
                rest = rest.mid(n);
            }
            line = rest;
        }
        // Each paragraph ends by adding its current line, so an empty paragraph gives an empty
        // line.
        out += line;
    }
    return out;
}

} // namespace rudivi::report
