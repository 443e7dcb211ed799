/*
 * Parses line-based report template text into a TReportTemplate. The text has a report header
 * line, then optional description, created and page lines, then band blocks closed by end, with
 * one object per line. SplitLine cuts each line into bare words, quoted strings and bracketed
 * expressions. A TLineReader then consumes those words left to right, and its typed takers throw
 * EReportError at the position that failed. The file also splits text content into literals and
 * expressions, and detects expressions that use Pages. It quotes values and rewrites header lines
 * when a template is edited as text.
 */
#include "controls/reportlayer/report_template.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace rudivi::report {

namespace {

// The "]" that closes the "[" at `open`, passing over nested brackets and
// 'strings'; s.size() when there is none, and -(1 + the quote's index) when
// a string inside is not closed.
qsizetype ClosingBracket(const QString& s, qsizetype open)
{
    // Depth starts at zero, so the bracket at `open` itself raises it to 1.
    int depth = 0;
    qsizetype quote = -1;
    for (qsizetype j = open; j < s.size(); ++j) {
        const QChar c = s[j];
        // Inside a 'string' only the closing quote counts, and brackets are plain text. For
        // [a[']']] the quoted ] is passed over, and the result is index 7.
        if (quote >= 0) {
            if (c == u'\'')
                quote = -1;
        } else if (c == u'\'') {
            quote = j;
        } else if (c == u'[') {
            ++depth;
        } else if (c == u']' && --depth == 0) {
            return j;
        }
    }
    // A negative result carries the unclosed quote's index. A quote at index 4 gives -5, and
    // callers recover 4 as -j - 1.
    return quote >= 0 ? -(quote + 1) : s.size();
}

enum class TWordKind { Word, Quoted, Bracket };

// One token of a line, with the 1-based line and column where it starts.
struct TWord {
    TWordKind kind = TWordKind::Word;
    QString text;        // the word, or a quoted string's value
    TSourceText source;  // a quoted string's value or a bracket's inside, with places
    TSourcePos pos;
};

// Splits one template line into words, "quoted strings" ("" inside stands
// for ") and [bracketed expressions] (nested brackets and 'strings' inside).
std::vector<TWord> SplitLine(const QString& line, int lineNo)
{
    std::vector<TWord> out;
    qsizetype i = 0;
    while (true) {
        while (i < line.size() && line[i].isSpace())
            ++i;
        if (i >= line.size())
            return out;
        TWord w;
        // Columns are 1-based: the character at index 0 is column 1.
        w.pos = {lineNo, int(i) + 1};
        if (line[i] == u'"') {
            w.kind = TWordKind::Quoted;
            w.source.line = lineNo;
            qsizetype j = i + 1;
            while (true) {
                if (j >= line.size())
                    throw EReportError(QStringLiteral("не закрыта кавычка"), w.pos);
                // A doubled quote is one literal quote. In "a""b" the value is a"b, and the column
                // recorded is the first of the pair.
                if (line[j] == u'"') {
                    if (j + 1 < line.size() && line[j + 1] == u'"') {
                        w.source.text += u'"';
                        w.source.columns.push_back(int(j) + 1);
                        j += 2;
                        continue;
                    }
                    break;
                }
                w.source.text += line[j];
                w.source.columns.push_back(int(j) + 1);
                ++j;
            }
            // Columns now hold one entry per value character, plus the closing quote's column.
            w.source.columns.push_back(int(j) + 1);
            w.text = w.source.text;
            i = j + 1;
        } else if (line[i] == u'[') {
            w.kind = TWordKind::Bracket;
            const qsizetype j = ClosingBracket(line, i);
            // A negative result points at the unclosed 'string' inside the bracket, which is
            // reported before the missing ].
            if (j < 0)
                throw EReportError(QStringLiteral("не закрыта кавычка"), {lineNo, int(-j - 1) + 1});
            if (j >= line.size())
                throw EReportError(QStringLiteral("не закрыта скобка ["), w.pos);
            // The inside leaves out both brackets. It starts at index i + 1, which is column i +
            // 2.
            w.source = TSourceText::At(line.mid(i + 1, j - i - 1), lineNo, int(i) + 2);
            w.text = w.source.text;
            i = j + 1;
        } else {
            qsizetype j = i;
            // A bare word also ends where a quote or bracket starts, so text"x" splits into text
            // and "x".
            while (j < line.size() && !line[j].isSpace() && line[j] != u'"' && line[j] != u'[')
                ++j;
            w.text = line.mid(i, j - i);
            i = j;
        }
        out.push_back(std::move(w));
    }
}

// Hands out one line's words in order. Each taker checks for the kind it expects and throws at
// that word's position. When the line has run out, it throws at the last word's column.
class TLineReader {
public:
    TLineReader(std::vector<TWord> words, int lineNo) : FWords(std::move(words)), FLine(lineNo) {}

