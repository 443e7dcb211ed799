#pragma once
// Laid-out pages: what each page draws, in millimetres from the page's top
// left corner, and the one page painter that draws a page on any QPainter
// (QPdfWriter, QPrinter, a QPicture for the print preview, a widget).
// Text is already broken into lines, so every device prints the same lines.
#include "controls/reportlayer/report_template.h"

#include <QImage>
#include <QPicture>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace rudivi::report {

struct TDrawItem {
    enum class TKind { Text, Line, Rect, Image, QrCode };
    TKind kind = TKind::Text;
    QRectF rect; // for a line: from topLeft to bottomRight
    QRectF clip; // nothing is drawn outside it
    // text
    QStringList lines;
    QString fontFamily;
    double fontSize = 10; // points
    bool bold = false, italic = false, underline = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    double lineHeight = 0; // mm
    double frame = 0;      // mm, 0: none
    // line, rectangle
    double penWidth = 0.2;
    bool fill = false;
    // picture
    QImage image;
    // QR code: modules row by row, 1 dark
    std::vector<uint8_t> modules;
    int moduleCount = 0;
};

struct TReportPage {
    std::vector<TDrawItem> items;
};

class TReportPages {
public:
    TPageSetup setup;
    QString title; // the report's name, the print job's title
    std::vector<TReportPage> pages;

    int Count() const { return int(pages.size()); }
    QSizeF PageSize() const { return setup.Oriented(); } // mm

    // Draws page `index` (from 0) filling `target`, a rectangle of the
    // painter's coordinates with the page's proportions.
    void Paint(QPainter& painter, int index, const QRectF& target) const;
    // The page as a picture at `dpi` dots per inch (the preview's pages).
    QPicture Picture(int index, double dpi = 96) const;
    // Every text line of a page, in drawing order.
    QStringList Texts(int index) const;
};

// The inner space a text keeps from its rectangle, mm.
inline constexpr double kTextPadding = 0.5;

// Text measured once for every device: widths and line spacing in mm of a
// font at its point size.
class TTextMeasure {
public:
    TTextMeasure(const QString& family, double pointSize, bool bold, bool italic, bool underline);
    double Width(const QString& text) const;
    double LineHeight() const;
    // The text broken into lines no wider than `width` (words first, then
    // characters); line breaks in the text are kept. Without `wrap` only
    // the text's own line breaks make lines.
    QStringList Lines(const QString& text, double width, bool wrap) const;

private:
    struct TImpl;
    std::shared_ptr<TImpl> FImpl;
};

} // namespace rudivi::report
