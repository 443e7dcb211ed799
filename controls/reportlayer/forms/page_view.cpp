/*
 * Draws a report's pages as a white column on gray, each page kGap pixels from the edges and from
 * the next, scaled so its width fills the widget. PageRect and heightForWidth use the same
 * scaling, so the widget's height follows its width and the page count. SetPages stores the pages,
 * resizes to that height and repaints.
 */
#include "controls/reportlayer/forms/page_view.h"

#include <QPaintEvent>
#include <QPainter>

namespace rudivi::report::forms {

namespace {
constexpr int kGap = 8;
}

TReportPageView::TReportPageView(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::gray);
    setPalette(p);
}

void TReportPageView::SetPages(const TReportPages& pages)
{
    FPages = pages;
    updateGeometry();
    resize(width(), heightForWidth(width()));
    update();
}

QRectF TReportPageView::PageRect(int index) const
{
    const QSizeF mm = FPages.PageSize();
    // The page width is kept at least 10 pixels, so a very narrow widget still gives pages a
    // positive size.
    const double w = std::max(width() - 2 * kGap, 10);
    const double h = w * mm.height() / mm.width();
    return {double(kGap), kGap + index * (h + kGap), w, h};
}

int TReportPageView::heightForWidth(int width) const
{
    const QSizeF mm = FPages.PageSize();
    const double w = std::max(width - 2 * kGap, 10);
    const double h = w * mm.height() / mm.width();
    // With no pages the height of one page is still reserved. For example, width 420 and a 210x297
    // sheet give w 404 and h about 571.4, so one page needs 8 + 579.4, which truncates to 587.
    return int(kGap + std::max(FPages.Count(), 1) * (h + kGap));
}

QSize TReportPageView::sizeHint() const
{
    return {420, heightForWidth(420)};
}

void TReportPageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < FPages.Count(); ++i) {
        const QRectF page = PageRect(i);
        if (!page.intersects(event->rect()))
            continue;
        painter.fillRect(page, Qt::white);
        FPages.Paint(painter, i, page);
    }
}

} // namespace rudivi::report::forms