    bool AtEnd() const { return FAt >= FWords.size(); }
    const TWord& Peek() const { return FWords[FAt]; }
    TSourcePos EndPos() const
    {
        // An empty line ends at column 1; otherwise the end is the last word's start column.
        return FWords.empty() ? TSourcePos{FLine, 1} : TSourcePos{FLine, FWords.back().pos.column};
    }

    const TWord& Take(const char* what)
    {
        if (AtEnd())
            throw EReportError(QStringLiteral("ожидается %1").arg(QString::fromUtf8(what)), EndPos());
        return FWords[FAt++];
    }

    QString Word(const char* what)
    {
        const TWord& w = Take(what);
        if (w.kind != TWordKind::Word)
            throw EReportError(QStringLiteral("ожидается %1").arg(QString::fromUtf8(what)), w.pos);
        return w.text;
    }

    double Number(double low, double high)
    {
        const TWord& w = Take("число");
        // Accepts an optional minus, up to seven integer digits and up to six decimals, and no
        // plus or exponent. So -12.5 passes while 1e3 and +1 fail; the range check comes after.
        static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,7}(\\.[0-9]{1,6})?$"));
        if (w.kind != TWordKind::Word || !number.match(w.text).hasMatch())
            throw EReportError(QStringLiteral("неверное число \"%1\"").arg(w.text), w.pos);
        const double v = w.text.toDouble();
        if (v < low || v > high)
            throw EReportError(QStringLiteral("число %1 вне пределов %2..%3").arg(w.text).arg(low).arg(high), w.pos);
        return v;
    }

    const TWord& Quoted(const char* what)
    {
        const TWord& w = Take(what);
        if (w.kind != TWordKind::Quoted)
            throw EReportError(QStringLiteral("ожидается %1 в кавычках").arg(QString::fromUtf8(what)), w.pos);
        return w;
    }

    TExprPtr Expression()
    {
        const TWord& w = Take("выражение в скобках [ ]");
        if (w.kind != TWordKind::Bracket)
            throw EReportError(QStringLiteral("ожидается выражение в скобках [ ]"), w.pos);
        // The bracket's source keeps its template places, so expression errors point into the
        // line.
        return ParseExpression(w.source);
    }

    bool NextIsNumber() const
    {
        // Only looks ahead, so an option can take an optional number. After frame, 0.5 is read as
        // the width, but bold is left for the next option.
        static const QRegularExpression number(QStringLiteral("^-?[0-9]"));
        return !AtEnd() && Peek().kind == TWordKind::Word && number.match(Peek().text).hasMatch();
    }

private:
    std::vector<TWord> FWords;
    int FLine;
    size_t FAt = 0;
};

