/*
 * Turns template expressions into trees and evaluates them. TLexer splits the text into tokens
 * that keep their offset, TParser builds nodes by precedence (or, and, not, comparison, plus and
 * minus, unary minus, primaries), and TSourceText turns each offset into a line and column.
 * Evaluate walks a tree, asks the TExprScope for names and calls, and combines values loosely:
 * numeric texts compare as numbers, a null makes any comparison false, and + joins as text
 * anything that is not two numbers.
 */
#include "controls/reportlayer/report_expr.h"

#include "runtime/datetime_format.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace rudivi::report {

// Character i gets column column+i, and one more entry marks the end, so an error at the end of
// the text points just past its last character: "a+b" at column 5 gets 5, 6, 7 and 8.
TSourceText TSourceText::At(const QString& text, int line, int column)
{
    TSourceText out{text, line, {}};
    out.columns.reserve(size_t(text.size()) + 1);
    for (qsizetype i = 0; i <= text.size(); ++i)
        out.columns.push_back(column + int(i));
    return out;
}

// The piece keeps the columns of the characters taken, so it still reports places in the longer
// text it came from. When too few columns are known, the rest go on from one past the last known
// column, or from 0 when none is known.
TSourceText TSourceText::Mid(qsizetype from, qsizetype length) const
{
    TSourceText out{text.mid(from, length), line, {}};
    const qsizetype end = from + out.text.size();
    for (qsizetype i = from; i <= end && i < qsizetype(columns.size()); ++i)
        out.columns.push_back(columns[size_t(i)]);
    while (out.columns.size() < size_t(out.text.size()) + 1)
        out.columns.push_back(out.columns.empty() ? 0 : out.columns.back() + 1);
    return out;
}

// The index is clamped into the columns: a negative index gives the first place, and one past the
// end gives the end entry. Without columns only the line is known.
TSourcePos TSourceText::PosOf(qsizetype index) const
{
    if (columns.empty())
        return {line, 0};
    const size_t i = std::min(size_t(std::max<qsizetype>(index, 0)), columns.size() - 1);
    return {line, columns[i]};
}

namespace {

// An expression deeper than this is refused rather than risking the stack.
constexpr int kMaxDepth = 64;

enum class TTok { End, Number, String, Ident, Op, LParen, RParen, LBracket, RBracket, Comma, Dot };

struct TToken {
    TTok kind = TTok::End;
    QString text;
    QVariant value;
    // The offset of the token's first character in the source text; it becomes a line and column
    // only when a node or an error needs it.
    qsizetype at = 0;
};

bool IsIdentStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool IsIdentPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

class TLexer {
public:
    explicit TLexer(const TSourceText& source) : FSource(source) {}

