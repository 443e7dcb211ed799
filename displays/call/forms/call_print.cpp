/*
 * Lays out the request-list printout as QPicture pages handed to a TPreviewPages, in 0.01 mm units
 * on a grid where each row and column is 1 mm. DrawDoc brackets the build with BeginBuild and
 * EndBuild and writes, through one TPageWriter, the title, the heading, the time stamp, the
 * chapter if any and each non-empty list. TPageWriter owns the current picture and painter. Before
 * each cell it measures the cell on a scratch picture, and if the cell would pass kLastTextRow it
 * closes the page with its grey footer and opens a new one at the top row.
 */
#include "displays/call/forms/call_print.h"

#include "runtime/datetime_format.h"
#include "runtime/forms/form_kit.h"
#include "runtime/text_layout.h"

#include <QPainter>
#include <QPicture>

#include <memory>

namespace rudivi::call {
namespace {

// 100 units of 0.01 mm make the 1 mm grid step; a point is 1/72 inch, or 25.4 mm / 72, which is
// about 35.28 units.
constexpr int kCellUnits = 100;                 // a column or row is 1 mm
constexpr double kUnitsPerPoint = 2540.0 / 72;  // 0.01 mm per point

// Passed unchanged into TPrintCellText::horzAlign.
enum TAlign { kLeft = 0, kRight = 1, kCentre = 2 };

// Writes cells down the pages, starting a new page before a cell would run
// past the last text row.
class TPageWriter {
public:
    // A page is open from construction, so the first Cell can draw at once.
    explicit TPageWriter(controls::TPreviewPages& pages) : FPages(pages) { NewPage(); }
    // Closing the last page here is what adds it to FPages, so the writer must be destroyed before
    // EndBuild.
    ~TPageWriter() { FinishPage(); }

    // Writes from `row` (the page's top row on a new page); returns the row
    // the text ends at.
    int Cell(const QString& text, int size, bool bold, TAlign align, int left, int right, int row)
    {
        forms::TPrintCellText cell = Text(text, size, bold, align);
        // A cell that already starts at the top row is never moved, so a cell taller than a page
        // is drawn where it is instead of opening empty pages. For example, a line at row 279 that
        // would end at 284 moves to row 10 of a new page.
        if (row > FTopRow && EndRow(cell, left, row, right) > kLastTextRow) {
            FinishPage();
            NewPage();
            row = FTopRow;
        }
        // The returned end row becomes the next cell's start row in the callers.
        return forms::PrintCell(*FPainter, cell, left, row, right);
    }
    int TopRow() const { return FTopRow; }

private:
    static forms::TPrintCellText Text(const QString& text, int size, bool bold, TAlign align)
    {
        forms::TPrintCellText cell;
        cell.columnWidth = kCellUnits;
        cell.rowHeight = kCellUnits;
        cell.horzAlign = align;
        cell.fontSize = size;
        cell.bold = bold;
        cell.unitsPerPoint = kUnitsPerPoint;
        cell.text = text;
        return cell;
    }
    // Where the cell would end, measured on a scratch page.
    static int EndRow(const forms::TPrintCellText& cell, int left, int row, int right)
    {
        // The trial draw uses the same font on a picture that is thrown away, so the real page
        // gets no extra marks.
        QPicture scratch;
        QPainter painter(&scratch);
        painter.setFont(QFont(QStringLiteral("Arial")));
        return forms::PrintCell(painter, cell, left, row, right);
    }
    void NewPage()
    {
        FPicture = std::make_unique<QPicture>();
        FPainter = std::make_unique<QPainter>(FPicture.get());
        FPainter->setFont(QFont(QStringLiteral("Arial")));
        FPainter->setBackgroundMode(Qt::TransparentMode);
        FPainter->setPen(Qt::black);
    }
    void FinishPage()
    {
        // With no open page there is nothing to close. The footer goes at kFooterRow, below
        // kLastTextRow, so body text never reaches it.
        if (!FPainter)
            return;
        FPainter->setPen(QColor(0xC0, 0xC0, 0xC0));
        forms::PrintCell(*FPainter, Text(QString::fromUtf8(kFooterText), 11, false, kRight), 20, kFooterRow, 200);
        // The painter is ended before the picture goes to AddPage, so the recording is complete.
        FPainter->end();
        FPainter.reset();
        FPages.AddPage(*FPicture);
        FPicture.reset();
    }

    // Row 10 is 10 mm below the top edge of the page.
    static constexpr int FTopRow = 10;
    controls::TPreviewPages& FPages;
    std::unique_ptr<QPicture> FPicture;
    std::unique_ptr<QPainter> FPainter;
};

// Leaves a 15 mm gap above the centred bold heading and a 5 mm gap below it, then writes one
// left-aligned line per entry. It returns the row after the last line, so the second list follows
// the first.
int WriteList(TPageWriter& out, const QString& heading, const QVector<displays::TSeatLine>& lines, int row)
{
    row = out.Cell(heading, 12, true, kCentre, 20, 200, row + 15);
    row += 5;
    for (const displays::TSeatLine& line : lines)
        row = out.Cell(line.Text, 12, false, kLeft, 20, 200, row);
    return row;
}

} // namespace

void DrawDoc(controls::TPreviewPages& pages, const TCallDesk& desk, const QDateTime& now)
{
    pages.BeginBuild();
    {
        TPageWriter out(pages);
        int row = out.Cell(desk.Title(), 12, true, kCentre, 20, 200, out.TopRow());
        row = out.Cell(QStringLiteral("Список записавшихся"), 14, true, kCentre, 20, 200, row + 10);
        // For example, 09:07 on 5 March 2026 prints as "09:07, 5.03.26".
        row = out.Cell(QStringLiteral("по состоянию на ") + FormatDateTime(u"hh:nn, d.mm.yy", now), 12, true,
                       kCentre, 20, 200, row);
        if (!desk.Chapter().isEmpty())
            row = out.Cell(WrapLines(desk.Chapter(), 80), 12, true, kCentre, 20, 190, row + 5);
        if (!desk.Requests().isEmpty())
            row = WriteList(out, QStringLiteral("Депутаты"), desk.Requests(), row);
        if (!desk.Requests2().isEmpty())
            WriteList(out, QStringLiteral("Приглашенные"), desk.Requests2(), row);
    }
    pages.EndBuild();
}

} // namespace rudivi::call