bool Is(const QString& word, const char* keyword)
{
    // Keywords match in any case: TEXT, Text and text are the same.
    return word.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

std::optional<TBandKind> BandKindOf(const QString& word)
{
    // The word is compared with each kind's own keyword, so BandKeyword is the single list of band
    // names.
    for (TBandKind k : {TBandKind::Title, TBandKind::PageHeader, TBandKind::MasterData, TBandKind::Summary,
                        TBandKind::PageFooter})
        if (word.compare(BandKeyword(k), Qt::CaseInsensitive) == 0)
            return k;
    return std::nullopt;
}

std::optional<TObjectKind> ObjectKindOf(const QString& word)
{
    if (Is(word, "text"))
        return TObjectKind::Text;
    if (Is(word, "picture"))
        return TObjectKind::Picture;
    if (Is(word, "line"))
        return TObjectKind::Line;
    if (Is(word, "rect"))
        return TObjectKind::Rect;
    if (Is(word, "qr"))
        return TObjectKind::QrCode;
    return std::nullopt;
}

[[noreturn]] void UnknownOption(const TWord& w)
{
    throw EReportError(QStringLiteral("неизвестный параметр \"%1\"").arg(w.text), w.pos);
}

QSizeF PaperSize(const TWord& w)
{
    // Named sizes are portrait width by height in mm.
    if (Is(w.text, "A3"))
        return {297, 420};
    if (Is(w.text, "A4"))
        return {210, 297};
    if (Is(w.text, "A5"))
        return {148, 210};
    if (Is(w.text, "Letter"))
        return {215.9, 279.4};
    // Anything else must be width x height with a lowercase x, up to four integer digits and three
    // decimals a side, for example 100x150.5.
    static const QRegularExpression custom(QStringLiteral("^([0-9]{1,4}(?:\\.[0-9]{1,3})?)x([0-9]{1,4}(?:\\.[0-9]{1,3})?)$"));
    const auto m = custom.match(w.text);
    if (!m.hasMatch())
        throw EReportError(QStringLiteral("неверный размер страницы \"%1\"").arg(w.text), w.pos);
    const QSizeF size(m.captured(1).toDouble(), m.captured(2).toDouble());
    // Each side must lie within the limits, so 2x300 is rejected even though it parses.
    if (size.width() < kMinPageSide || size.height() < kMinPageSide || size.width() > kMaxPageSide ||
        size.height() > kMaxPageSide)
        throw EReportError(QStringLiteral("размер страницы вне пределов %1..%2 мм").arg(kMinPageSide).arg(kMaxPageSide),
                           w.pos);
    return size;
}

void ReadPage(TLineReader& r, TPageSetup& page)
{
    // The size word comes first. Orientation and margins follow in any order, and a later one
    // overrides an earlier one.
    page.size = PaperSize(r.Take("размер страницы"));
    while (!r.AtEnd()) {
        const TWord& w = r.Take("параметр");
        if (Is(w.text, "portrait")) {
            page.landscape = false;
        } else if (Is(w.text, "landscape")) {
            page.landscape = true;
        } else if (Is(w.text, "margins")) {
            // margins takes four numbers in the order left, top, right, bottom, each 0..100 mm.
            page.left = r.Number(0, 100);
            page.top = r.Number(0, 100);
            page.right = r.Number(0, 100);
            page.bottom = r.Number(0, 100);
        } else {
            UnknownOption(w);
        }
    }
    const QSizeF s = page.Oriented();
    // Margins are checked against the oriented page and must leave more than 5 mm. A4 portrait is
    // 210 mm wide, so left + right of 205 or more fails.
    if (page.left + page.right >= s.width() - 5 || page.top + page.bottom >= s.height() - 5)
        throw EReportError(QStringLiteral("поля не оставляют места на странице"), r.EndPos());
}

QDateTime ReadCreated(TLineReader& r)
{
    const TWord& date = r.Take("дата");
    QString text = date.text;
    // An optional second word holds the time. Formats are tried with seconds first, then without
    // seconds, then as a date alone.
    if (!r.AtEnd())
        text += u' ' + r.Word("время");
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(format));
        if (dt.isValid())
            return dt;
    }
    throw EReportError(QStringLiteral("неверная дата \"%1\" (нужно гггг-мм-дд чч:мм:сс)").arg(text), date.pos);
}