    // The list always ends with one End token whose offset is the text's length, so the parser can
    // look one token ahead without a bounds check.
    std::vector<TToken> Tokens()
    {
        std::vector<TToken> out;
        const QString& s = FSource.text;
        qsizetype i = 0;
        while (true) {
            while (i < s.size() && s[i].isSpace())
                ++i;
            TToken t;
            t.at = i;
            if (i >= s.size()) {
                out.push_back(t);
                return out;
            }
            const QChar c = s[i];
            // Digits, then a point and more digits if any. A point with no digit after it ends the
            // number, so "1." gives the number 1 and a Dot token. A letter or underscore right
            // after the digits, as in "12ab", is refused rather than read as two tokens.
            if (c.isDigit()) {
                qsizetype j = i;
                while (j < s.size() && s[j].isDigit())
                    ++j;
                if (j < s.size() && s[j] == u'.' && j + 1 < s.size() && s[j + 1].isDigit()) {
                    ++j;
                    while (j < s.size() && s[j].isDigit())
                        ++j;
                }
                if (j < s.size() && IsIdentPart(s[j]))
                    throw EReportError(QStringLiteral("неверное число"), FSource.PosOf(i));
                t.kind = TTok::Number;
                t.text = s.mid(i, j - i);
                bool ok = false;
                // A whole number that fits in 32 bits stays an int. "3000000000" reads as a long
                // long but is over the bound, so it becomes a double, as does "1.5", which
                // toLongLong cannot read.
                const qlonglong whole = t.text.toLongLong(&ok);
                if (ok && whole <= 0x7fffffffLL)
                    t.value = int(whole);
                else
                    t.value = t.text.toDouble(&ok);
                if (!ok)
                    throw EReportError(QStringLiteral("неверное число"), FSource.PosOf(i));
                i = j;
            } else if (c == u'\'') {
                QString text;
                qsizetype j = i + 1;
                while (true) {
                    if (j >= s.size())
                        throw EReportError(QStringLiteral("не закрыта кавычка"), FSource.PosOf(i));
                    if (s[j] == u'\'') {
                        if (j + 1 < s.size() && s[j + 1] == u'\'') {
                            text += u'\'';
                            j += 2;
                            continue;
                        }
                        break;
                    }
                    text += s[j++];
                }
                t.kind = TTok::String;
                t.value = text;
                i = j + 1;
            } else if (IsIdentStart(c)) {
                qsizetype j = i;
                while (j < s.size() && IsIdentPart(s[j]))
                    ++j;
                t.kind = TTok::Ident;
                t.text = s.mid(i, j - i);
                i = j;
            } else {
                // Two-character operators are tried first, so "<=" is not read as "<" followed by
                // "=".
                const QString two = s.mid(i, 2);
                if (two == u"<>" || two == u"<=" || two == u">=") {
                    t.kind = TTok::Op;
                    t.text = two;
                    i += 2;
                } else {
                    i += 1;
                    switch (c.unicode()) {
                    case u'+': case u'-': case u'=': case u'<': case u'>':
                        t.kind = TTok::Op;
                        t.text = QString(c);
                        break;
                    case u'(': t.kind = TTok::LParen; break;
                    case u')': t.kind = TTok::RParen; break;
                    case u'[': t.kind = TTok::LBracket; break;
                    case u']': t.kind = TTok::RBracket; break;
                    case u',': t.kind = TTok::Comma; break;
                    case u'.': t.kind = TTok::Dot; break;
                    default:
                        throw EReportError(QStringLiteral("неизвестный знак \"%1\"").arg(c), FSource.PosOf(t.at));
                    }
                    t.text = QString(c);
                }
            }
            out.push_back(std::move(t));
        }
    }

private:
    const TSourceText& FSource;
};

bool IsWord(const TToken& t, const char* word)
{
    return t.kind == TTok::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

class TParser {
public:
    explicit TParser(const TSourceText& source) : FSource(source), FTokens(TLexer(source).Tokens()) {}

    // The expression must use up every token, so anything left over, such as the second "=" in "a
    // = b = c", is reported at its place.
    TExprPtr Whole()
    {
        if (Peek().kind == TTok::End)
            throw EReportError(QStringLiteral("пустое выражение"), Here());
        TExprPtr e = Or();
        if (Peek().kind != TTok::End)
            throw EReportError(QStringLiteral("лишнее \"%1\" в выражении").arg(Peek().text), Here());
        return e;
    }

private:
    const TToken& Peek() const { return FTokens[FAt]; }
    // Take never moves past the final End token, so taking again at the end keeps returning End.
    TToken Take() { return FTokens[FAt < FTokens.size() - 1 ? FAt++ : FAt]; }
    TSourcePos Here() const { return FSource.PosOf(Peek().at); }

    TExprPtr Node(TExprKind kind, qsizetype at, std::vector<TExprPtr> args = {}, QString op = {})
    {
        auto e = std::make_shared<TExpr>();
        e->kind = kind;
        e->pos = FSource.PosOf(at);
        e->args = std::move(args);
        e->op = std::move(op);
        return e;
    }

    // Counts how deep the recursive descent is and throws past kMaxDepth; the destructor lowers
    // the count again as an error unwinds. Only Or, a leading not, unary minus and Primary count,
    // so each pair of parentheses costs two levels: 31 nested parentheses around a literal still
    // parse, and 32 are refused.
    struct TDepth {
        explicit TDepth(TParser& p) : FP(p)
        {
            if (++FP.FDepth > kMaxDepth)
                throw EReportError(QStringLiteral("выражение слишком глубоко вложено"), FP.Here());
        }
        ~TDepth() { --FP.FDepth; }
        TParser& FP;
    };

    // This is the lowest precedence. It chains to the left, so a or b or c becomes (a or b) or c.
    TExprPtr Or()
    {
        TDepth depth(*this);
        TExprPtr left = And();
        while (IsWord(Peek(), "or")) {
            const qsizetype at = Take().at;
            left = Node(TExprKind::Binary, at, {left, And()}, QStringLiteral("or"));
        }
        return left;
    }

    TExprPtr And()
    {
        TExprPtr left = NotExpr();
        while (IsWord(Peek(), "and")) {
            const qsizetype at = Take().at;
            left = Node(TExprKind::Binary, at, {left, NotExpr()}, QStringLiteral("and"));
        }
        return left;
    }

    TExprPtr NotExpr()
    {
        if (IsWord(Peek(), "not")) {
            TDepth depth(*this);
            const qsizetype at = Take().at;
            return Node(TExprKind::Not, at, {NotExpr()});
        }
        return Compare();
    }

    // A comparison is taken at most once, so comparisons do not chain. Any Op token other than +
    // and - here is one of = <> < > <= >=.
    TExprPtr Compare()
    {
        TExprPtr left = Sum();
        const TToken& t = Peek();
        if (t.kind == TTok::Op && t.text != u"+" && t.text != u"-") {
            const TToken op = Take();
            return Node(TExprKind::Binary, op.at, {left, Sum()}, op.text);
        }
        // "x is null" and "x is not null" both become one IsNull node, with negated set for the
        // second; anything after "is" other than "null" is an error.
        if (IsWord(t, "is")) {
            const qsizetype at = Take().at;
            bool negated = false;
            if (IsWord(Peek(), "not")) {
                Take();
                negated = true;
            }
            if (!IsWord(Peek(), "null"))
                throw EReportError(QStringLiteral("после \"is\" ожидается \"null\""), Here());
            Take();
            auto e = std::const_pointer_cast<TExpr>(Node(TExprKind::IsNull, at, {left}));
            e->negated = negated;
            return e;
        }
        return left;
    }

    TExprPtr Sum()
    {
        TExprPtr left = Unary();
        // + and - share one level and chain to the left: 5 - 2 - 1 is (5 - 2) - 1, which is 2.
        while (Peek().kind == TTok::Op && (Peek().text == u"+" || Peek().text == u"-")) {
            const TToken op = Take();
            left = Node(TExprKind::Binary, op.at, {left, Unary()}, op.text);
        }
        return left;
    }

    // Unary minus binds tighter than + and - and can repeat: "--3" is Negate(Negate(3)).
    TExprPtr Unary()
    {
        if (Peek().kind == TTok::Op && Peek().text == u"-") {
            TDepth depth(*this);
            const qsizetype at = Take().at;
            return Node(TExprKind::Negate, at, {Unary()});
        }
        return Primary();
    }

    void Expect(TTok kind, const char* what)
    {
        if (Peek().kind != kind)
            throw EReportError(QStringLiteral("ожидается %1").arg(QString::fromUtf8(what)), Here());
        Take();
    }

    // The token is taken first, so an error names that token's place. Square brackets group
    // exactly as parentheses do.
    TExprPtr Primary()
    {
        TDepth depth(*this);
        const TToken t = Take();
        switch (t.kind) {
        case TTok::Number:
        case TTok::String: {
            auto e = std::const_pointer_cast<TExpr>(Node(TExprKind::Literal, t.at));
            e->value = t.value;
            return e;
        }
        case TTok::LParen: {
            TExprPtr inner = Or();
            Expect(TTok::RParen, "\")\"");
            return inner;
        }
        case TTok::LBracket: {
            TExprPtr inner = Or();
            Expect(TTok::RBracket, "\"]\"");
            return inner;
        }
        case TTok::Ident:
            return NameOrCall(t);
        case TTok::End:
            throw EReportError(QStringLiteral("выражение не закончено"), FSource.PosOf(t.at));
        default:
            throw EReportError(QStringLiteral("неожиданное \"%1\" в выражении").arg(t.text), FSource.PosOf(t.at));
        }
    }

    TExprPtr NameOrCall(const TToken& t)
    {
        // true, false and null, in any case, are literals. null leaves the value invalid, which
        // IsNullValue counts as null.
        if (IsWord(t, "true") || IsWord(t, "false") || IsWord(t, "null")) {
            auto e = std::const_pointer_cast<TExpr>(Node(TExprKind::Literal, t.at));
            if (!IsWord(t, "null"))
                e->value = IsWord(t, "true");
            return e;
        }
        // A name followed by "(" is a call. Its arguments are separated by commas and each is a
        // whole expression; "f()" has none.
        if (Peek().kind == TTok::LParen) {
            Take();
            std::vector<TExprPtr> args;
            if (Peek().kind != TTok::RParen) {
                args.push_back(Or());
                while (Peek().kind == TTok::Comma) {
                    Take();
                    args.push_back(Or());
                }
            }
            Expect(TTok::RParen, "\")\"");
            auto e = std::const_pointer_cast<TExpr>(Node(TExprKind::Call, t.at, std::move(args)));
            e->name = t.text;
            return e;
        }
        auto e = std::const_pointer_cast<TExpr>(Node(TExprKind::Name, t.at));
        e->name = t.text;
        // "Detail.fio" splits into the data set Detail and the field fio. A plain name leaves
        // dataSet empty, and the scope decides what it means.
        if (Peek().kind == TTok::Dot) {
            Take();
            if (Peek().kind != TTok::Ident)
                throw EReportError(QStringLiteral("после точки ожидается имя поля"), Here());
            e->dataSet = t.text;
            e->name = Take().text;
        }
        return e;
    }

    const TSourceText& FSource;
    std::vector<TToken> FTokens;
    size_t FAt = 0;
    int FDepth = 0;
};

bool IsNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Char: case QMetaType::UChar:
    case QMetaType::SChar:
        return true;
    default:
        return false;
    }
}

