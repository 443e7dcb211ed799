/*
 * Holds a report's template text, data sets, variables and functions, and lays the template out
 * into pages. Prepare parses the text, lets TLayout check every name, then runs TLayout, which is
 * also the expression scope. That scope answers Page, Pages, Line, Count, variables and fields of
 * each data set's current row, and it calls FormatDate or the registered functions. Layout places
 * title bands, then each master-data band once per row that passes its filter, then summary bands,
 * starting a new page with header and footer whenever a band does not fit. When the template uses
 * the page count, layout runs twice so that the second pass knows the total.
 */
#include "controls/reportlayer/report.h"

#include "controls/reportlayer/report_qr.h"
#include "runtime/datetime_format.h"
#include "runtime/platform_errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <optional>

namespace rudivi::report {

// Column names match without regard to case; the first match wins, and -1 means there is no such
// column.
int TReportDataSet::Column(const QString& column) const
{
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i].compare(column, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

namespace {

// A text object prints at most this much of its value.
constexpr qsizetype kMaxTextChars = 20000;

// Expects a format and a value. A null value prints as an empty string, and date, time and
// date-time values are formatted directly. Any other value is parsed as text, first as a date with
// time, then as a date alone; otherwise it is an error at the call's place.
QVariant FormatDate(const QVariantList& args, const TExpr& call)
{
    if (args.size() != 2)
        throw EReportError(QStringLiteral("FormatDate ждет два параметра: формат и дату"), call.pos);
    const QVariant& v = args[1];
    if (IsNullValue(v))
        return QString();
    const QString format = ValueText(args[0]);
    switch (v.typeId()) {
    case QMetaType::QDate:
        return FormatDateTime(format, QDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::QTime:
        // A bare time is placed on the date 1899-12-30, so only its clock part carries meaning.
        return FormatDateTime(format, QDateTime(QDate(1899, 12, 30), v.toTime()));
    case QMetaType::QDateTime:
        return FormatDateTime(format, v.toDateTime());
    default:
        if (const auto dt = TryStrToDateTime(ValueText(v)))
            return FormatDateTime(format, *dt);
        if (const auto d = TryStrToDate(ValueText(v)))
            return FormatDateTime(format, QDateTime(*d, QTime(0, 0)));
        throw EReportError(QStringLiteral("FormatDate: \"%1\" не дата").arg(ValueText(v)), call.pos);
    }
}

// These are the names Value answers itself before it looks at variables; CheckNode accepts them
// only without a data-set prefix.
bool IsBuiltinName(const QString& name)
{
    for (const char* n : {"Page", "Pages", "Line", "Count"})
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Lays a template out over the report's data: pages in order, each with
// its page header and footer, the title first and the summary last.
class TLayout : public TExprScope {
public:
    // FCurrent starts every data set at row 0. When several page header or footer bands exist, the
    // last one in template order is used.
    TLayout(const TReport& report, const TReportTemplate& t, int pagesHint)
        : FReport(report), FT(t), FPagesHint(pagesHint), FCurrent(report.FDataSets.size(), 0)
    {
        FOut.setup = t.page;
        FOut.title = t.name;
        const QSizeF size = t.page.Oriented();
        FPageHeight = size.height();
        for (const auto& band : t.bands) {
            if (band.kind == TBandKind::PageHeader)
                FHeader = &band;
            if (band.kind == TBandKind::PageFooter)
                FFooter = &band;
        }
    }

    // Throws on the first unknown data set, function or field, so Prepare refuses a template
    // before any page is laid out. A master band's bare names are looked up first in its own set,
    // just as during layout.
    void CheckNames() const
    {
        for (const auto& band : FT.bands) {
            if (band.kind == TBandKind::MasterData && DataSetIndex(band.dataSet) < 0)
                throw EReportError(QStringLiteral("нет набора данных \"%1\"").arg(band.dataSet), band.pos);
            const int own = band.kind == TBandKind::MasterData ? DataSetIndex(band.dataSet) : -1;
            auto check = [&](const TExprPtr& e) {
                if (e)
                    ForEachNode(*e, [&](const TExpr& n) { CheckNode(n, own); });
            };
            check(band.visible);
            check(band.filter);
            for (const auto& o : band.objects) {
                check(o.visible);
                check(o.field);
                for (const auto& part : o.text)
                    check(part.expr);
            }
        }
    }

    // Bands are placed in three passes by kind, each in template order; page headers and footers
    // are placed only by StartPage and FinishPage. The last page is finished even when no band
    // placed anything.
    TReportPages Run()
    {
        StartPage();
        for (const auto& band : FT.bands)
            if (band.kind == TBandKind::Title)
                PlaceBody(band);
        for (const auto& band : FT.bands)
            if (band.kind == TBandKind::MasterData)
                PlaceMaster(band);
        for (const auto& band : FT.bands)
            if (band.kind == TBandKind::Summary)
                PlaceBody(band);
        FinishPage();
        return std::move(FOut);
    }

    // Built-ins and variables apply only to names without a data set, and they shadow fields of
    // the same name. A column past the end of its row, or a set with no rows, gives an empty
    // QVariant rather than an error.
    QVariant Value(const TExpr& n) const override
    {
        if (n.dataSet.isEmpty()) {
            if (n.name.compare(u"Page", Qt::CaseInsensitive) == 0)
                return FPageNo;
            if (n.name.compare(u"Pages", Qt::CaseInsensitive) == 0)
                return FPagesHint;
            if (n.name.compare(u"Line", Qt::CaseInsensitive) == 0)
                return FLine;
            if (n.name.compare(u"Count", Qt::CaseInsensitive) == 0)
                return FCount;
            // Variables are found under the lowered name, the form in which SetVariable stores
            // them.
            const auto v = FReport.FVariables.constFind(n.name.toLower());
            if (v != FReport.FVariables.constEnd())
                return *v;
        }
        const auto [set, column] = Resolve(n, FOwnSet);
        if (set < 0)
            throw EReportError(QStringLiteral("неизвестное поле \"%1\"").arg(n.name), n.pos);
        const TReportDataSet& ds = FReport.FDataSets[size_t(set)];
        const size_t row = FCurrent[size_t(set)];
        if (row >= ds.rows.size() || column >= ds.rows[row].size())
            return {};
        return ds.rows[row][column];
    }

    QVariant Call(const TExpr& call, const QVariantList& args) const override
    {
        // FormatDate is matched before the registered functions are searched.
        if (call.name.compare(u"FormatDate", Qt::CaseInsensitive) == 0)
            return FormatDate(args, call);
        const auto f = FReport.FFunctions.constFind(call.name.toLower());
        if (f == FReport.FFunctions.constEnd())
            throw EReportError(QStringLiteral("неизвестная функция \"%1\"").arg(call.name), call.pos);
        // Report errors from the function keep their own place. Any other standard exception
        // becomes a report error at the call, prefixed with the function's name.
        try {
            return (*f)(args);
        } catch (const EReportError&) {
            throw;
        } catch (const std::exception& e) {
            throw EReportError(QStringLiteral("%1: %2").arg(call.name, QString::fromUtf8(e.what())), call.pos);
        }
    }

private:
    int DataSetIndex(const QString& name) const
    {
        for (size_t i = 0; i < FReport.FDataSets.size(); ++i)
            if (FReport.FDataSets[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }

    // The data set and column a name stands for: "Set.field", or a bare
    // field of the band's own data set, else of the first set that has it.
    std::pair<int, qsizetype> Resolve(const TExpr& n, int own) const
    {
        const auto& sets = FReport.FDataSets;
        if (!n.dataSet.isEmpty()) {
            const int set = DataSetIndex(n.dataSet);
            if (set < 0)
                return {-1, -1};
            const int column = sets[size_t(set)].Column(n.name);
            // A known set that lacks the column still gives -1 as the set, which is the value
            // callers test.
            return {column < 0 ? -1 : set, column};
        }
        if (own >= 0)
            if (const int column = sets[size_t(own)].Column(n.name); column >= 0)
                return {own, column};
        for (size_t i = 0; i < sets.size(); ++i)
            if (const int column = sets[i].Column(n.name); column >= 0)
                return {int(i), column};
        return {-1, -1};
    }

    void CheckNode(const TExpr& n, int own) const
    {
        if (n.kind == TExprKind::Call) {
            if (n.name.compare(u"FormatDate", Qt::CaseInsensitive) != 0 &&
                !FReport.FFunctions.contains(n.name.toLower()))
                throw EReportError(QStringLiteral("неизвестная функция \"%1\"").arg(n.name), n.pos);
            return;
        }
        if (n.kind != TExprKind::Name)
            return;
        // Only names without a data-set prefix may be built-ins or variables; anything else must
        // resolve to a field. The message names the data set only when a prefix is given and no
        // such set exists.
        if (n.dataSet.isEmpty() && (IsBuiltinName(n.name) || FReport.FVariables.contains(n.name.toLower())))
            return;
        if (Resolve(n, own).first < 0)
            throw EReportError(n.dataSet.isEmpty() || DataSetIndex(n.dataSet) >= 0
                                   ? QStringLiteral("неизвестное поле \"%1\"").arg(n.name)
                                   : QStringLiteral("нет набора данных \"%1\"").arg(n.dataSet),
                               n.pos);
    }

    // An absent condition means visible.
    bool Visible(const TExprPtr& condition) const { return !condition || ValueTruth(Evaluate(*condition, *this)); }

    QString TextOf(const TTextContent& content) const
    {
        QString out;
        for (const auto& part : content) {
            out += part.expr ? ValueText(Evaluate(*part.expr, *this)) : part.literal;
            // Text is cut at kMaxTextChars once the parts pass that length, and later parts are
            // not evaluated.
            if (out.size() > kMaxTextChars) {
                out.truncate(kMaxTextChars);
                break;
            }
        }
        return out;
    }

    QImage PictureOf(const TReportObject& o)
    {
        if (o.field) {
            const QVariant v = Evaluate(*o.field, *this);
            // A field picture must hold bytes; any other value, or bytes that are not an image,
            // give a null image.
            return v.typeId() == QMetaType::QByteArray ? QImage::fromData(v.toByteArray()) : QImage();
        }
        // File pictures are loaded once per layout, relative to the template's folder, and reused
        // for every row and page. A file that fails to load is cached as a null image as well.
        auto cached = FPictures.find(o.file);
        if (cached == FPictures.end())
            cached = FPictures.emplace(o.file, QImage(QDir(FReport.FFolder).filePath(o.file))).first;
        return cached->second;
    }

    struct TPlaced {
        std::vector<TDrawItem> items; // relative to the band's top
        double height = 0;
    };

    // Evaluates a band for the current row: its objects and its height.
    TPlaced Build(const TReportBand& band)
    {
        TPlaced out;
        out.height = band.height;
        if (!Visible(band.visible)) {
            // A height of -1 marks a hidden band; callers skip it.
            out.height = -1;
            return out;
        }
        for (const auto& o : band.objects) {
            if (!Visible(o.visible))
                continue;
            TDrawItem item;
            item.rect = o.rect;
            switch (o.kind) {
            case TObjectKind::Text: {
                item.kind = TDrawItem::TKind::Text;
                const TTextMeasure measure(o.fontFamily, o.fontSize, o.bold, o.italic, o.underline);
                item.lines = measure.Lines(TextOf(o.text), o.rect.width() - 2 * kTextPadding, o.wrap);
                item.lineHeight = measure.LineHeight();
                item.fontFamily = o.fontFamily;
                item.fontSize = o.fontSize;
                item.bold = o.bold;
                item.italic = o.italic;
                item.underline = o.underline;
                item.align = o.align;
                item.frame = o.frame;
                // Only a stretching band grows. The text rect becomes tall enough for its lines,
                // so 3 lines of height 5 with padding p need 15 + 2p, and the band reaches down to
                // the lowest such rect.
                if (band.stretch) {
                    const double needed = item.lineHeight * double(item.lines.size()) + 2 * kTextPadding;
                    item.rect.setHeight(std::max(o.rect.height(), needed));
                    out.height = std::max(out.height, item.rect.bottom());
                }
                break;
            }
            case TObjectKind::QrCode: {
                const QString text = TextOf(o.text);
                // An empty QR text draws nothing.
                if (text.isEmpty())
                    continue;
                item.kind = TDrawItem::TKind::QrCode;
                try {
                    TQrModules qr = EncodeQr(text);
                    item.moduleCount = qr.count;
                    item.modules = std::move(qr.dark);
                } catch (const EReportError& e) {
                    // Encoder errors are thrown again at the object's place in the template.
                    throw EReportError(e.Message(), o.pos);
                }
                break;
            }
            case TObjectKind::Picture:
                item.kind = TDrawItem::TKind::Image;
                item.image = PictureOf(o);
                item.frame = o.frame;
                break;
            case TObjectKind::Line:
                item.kind = TDrawItem::TKind::Line;
                item.penWidth = o.penWidth;
                break;
            case TObjectKind::Rect:
                item.kind = TDrawItem::TKind::Rect;
                item.penWidth = o.penWidth;
                item.fill = o.fill;
                break;
            }
            out.items.push_back(std::move(item));
        }
        return out;
    }

    // Puts a built band at `top`, clipped to `height` and the page.
    void Put(TPlaced placed, double top, double height)
    {
        // Items move right by the left margin and down to top. The clip spans the whole page
        // width, so items are cut only at the band's top and bottom.
        const QSizeF page = FT.page.Oriented();
        const QRectF clip(0, top, page.width(), height);
        for (TDrawItem& item : placed.items) {
            item.rect.translate(FT.page.left, top);
            item.clip = clip;
            FPage.items.push_back(std::move(item));
        }
    }

    double FooterHeight() const { return FFooter ? FFooter->height : 0; }
    // The body ends above the bottom margin and the footer's declared height, whatever height the
    // footer later builds to.
    double BodyBottom() const { return FPageHeight - FT.page.bottom - FooterHeight(); }

    void StartPage()
    {
        // Fails once kMaxPages pages are finished, which keeps layout from growing without bound.
        if (FOut.Count() >= kMaxPages)
            throw EReportError(QStringLiteral("отчет больше %1 страниц").arg(kMaxPages));
        ++FPageNo;
        FPage = {};
        FY = FT.page.top;
        FBodyOnPage = false;
        if (FHeader) {
            TPlaced header = Build(*FHeader);
            if (header.height >= 0) {
                // The header takes at most the room left above the body's bottom; a negative room
                // is clamped to zero.
                const double h = std::min(header.height, BodyBottom() - FY);
                Put(std::move(header), FY, std::max(h, 0.0));
                FY += std::max(h, 0.0);
            }
        }
    }

    void FinishPage()
    {
        if (FFooter) {
            TPlaced footer = Build(*FFooter);
            if (footer.height >= 0)
                Put(std::move(footer), BodyBottom(), std::min(footer.height, FPageHeight - BodyBottom()));
        }
        FOut.pages.push_back(std::move(FPage));
        FPage = {};
    }

    // A band of the body: on this page when it fits, else on the next; a
    // band taller than a whole page is clipped on a page of its own.
    void PlaceBody(const TReportBand& band)
    {
        TPlaced placed = Build(band);
        if (placed.height < 0)
            return;
        // A band that does not fit moves to a new page only when this page already holds a body
        // band; otherwise it is placed here and clipped, so an overtall band never leaves an empty
        // page. The 1e-6 tolerance keeps rounding from pushing an exactly fitting band to the next
        // page.
        if (FY + placed.height > BodyBottom() + 1e-6 && FBodyOnPage) {
            FinishPage();
            StartPage();
            placed = Build(band); // the page number may have changed
        }
        const double h = std::max(0.0, std::min(placed.height, BodyBottom() - FY));
        Put(std::move(placed), FY, h);
        FY += h;
        FBodyOnPage = true;
    }

    void PlaceMaster(const TReportBand& band)
    {
        // Prepare runs CheckNames before any layout, so the set exists and set is not negative.
        const int set = DataSetIndex(band.dataSet);
        const TReportDataSet& ds = FReport.FDataSets[size_t(set)];
        FOwnSet = set;
        std::vector<size_t> rows;
        for (size_t r = 0; r < ds.rows.size(); ++r) {
            FCurrent[size_t(set)] = r;
            if (!band.filter || ValueTruth(Evaluate(*band.filter, *this)))
                rows.push_back(r);
        }
        FCount = int(rows.size());
        FLine = 0;
        for (const size_t r : rows) {
            FCurrent[size_t(set)] = r;
            ++FLine;
            PlaceBody(band);
        }
        // Afterwards the set's current row returns to 0, and bare names no longer prefer this set.
        FCurrent[size_t(set)] = 0;
        FOwnSet = -1;
    }

    const TReport& FReport;
    const TReportTemplate& FT;
    int FPagesHint;
    std::vector<size_t> FCurrent; // current row of each data set
    const TReportBand* FHeader = nullptr;
    const TReportBand* FFooter = nullptr;
    double FPageHeight = 0;
    TReportPages FOut;
    TReportPage FPage;
    double FY = 0;
    bool FBodyOnPage = false;
    int FPageNo = 0;
    int FLine = 0;
    int FCount = 0;
    int FOwnSet = -1;
    std::map<QString, QImage> FPictures;
};

TReport::TReport() = default;

// Succeeds when the file is absent and leaves the current text untouched; missing tells the caller
// which case happened.
bool TReport::LoadFromFileOrKeep(const QString& fileName, bool* missing, QString* error)
{
    const bool gone = !QFileInfo::exists(fileName);
    if (missing)
        *missing = gone;
    return gone || LoadFromFile(fileName, error);
}

bool TReport::LoadFromFile(const QString& fileName, QString* error)
{
    const QFileInfo info(fileName);
    // The extension is checked without regard to case, before anything else is changed.
    if (!fileName.endsWith(QLatin1String(kTemplateExtension), Qt::CaseInsensitive)) {
        if (error)
            *error = QStringLiteral("Файл \"%1\" не шаблон отчета: шаблоны имеют расширение %2")
                         .arg(info.fileName(), QLatin1String(kTemplateExtension));
        return false;
    }
    FFileName = fileName;
    FFolder = info.absolutePath();
    // A missing file with the right extension gives an empty template, but it still sets the file
    // name and folder.
    if (!info.exists()) {
        FText.clear();
        return true;
    }
    QFile file(fileName);
    // Files over kMaxTemplateBytes are refused by their size on disk; the read below is bounded as
    // well.
    if (info.size() > kMaxTemplateBytes || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = info.size() > kMaxTemplateBytes
                         ? QStringLiteral("Шаблон \"%1\" слишком велик").arg(info.fileName())
                         : QStringLiteral("Шаблон \"%1\" не открыт: %2").arg(info.fileName(), FileErrorText(file));
        return false;
    }
    const QByteArray bytes = file.read(kMaxTemplateBytes + 1);
    const QString text = QString::fromUtf8(bytes);
    // The text is parsed only to tell another format from a faulty template; the parse result is
    // discarded.
    try {
        ParseTemplate(text);
    } catch (const EReportError& e) {
        // Another format is refused; our own template with a fault is kept,
        // so that the designer can mend it.
        if (e.Pos().line == 0 || e.Message().startsWith(QStringLiteral("это не шаблон"))) {
            if (error)
                *error = QStringLiteral("Файл \"%1\" не шаблон отчета: %2").arg(info.fileName(), e.Text());
            return false;
        }
    }
    FText = text;
    return true;
}

void TReport::SetDescription(const QString& description)
{
    FText = WithHeaderLine(FText, QStringLiteral("description"), QuoteTemplateString(description));
}

void TReport::SetCreated(const QDateTime& created)
{
    FText = WithHeaderLine(FText, QStringLiteral("created"), created.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Data sets are keyed by name without regard to case; a set with a known name replaces the old one
// in place and keeps its index.
void TReport::SetDataSet(TReportDataSet dataSet)
{
    for (auto& ds : FDataSets)
        if (ds.name.compare(dataSet.name, Qt::CaseInsensitive) == 0) {
            ds = std::move(dataSet);
            return;
        }
    FDataSets.push_back(std::move(dataSet));
}

void TReport::SetVariable(const QString& name, const QVariant& value)
{
    // The lowered name is the key for lookups, and the name as given is kept separately.
    FVariables.insert(name.toLower(), value);
    FVariableNames.insert(name.toLower(), name);
}

// Functions are looked up by lowered name. The description list keeps one entry per name, a
// repeated registration replaces that entry in place, and an empty declaration becomes the bare
// name.
void TReport::RegisterFunction(const QString& name, TReportFunction function, TFunctionInfo info)
{
    FFunctions.insert(name.toLower(), std::move(function));
    info.name = name;
    if (info.declaration.isEmpty())
        info.declaration = name;
    for (TFunctionInfo& known : FFunctionInfos)
        if (known.name.compare(name, Qt::CaseInsensitive) == 0) {
            known = std::move(info);
            return;
        }
    FFunctionInfos.push_back(std::move(info));
}

TReportPages TReport::Prepare() const
{
    // Parsing and the name check both throw EReportError, so a faulty template yields no pages.
    const TReportTemplate t = ParseTemplate(FText);
    TLayout(*this, t, 0).CheckNames();
    // An empty template still yields one blank page carrying the sheet's setup and title.
    if (t.Empty()) {
        TReportPages empty;
        empty.setup = t.page;
        empty.title = t.name;
        empty.pages.emplace_back();
        return empty;
    }
    // When the page count is used, a first pass with Pages as 0 counts the pages and a second pass
    // lays out with that total; for example, a first pass of 3 pages lets the pages print 1 of 3
    // through 3 of 3.
    if (!t.UsesPageCount())
        return TLayout(*this, t, 0).Run();
    const int pages = TLayout(*this, t, 0).Run().Count();
    return TLayout(*this, t, pages).Run();
}

} // namespace rudivi::report