void CheckPictureFile(const TWord& w)
{
    const QString& name = w.text;
    // The name must be a single file name. It may not be empty, contain a slash, backslash or NUL
    // character, or be . or ..
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == u"." || name == u".." ||
        name.contains(QChar(0)))
        throw EReportError(QStringLiteral("рисунок должен быть файлом в папке шаблона"), w.pos);
}

void ReadTextOptions(TLineReader& r, TReportObject& o)
{
    while (!r.AtEnd()) {
        const TWord& w = r.Take("параметр");
        if (Is(w.text, "font")) {
            o.fontFamily = r.Quoted("имя шрифта").text;
            o.fontSize = r.Number(1, kMaxFontSize);
        } else if (Is(w.text, "size")) {
            o.fontSize = r.Number(1, kMaxFontSize);
        } else if (Is(w.text, "bold")) {
            o.bold = true;
        } else if (Is(w.text, "italic")) {
            o.italic = true;
        } else if (Is(w.text, "underline")) {
            o.underline = true;
        } else if (Is(w.text, "wrap")) {
            o.wrap = true;
        } else if (Is(w.text, "align")) {
            const TWord& a = r.Take("выравнивание");
            // The vertical part of the alignment is kept, so align and valign can come in either
            // order without undoing each other.
            const Qt::Alignment v = o.align & Qt::AlignVertical_Mask;
            if (Is(a.text, "left"))
                o.align = v | Qt::AlignLeft;
            else if (Is(a.text, "center"))
                o.align = v | Qt::AlignHCenter;
            else if (Is(a.text, "right"))
                o.align = v | Qt::AlignRight;
            else
                UnknownOption(a);
        } else if (Is(w.text, "valign")) {
            const TWord& a = r.Take("выравнивание");
            const Qt::Alignment h = o.align & Qt::AlignHorizontal_Mask;
            if (Is(a.text, "top"))
                o.align = h | Qt::AlignTop;
            else if (Is(a.text, "middle"))
                o.align = h | Qt::AlignVCenter;
            else if (Is(a.text, "bottom"))
                o.align = h | Qt::AlignBottom;
            else
                UnknownOption(a);
        } else if (Is(w.text, "frame")) {
            // frame with no number means a 0.2 mm frame.
            o.frame = r.NextIsNumber() ? r.Number(0, 10) : 0.2;
        } else if (Is(w.text, "visible")) {
            o.visible = r.Expression();
        } else {
            UnknownOption(w);
        }
    }
}

void ReadShapeOptions(TLineReader& r, TReportObject& o)
{
    while (!r.AtEnd()) {
        const TWord& w = r.Take("параметр");
        // fill applies only to rect, and frame only to picture. On any other kind those words fall
        // through to the unknown-option error.
        if (Is(w.text, "width"))
            o.penWidth = r.Number(0, 10);
        else if (Is(w.text, "fill") && o.kind == TObjectKind::Rect)
            o.fill = true;
        else if (Is(w.text, "frame") && o.kind == TObjectKind::Picture)
            o.frame = r.NextIsNumber() ? r.Number(0, 10) : 0.2;
        else if (Is(w.text, "visible"))
            o.visible = r.Expression();
        else
            UnknownOption(w);
    }
}

QRectF ReadRect(TLineReader& r)
{
    // x and y may be negative; width and height may not.
    const double x = r.Number(-kMaxCoordinate, kMaxCoordinate);
    const double y = r.Number(-kMaxCoordinate, kMaxCoordinate);
    const double w = r.Number(0, kMaxCoordinate);
    const double h = r.Number(0, kMaxCoordinate);
    return {x, y, w, h};
}