bool IsWhole(const QVariant& v)
{
    return IsNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

// A number, or a text that reads wholly as one.
std::optional<double> AsNumber(const QVariant& v)
{
    if (IsNumber(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    return std::nullopt;
}

bool IsTemporal(const QVariant& v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QTime ||
           v.typeId() == QMetaType::QDateTime;
}

// -1, 0, 1; nothing when the values cannot be compared (a null among them).
std::optional<int> CompareValues(const QVariant& a, const QVariant& b)
{
    // Null is not ordered against anything, so every comparison with a null gives false; only "is
    // null" tests for it.
    if (IsNullValue(a) || IsNullValue(b))
        return std::nullopt;
    // When either side is a number and both read as numbers, they compare as numbers, so 5 = '5'
    // is true. A number against text that is not numeric falls through to the text comparison: 5
    // against 'abc' compares "5" with "abc".
    if (IsNumber(a) || IsNumber(b)) {
        const auto x = AsNumber(a), y = AsNumber(b);
        if (x && y)
            return *x < *y ? -1 : (*x > *y ? 1 : 0);
    }
    // Dates, times and date-times compare by value only against the same type; mixed kinds end in
    // the text comparison.
    if (a.typeId() == b.typeId() && IsTemporal(a)) {
        const QPartialOrdering order = QVariant::compare(a, b);
        if (order == QPartialOrdering::Less)
            return -1;
        if (order == QPartialOrdering::Greater)
            return 1;
        return 0;
    }
    if (a.typeId() == QMetaType::Bool && b.typeId() == QMetaType::Bool)
        return int(a.toBool()) - int(b.toBool());
    const int c = ValueText(a).compare(ValueText(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QVariant Arithmetic(const TExpr& e, const QVariant& a, const QVariant& b)
{
    const bool numbers = IsNumber(a) && IsNumber(b);
    // + with either side not a number joins the printed forms: '2' + 3 gives "23", and null + 'a'
    // gives "a".
    if (e.op == u"+" && !numbers)
        return ValueText(a) + ValueText(b);
    // - needs two numbers. A null side gives null, and any other value that is not a number is an
    // error at the operator.
    if (!numbers) {
        if (IsNullValue(a) || IsNullValue(b))
            return {};
        throw EReportError(QStringLiteral("вычитать можно только числа"), e.pos);
    }
    // Two whole numbers give a long long, so 7 - 2 is 5; a double on either side gives a double,
    // so 7 - 2.5 is 4.5.
    if (IsWhole(a) && IsWhole(b)) {
        const qlonglong r = e.op == u"+" ? a.toLongLong() + b.toLongLong() : a.toLongLong() - b.toLongLong();
        return r;
    }
    return e.op == u"+" ? a.toDouble() + b.toDouble() : a.toDouble() - b.toDouble();
}

QVariant Binary(const TExpr& e, const TExprScope& scope)
{
    // and and or evaluate the right side only when it is needed, and both always give a Boolean.
    if (e.op == u"and")
        return ValueTruth(Evaluate(*e.args[0], scope)) && ValueTruth(Evaluate(*e.args[1], scope));
    if (e.op == u"or")
        return ValueTruth(Evaluate(*e.args[0], scope)) || ValueTruth(Evaluate(*e.args[1], scope));
    const QVariant a = Evaluate(*e.args[0], scope);
    const QVariant b = Evaluate(*e.args[1], scope);
    if (e.op == u"+" || e.op == u"-")
        return Arithmetic(e, a, b);
    const auto c = CompareValues(a, b);
    if (!c)
        return false;
    if (e.op == u"=")
        return *c == 0;
    if (e.op == u"<>")
        return *c != 0;
    if (e.op == u"<")
        return *c < 0;
    if (e.op == u">")
        return *c > 0;
    if (e.op == u"<=")
        return *c <= 0;
    return *c >= 0;
}

} // namespace

TExprPtr ParseExpression(const TSourceText& source)
{
    return TParser(source).Whole();
}

// Literals give their stored value, and names and calls go to the scope. A call is made only after
// all its arguments are evaluated, left to right.
QVariant Evaluate(const TExpr& e, const TExprScope& scope)
{
    switch (e.kind) {
    case TExprKind::Literal:
        return e.value;
    case TExprKind::Name:
        return scope.Value(e);
    case TExprKind::Not:
        return !ValueTruth(Evaluate(*e.args[0], scope));
    case TExprKind::Negate: {
        const QVariant v = Evaluate(*e.args[0], scope);
        if (IsNullValue(v))
            return {};
        if (!IsNumber(v))
            throw EReportError(QStringLiteral("минус применим только к числу"), e.pos);
        return IsWhole(v) ? QVariant(-v.toLongLong()) : QVariant(-v.toDouble());
    }
    case TExprKind::Binary:
        return Binary(e, scope);
    case TExprKind::IsNull:
        // Comparing with negated flips the result for "is not null".
        return IsNullValue(Evaluate(*e.args[0], scope)) != e.negated;
    case TExprKind::Call: {
        QVariantList args;
        for (const auto& a : e.args)
            args.push_back(Evaluate(*a, scope));
        return scope.Call(e, args);
    }
    }
    return {};
}

void ForEachNode(const TExpr& expr, const std::function<void(const TExpr&)>& visit)
{
    visit(expr);
    for (const auto& a : expr.args)
        ForEachNode(*a, visit);
}

bool IsNullValue(const QVariant& value)
{
    // Both an invalid QVariant, which the null literal gives, and a valid value of some type that
    // is null count as null.
    return !value.isValid() || value.isNull();
}

QString ValueText(const QVariant& value)
{
    if (IsNullValue(value))
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return DateToStr(value.toDate());
    case QMetaType::QTime:
        return TimeToStr(value.toTime());
    case QMetaType::QDateTime:
        return DateTimeToStr(value.toDateTime());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: {
        // Fifteen significant digits hide the rounding of binary fractions, so 0.1 + 0.2 prints as
        // 0.3 and not 0.30000000000000004. The point is then replaced by the decimal separator of
        // FormatSettings().
        QString text = QString::number(value.toDouble(), 'g', 15);
        return text.replace(u'.', FormatSettings().DecimalSeparator);
    }
    case QMetaType::QByteArray:
        return QStringLiteral("BLOB");
    default:
        return value.toString();
    }
}

bool ValueTruth(const QVariant& value)
{
    if (IsNullValue(value))
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (IsNumber(value))
        return value.toDouble() != 0;
    if (value.typeId() == QMetaType::QString) {
        const QString t = value.toString().trimmed();
        // The text is trimmed first, so ' false ' and ' 0 ' are false while 'no' is true. Values
        // of other types, dates among them, are true.
        return !t.isEmpty() && t != u"0" && t.compare(u"false", Qt::CaseInsensitive) != 0;
    }
    return true;
}

} // namespace rudivi::report
