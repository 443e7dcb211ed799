#pragma once
// A report template: the header, the page, and the bands with their objects,
// parsed from the project's own plain-text format (docs/report-templates.md).
// Sizes are millimetres. Parsing checks the syntax and the bounds; the names
// in expressions are checked against the data when a report is laid out.
#include "controls/reportlayer/report_expr.h"

#include <QDateTime>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace rudivi::report {

// Bounds that keep a template from outside within reason.
inline constexpr qsizetype kMaxTemplateBytes = 1024 * 1024;
inline constexpr int kMaxBands = 64;
inline constexpr int kMaxObjectsPerBand = 1000;
inline constexpr double kMaxPageSide = 1000; // mm
inline constexpr double kMinPageSide = 20;
inline constexpr double kMaxCoordinate = 2000;
inline constexpr double kMaxFontSize = 200;
inline constexpr int kMaxPages = 5000;
inline constexpr qsizetype kMaxQrBytes = 2000;

// A text with [expression] parts; "[[" stands for "[".
struct TTextPart {
    QString literal;
    TExprPtr expr; // set for an expression part
};
using TTextContent = std::vector<TTextPart>;

// Parses the contents of a text object; throws at an unclosed "[".
TTextContent ParseTextContent(const TSourceText& source);

enum class TBandKind { Title, PageHeader, MasterData, Summary, PageFooter };
enum class TObjectKind { Text, Picture, Line, Rect, QrCode };

struct TReportObject {
    TObjectKind kind = TObjectKind::Text;
    TSourcePos pos;
    QRectF rect; // a line runs from rect.topLeft() to rect.bottomRight()
    TExprPtr visible;

    // text and QR code
    TTextContent text;
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontSize = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    bool wrap = false;
    double frame = 0; // frame line width in mm, 0: none

    // picture
    QString file;  // in the template's folder
    TExprPtr field; // bytes of a picture

    // line and rectangle
    double penWidth = 0.2;
    bool fill = false;
};

struct TReportBand {
    TBandKind kind = TBandKind::MasterData;
    TSourcePos pos;
    double height = 0;
    QString dataSet; // master data
    TExprPtr filter; // master data, optional
    bool stretch = false;
    TExprPtr visible;
    std::vector<TReportObject> objects;
};

struct TPageSetup {
    QSizeF size{210, 297}; // portrait size
    bool landscape = false;
    double left = 10, top = 10, right = 10, bottom = 10;

    QSizeF Oriented() const { return landscape ? size.transposed() : size; }
};

struct TReportTemplate {
    QString name;
    QString description;
    QDateTime created;
    TPageSetup page;
    std::vector<TReportBand> bands;

    bool Empty() const { return bands.empty(); }
    // Whether any expression asks for the page count (the layout then runs twice).
    bool UsesPageCount() const;
};

// The band keyword of a kind ("title", "pageheader", "master", "summary", "pagefooter").
QString BandKeyword(TBandKind kind);

// Parses a whole template; throws EReportError with the line and column.
// A text that does not start with the "report" line is refused as another format.
TReportTemplate ParseTemplate(const QString& text);

// Sets or replaces a header line ("description", "created") in a template's text.
QString WithHeaderLine(const QString& text, const QString& keyword, const QString& quotedValue);
// A string as the template writes it: in double quotes, an inner one doubled.
QString QuoteTemplateString(const QString& value);

} // namespace rudivi::report