TReportObject ReadObject(TLineReader& r, TObjectKind kind, TSourcePos pos)
{
    TReportObject o;
    o.kind = kind;
    o.pos = pos;
    switch (kind) {
    case TObjectKind::Text: {
        o.rect = ReadRect(r);
        o.text = ParseTextContent(r.Quoted("текст").source);
        ReadTextOptions(r, o);
        break;
    }
    case TObjectKind::QrCode: {
        const double x = r.Number(-kMaxCoordinate, kMaxCoordinate);
        const double y = r.Number(-kMaxCoordinate, kMaxCoordinate);
        // A QR code is square, with a side of at least 5 mm.
        const double side = r.Number(5, kMaxPageSide);
        o.rect = QRectF(x, y, side, side);
        o.text = ParseTextContent(r.Quoted("текст кода").source);
        ReadShapeOptions(r, o);
        break;
    }
    case TObjectKind::Picture: {
        o.rect = ReadRect(r);
        // A picture comes either from a fixed file next to the template or from an expression
        // evaluated per record.
        const TWord& source = r.Take("file или field");
        if (Is(source.text, "file")) {
            const TWord& f = r.Quoted("имя файла");
            CheckPictureFile(f);
            o.file = f.text;
        } else if (Is(source.text, "field")) {
            o.field = r.Expression();
        } else {
            throw EReportError(QStringLiteral("ожидается file или field"), source.pos);
        }
        ReadShapeOptions(r, o);
        break;
    }
    case TObjectKind::Line: {
        const double x1 = r.Number(-kMaxCoordinate, kMaxCoordinate);
        const double y1 = r.Number(-kMaxCoordinate, kMaxCoordinate);
        const double x2 = r.Number(-kMaxCoordinate, kMaxCoordinate);
        const double y2 = r.Number(-kMaxCoordinate, kMaxCoordinate);
        // The end points become the rectangle's corners as given. A line from (10,20) to (5,30)
        // gives a width of -5, keeping the direction the line is drawn in.
        o.rect = QRectF(QPointF(x1, y1), QPointF(x2, y2));
        ReadShapeOptions(r, o);
        break;
    }
    case TObjectKind::Rect:
        o.rect = ReadRect(r);
        ReadShapeOptions(r, o);
        break;
    }
    return o;
}

void ReadBandHeader(TLineReader& r, TReportBand& band)
{
    if (band.kind == TBandKind::MasterData) {
        const TWord& name = r.Take("имя набора данных");
        // The data set must be a bare word other than height. A master band written with height
        // first is then reported as missing its name, not taken as a data set called height.
        if (name.kind != TWordKind::Word || Is(name.text, "height"))
            throw EReportError(QStringLiteral("ожидается имя набора данных"), name.pos);
        band.dataSet = name.text;
    }
    bool haveHeight = false;
    while (!r.AtEnd()) {
        const TWord& w = r.Take("параметр");
        if (Is(w.text, "height")) {
            band.height = r.Number(0, kMaxPageSide);
            haveHeight = true;
        } else if (Is(w.text, "stretch")) {
            band.stretch = true;
        } else if (Is(w.text, "filter") && band.kind == TBandKind::MasterData) {
            band.filter = r.Expression();
        } else if (Is(w.text, "visible")) {
            band.visible = r.Expression();
        } else {
            UnknownOption(w);
        }
    }
    // Height is the one required option, with no default.
    if (!haveHeight)
        throw EReportError(QStringLiteral("у полосы нет высоты (height)"), band.pos);
}

bool UsesPages(const TExprPtr& e)
{
    bool found = false;
    // Null stands for no expression, so it uses nothing.
    if (e)
        ForEachNode(*e, [&](const TExpr& n) {
            // Only an unqualified name counts, in any case. A data-set field that happens to be
            // called Pages does not.
            if (n.kind == TExprKind::Name && n.dataSet.isEmpty() && n.name.compare(u"Pages", Qt::CaseInsensitive) == 0)
                found = true;
        });
    return found;
}

} // namespace

