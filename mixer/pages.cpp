/*
 * Draws the Mixer's printouts as pictures for the print preview, one THimetricPicture per page, in
 * hundredths of a millimetre. TPage owns a page's picture and painter and turns millimetre
 * positions into PrintCell calls. Each Cell returns the y below its text, so callers chain
 * positions down the page. DrawList flows a numbered list down columns and replaces the caller's
 * page when it starts a new one, so the caller adds the footer to and finishes whichever page is
 * current.
 */
#include "mixer/pages.h"

#include "runtime/datetime_format.h"
#include "runtime/forms/form_kit.h"
#include "runtime/hallplan.h"
#include "runtime/numbers.h"
#include "runtime/vocabulary.h"

#include <QPainter>

#include <cmath>
#include <memory>

namespace rudivi::mixer {

namespace {

// Positions are written in millimetres and multiplied by this to reach the page's hundredths of a
// millimetre.
constexpr int kUnitsPerMm = 100;
constexpr QRgb kSilver = 0xFFC0C0C0;

// These values go unchanged into PrintCell's horzAlign.
enum TAlign { alLeft = 0, alRight = 1, alCentre = 2 };

// One page being drawn: its picture and painter.
class TPage {
public:
    TPage()
    {
        FPainter = std::make_unique<QPainter>(&FPicture);
        QFont font(QStringLiteral("Arial"));
        FPainter->setFont(font);
        FPainter->setBrush(Qt::NoBrush);
    }
    QPainter& Painter() { return *FPainter; }
    void Finish(controls::TPreviewPages& pages)
    {
        // The painter is ended before the picture is handed to the preview, so the recording is
        // complete.
        FPainter->end();
        pages.AddPage(FPicture);
    }
    // PrintCell in millimetres; the position below the text.
    int Cell(int left, int right, int top, TAlign align, bool bold, int size, const QString& text,
             QColor colour = Qt::black)
    {
        forms::TPrintCellText cell;
        // With one column and one row unit equal to a millimetre, the left, right and top given to
        // Cell are in millimetres.
        cell.columnWidth = kUnitsPerMm;
        cell.rowHeight = kUnitsPerMm;
        cell.horzAlign = align;
        cell.fontSize = size;
        cell.bold = bold;
        cell.text = text;
        FPainter->setPen(colour);
        return forms::PrintCell(*FPainter, cell, left, top, right);
    }
    void Footer(int left)
    {
        // The footer sits at 290 mm, right-aligned to 200 mm, in silver.
        Cell(left, 200, 290, alRight, false, 11, QString::fromUtf16(kFooterText), QColor::fromRgb(kSilver));
    }

private:
    THimetricPicture FPicture;
    // FPicture is declared before FPainter, so the painter is destroyed before the picture it
    // draws on.
    std::unique_ptr<QPainter> FPainter;
};

// The numbered list from `top` in columns of 80 mm; a column that would
// start past 120 mm goes on a new page, restarting at `restartTop`.
void DrawList(controls::TPreviewPages& pages, std::unique_ptr<TPage>& page, const TItemList& list, int top,
              int restartTop, int footerLeft)
{
    // Lists of 80 items or more use the smaller font size 10.
    const int size = list.Count() > 79 ? 10 : 12;
    int x = 40, y = top;
    for (int i = 0; i < list.Count(); ++i) {
        y = page->Cell(x, 200, y + 1, alLeft, false, size, QString::number(i + 1) + QStringLiteral(". ") + list.TextAt(i));
        // A break comes only when the text ended below 275 mm and items remain, so a finished list
        // never opens an empty column or page.
        if (y > 275 && i + 1 < list.Count()) {
            // Columns start at 40 and 120 mm; the next would start at 200 mm, which is past 120,
            // so a new page begins at 40 mm.
            x += 80;
            y = top;
            if (x > 120) {
                page->Footer(footerLeft);
                page->Finish(pages);
                page = std::make_unique<TPage>();
                x = 40;
                y = top = restartTop;
            }
        }
    }
}

int RoundMm(double v)
{
    return static_cast<int>(RoundHalfEven(v));
}

// DrawHallNumbers: at every seat whose shown name is the k-th of the list,
// the number k + 1 above its middle, on the plan drawn from (10, 60) mm at
// `scale` millimetres per plan unit.
void DrawHallNumbers(TPage& page, const TItemList& list, const THallPlan& plan,
                     const std::function<QString(int)>& seatName, double scale)
{
    for (int k = 0; k < list.Count(); ++k)
        for (int s = 0; s < plan.SeatCount; ++s) {
            if (seatName(s) != list.TextAt(k))
                continue;
            const auto& p = plan.Seats[s].Points;
            // x is the middle of points 0 and 2; top is the higher of the two half-sums, e.g. y
            // values 100, 100, 140 and 140 give min(200, 280) / 2 = 100.
            const int x = (p[0].x() + p[2].x()) / 2;
            const int top = std::min(p[0].y() + p[1].y(), p[2].y() + p[3].y()) / 2;
            // The cell spans 20 plan units around x, scaled and shifted by the 10 mm left margin
            // and 60 mm top: at scale 0.1 and x = 500 it runs from 59 to 61 mm.
            page.Cell(RoundMm(scale * (x - 10)) + 10, RoundMm(scale * (x + 10)) + 10, RoundMm(scale * top) + 60, alCentre,
                      true, 9, QString::number(k + 1));
        }
}

} // namespace

int THimetricPicture::metric(PaintDeviceMetric m) const
{
    switch (m) {
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    // At 2540 dots per inch one unit is 25.4 / 2540 = 0.01 mm.
    case PdmPhysicalDpiY: return 2540;
    case PdmWidth: return kPageWidth;
    case PdmHeight: return kPageHeight;
    // 21000 / 100 gives 210 mm wide and 29700 / 100 gives 297 mm high.
    case PdmWidthMM: return kPageWidth / kUnitsPerMm;
    case PdmHeightMM: return kPageHeight / kUnitsPerMm;
    default: return QPicture::metric(m);
    }
}

QString PrintHeader(const QString& header, const QDateTime& now)
{
    return header + QStringLiteral("\nпо состоянию на ") + FormatDateTime(u"hh:nn, d.mm.yy", now);
}

void DrawDoc(controls::TPreviewPages& pages, const QString& title, const QString& header, const TItemList& list,
             const QDateTime& now)
{
    auto page = std::make_unique<TPage>();
    int y = page->Cell(20, 200, 7, alCentre, true, 12, title);
    y = page->Cell(20, 200, y + 2, alCentre, true, 12, PrintHeader(header, now));
    y += 5;
    // Later pages restart the list at the same height, although the title and header are drawn on
    // the first page only.
    DrawList(pages, page, list, y, y, 20);
    page->Footer(20);
    page->Finish(pages);
}

void DrawHall(controls::TPreviewPages& pages, const QString& title, const QString& header, const TItemList& list,
              const THallPlan& plan, const QImage& picture, const std::function<QString(int)>& seatName,
              const QDateTime& now)
{
    auto page = std::make_unique<TPage>();
    const int y = page->Cell(20, 200, 10, alCentre, true, 12, title);
    page->Cell(20, 200, y, alCentre, true, 12, PrintHeader(header, now));
    // Without a picture there is no scale for the numbers: only the list.
    if (!picture.isNull() && picture.width() > 0) {
        // The picture is scaled to 180 mm wide: a 1200x800 picture gives a bottom of 60 + 800 *
        // 180 / 1200 = 180 mm.
        const int bottom = 60 + picture.height() * 180 / picture.width();
        page->Painter().drawImage(QRect(10 * kUnitsPerMm, 60 * kUnitsPerMm, 180 * kUnitsPerMm, (bottom - 60) * kUnitsPerMm),
                                  picture);
        DrawHallNumbers(*page, list, plan, seatName, 180.0 / picture.width());
    }
    // On the hall page the footer starts at 90 mm instead of 20.
    page->Footer(90);
    page->Finish(pages);
    page = std::make_unique<TPage>();
    // The list always begins on a page of its own, 6 mm from the top.
    DrawList(pages, page, list, 6, 6, 20);
    page->Footer(20);
    page->Finish(pages);
}

} // namespace rudivi::mixer
