/*
 * Holds the preview's pages as QPictures with a 1-based current page, and replays them on a
 * painter, on screen or on a paged device. BeginBuild empties the list and marks it not ready,
 * AddPage appends and makes page 1 current when none was, EndBuild marks it ready. DrawPage maps
 * the page size onto a target rectangle, and Print uses FitOnSheet to choose that rectangle on
 * each device page.
 */
#include "controls/preview_pages.h"

#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace rudivi::controls {

TPreviewPages::TPreviewPages(QSizeF pageSize) : FPageSize(pageSize) {}

void TPreviewPages::BeginBuild()
{
    FBuilding = true;
    FPages.clear();
    FCurrent = 0;
}

void TPreviewPages::AddPage(const QPicture& page)
{
    FPages.append(page);
    if (FCurrent == 0)
        FCurrent = 1;
}

void TPreviewPages::EndBuild()
{
    FBuilding = false;
}

void TPreviewPages::SetCurrentPage(int page)
{
    // Example with 5 pages: 7 becomes 5 and 0 becomes 1; with no pages it is 0.
    FCurrent = FPages.isEmpty() ? 0 : std::clamp(page, 1, PageCount());
}

void TPreviewPages::DrawPage(QPainter& painter, int page, const QRectF& target) const
{
    // An empty page size also keeps the scale below from dividing by zero.
    if (page < 1 || page > PageCount() || FPageSize.isEmpty())
        return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / FPageSize.width(), target.height() / FPageSize.height());
    // Set after the scale, so the clip is in page units and drawing past the page stays inside
    // target.
    painter.setClipRect(QRectF(QPointF(0, 0), FPageSize));
    painter.drawPicture(0, 0, FPages[page - 1]);
    painter.restore();
}

QRectF TPreviewPages::FitOnSheet(const QSizeF& sheet) const
{
    if (FPageSize.isEmpty() || sheet.isEmpty())
        return {};
    const QSizeF fitted = FPageSize.scaled(sheet, Qt::KeepAspectRatio);
    // Example: a 595 x 842 page on an 842 x 595 sheet scales to about 420.8 x 595, left at about
    // 210.6, top 0.
    return QRectF(QPointF((sheet.width() - fitted.width()) / 2, 0), fitted);
}

bool TPreviewPages::Print(QPagedPaintDevice& device, int from, int to, int copies) const
{
    from = std::max(from, 1);
    to = std::min(to, PageCount());
    // With no pages, to becomes 0 and the call returns false.
    if (from > to)
        return false;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QRectF target = FitOnSheet(QSizeF(device.width(), device.height()));
    bool first = true;
    for (int copy = 0; copy < std::max(1, copies); ++copy)
        for (int page = from; page <= to; ++page) {
            // A new page goes before every page but the first; a device refusing one ends printing
            // with false.
            if (!first && !device.newPage())
                return false;
            first = false;
            DrawPage(painter, page, target);
        }
    return painter.end();
}

} // namespace rudivi::controls