TTextContent ParseTextContent(const TSourceText& source)
{
    TTextContent out;
    const QString& s = source.text;
    QString literal;
    // Consecutive literal characters merge into one part, and an empty literal is never added.
    auto flush = [&] {
        if (!literal.isEmpty())
            out.push_back({literal, nullptr});
        literal.clear();
    };
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i] != u'[') {
            literal += s[i++];
            continue;
        }
        // [[ is an escaped bracket, so a[[b gives the literal a[b. A lone ] needs no escape.
        if (i + 1 < s.size() && s[i + 1] == u'[') {
            literal += u'[';
            i += 2;
            continue;
        }
        const qsizetype j = ClosingBracket(s, i);
        if (j < 0)
            throw EReportError(QStringLiteral("не закрыта кавычка"), source.PosOf(-j - 1));
        if (j >= s.size())
            throw EReportError(QStringLiteral("не закрыта скобка ["), source.PosOf(i));
        flush();
        // Mid keeps the source columns, so an error inside the expression points at the right
        // place in the template.
        out.push_back({{}, ParseExpression(source.Mid(i + 1, j - i - 1))});
        i = j + 1;
    }
    flush();
    return out;
}

QString BandKeyword(TBandKind kind)
{
    switch (kind) {
    case TBandKind::Title: return QStringLiteral("title");
    case TBandKind::PageHeader: return QStringLiteral("pageheader");
    case TBandKind::MasterData: return QStringLiteral("master");
    case TBandKind::Summary: return QStringLiteral("summary");
    case TBandKind::PageFooter: return QStringLiteral("pagefooter");
    }
    return {};
}

bool TReportTemplate::UsesPageCount() const
{
    // Walks every place an expression can sit: band visibility and filter, object visibility,
    // picture field, and each text part.
    for (const auto& band : bands) {
        if (UsesPages(band.visible) || UsesPages(band.filter))
            return true;
        for (const auto& o : band.objects) {
            if (UsesPages(o.visible) || UsesPages(o.field))
                return true;
            for (const auto& part : o.text)
                if (UsesPages(part.expr))
                    return true;
        }
    }
    return false;
}

