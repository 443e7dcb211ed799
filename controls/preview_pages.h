#pragma once
// The pages of a print preview: each page a QPicture the program drew, the
// page shown, and whether the pages are complete and may be printed. No
// widget header: the preview window (controls/forms/unit_preview.h) shows
// them, and printing replays them on any paged device (a printer, a PDF).
#include <QList>
#include <QPicture>
#include <QRectF>
#include <QSizeF>

class QPagedPaintDevice;
class QPainter;

namespace rudivi::controls {

inline constexpr char kPrintJobTitle[] = "Печать списка записавшихся";

class TPreviewPages {
public:
    // A page's drawing area in the units the program draws in (points of an
    // A4 sheet unless told).
    explicit TPreviewPages(QSizeF pageSize = QSizeF(595, 842));

    // While the pages are being built the preview is not ready.
    void BeginBuild();
    void AddPage(const QPicture& page);
    void EndBuild();
    bool Ready() const { return !FBuilding; }

    int PageCount() const { return static_cast<int>(FPages.size()); }
    // 1-based; 0 when there is no page.
    int CurrentPage() const { return FCurrent; }
    // Clamped to the pages there are.
    void SetCurrentPage(int page);
    bool CanGoBack() const { return FCurrent > 1; }
    bool CanGoForward() const { return FCurrent < PageCount(); }
    const QSizeF& PageSize() const { return FPageSize; }

    // Draws one page (1-based) scaled into target.
    void DrawPage(QPainter& painter, int page, const QRectF& target) const;
    // Replays pages from..to, one device page each, scaled to fit the
    // device's page with their shape kept (a portrait page on a landscape
    // sheet is not stretched), the whole range `copies` times over for a
    // device that makes no copies itself. False when painting on the device
    // could not begin (no printer) or the range holds no page.
    bool Print(QPagedPaintDevice& device, int from, int to, int copies = 1) const;
    // Where a page stands on a sheet of that size: as large as fits, centred
    // across, at the top.
    QRectF FitOnSheet(const QSizeF& sheet) const;

private:
    QSizeF FPageSize;
    QList<QPicture> FPages;
    int FCurrent = 0;
    bool FBuilding = false;
};

} // namespace rudivi::controls