TReportTemplate ParseTemplate(const QString& text)
{
    // The limit is checked on the whole text before it is split into lines.
    if (text.size() > kMaxTemplateBytes)
        throw EReportError(QStringLiteral("шаблон больше %1 байт").arg(kMaxTemplateBytes));
    TReportTemplate t;
    // Lines are split on \n, and a trailing \r is cut below, so CRLF text reads the same.
    const QStringList lines = text.split(u'\n');
    TReportBand* band = nullptr;
    bool haveHeader = false;
    // One counter per band kind, indexed by the enum's value. Every kind except master may appear
    // only once.
    int bandOnce[5] = {};
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const int lineNo = int(n) + 1;
        const QString trimmed = line.trimmed();
        // Blank lines and lines starting with # are skipped everywhere, including inside a band.
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        TLineReader r(SplitLine(line, lineNo), lineNo);
        const TWord& first = r.Take("слово");
        const QString key = first.text;
        if (!haveHeader) {
            // The first meaningful line must be report "name", and nothing may come before it.
            if (first.kind != TWordKind::Word || !Is(key, "report"))
                throw EReportError(QStringLiteral("это не шаблон отчета: первая строка должна начинаться словом report"),
                                   first.pos);
            t.name = r.Quoted("имя отчета").text;
            haveHeader = true;
        } else if (band) {
            if (Is(key, "end")) {
                band = nullptr;
            } else if (const auto kind = ObjectKindOf(key); kind && first.kind == TWordKind::Word) {
                if (band->objects.size() >= size_t(kMaxObjectsPerBand))
                    throw EReportError(QStringLiteral("в полосе больше %1 объектов").arg(kMaxObjectsPerBand), first.pos);
                band->objects.push_back(ReadObject(r, *kind, first.pos));
            } else {
                throw EReportError(QStringLiteral("неизвестный объект \"%1\"").arg(key), first.pos);
            }
        } else if (Is(key, "description")) {
            t.description = r.Quoted("описание").text;
        } else if (Is(key, "created")) {
            t.created = ReadCreated(r);
        } else if (Is(key, "page")) {
            ReadPage(r, t.page);
        } else if (Is(key, "band")) {
            const TWord& kindWord = r.Take("вид полосы");
            const auto kind = BandKindOf(kindWord.text);
            if (!kind || kindWord.kind != TWordKind::Word)
                throw EReportError(QStringLiteral("неизвестная полоса \"%1\"").arg(kindWord.text), kindWord.pos);
            if (t.bands.size() >= size_t(kMaxBands))
                throw EReportError(QStringLiteral("больше %1 полос").arg(kMaxBands), first.pos);
            // Post-increment lets the first band of a kind pass with 0. A second one of that kind
            // sees 1 and fails.
            if (*kind != TBandKind::MasterData && bandOnce[int(*kind)]++)
                throw EReportError(QStringLiteral("полоса %1 уже есть").arg(kindWord.text), kindWord.pos);
            t.bands.emplace_back();
            band = &t.bands.back();
            band->kind = *kind;
            band->pos = first.pos;
            ReadBandHeader(r, *band);
        } else {
            throw EReportError(QStringLiteral("неизвестное слово \"%1\"").arg(key), first.pos);
        }
        // Each branch must consume its whole line. Any leftover words are an error at the first
        // extra one.
        if (!r.AtEnd())
            throw EReportError(QStringLiteral("лишнее \"%1\" в конце строки").arg(r.Peek().text), r.Peek().pos);
    }
    // Text of only whitespace gives an empty template. Text of only # lines fails here because it
    // never had a report line.
    if (!haveHeader && !text.trimmed().isEmpty())
        throw EReportError(QStringLiteral("это не шаблон отчета"), {1, 1});
    if (band)
        throw EReportError(QStringLiteral("полоса не закрыта словом end"), band->pos);
    return t;
}

QString QuoteTemplateString(const QString& value)
{
    QString v = value;
    // Makes the value read back as one quoted word. Quotes are doubled, newlines become spaces and
    // \r is dropped, since a quoted string cannot span lines. So He said "hi" becomes "He said
    // ""hi""".
    v.replace(u'"', QStringLiteral("\"\""));
    v.replace(u'\n', u' ');
    v.remove(u'\r');
    return u'"' + v + u'"';
}

QString WithHeaderLine(const QString& text, const QString& keyword, const QString& value)
{
    // Replaces or adds the header line `keyword value` and leaves every other line untouched.
    QStringList lines = text.split(u'\n');
    const QString newLine = keyword + u' ' + value;
    qsizetype reportLine = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        // Only the header is searched. The test is a prefix, so any line starting with those four
        // letters ends the search.
        if (t.startsWith(u"band", Qt::CaseInsensitive))
            break;
        // The first word here is the text up to the first space, compared without case.
        if (t.section(u' ', 0, 0).compare(keyword, Qt::CaseInsensitive) == 0) {
            // A replaced line keeps its \r, so CRLF text keeps its line ends.
            lines[i] = newLine + (lines[i].endsWith(u'\r') ? QStringLiteral("\r") : QString());
            return lines.join(u'\n');
        }
        // Remembers the first report line as the place to insert when the keyword is absent.
        if (reportLine < 0 && t.section(u' ', 0, 0).compare(u"report", Qt::CaseInsensitive) == 0)
            reportLine = i;
    }
    if (reportLine < 0) {
        // Without a report line, one with an empty name is added at the top so the text still
        // starts as ParseTemplate requires.
        lines.insert(0, QStringLiteral("report \"\""));
        reportLine = 0;
    }
    // The new line goes right after the report line, which keeps report first.
    lines.insert(reportLine + 1, newLine);
    return lines.join(u'\n');
}

} // namespace rudivi::report
