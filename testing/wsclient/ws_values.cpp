/*
 * Converts between link variants and script words of the form kind:text, using one table of kind
 * names and type codes in both directions. ParseValue looks up the kind before the first colon and
 * parses the rest according to the type, with range checks. FormatValue picks the printed form by
 * the type's wire kind and quotes text when needed. SplitWords breaks a line into words, honouring
 * double quotes and backslash escapes, which undo what Quoted adds. A formatted value therefore
 * survives a split and a parse unchanged.
 */
#include "testing/wsclient/ws_values.h"


#include <cmath>
#include <limits>

namespace rudivi::testing {

using link::TVariant;
namespace VarType = link::VarType;

namespace {

struct TKind {
    const char* name;
    std::uint16_t type;
};

// The kinds a script may name, with their type codes.
constexpr TKind kKinds[] = {
    {"empty", VarType::Empty},     {"null", VarType::Null},       {"smallint", VarType::SmallInt},
    {"int", VarType::Integer},     {"single", VarType::Single},   {"double", VarType::Double},
    {"date", VarType::Date},       {"oletext", VarType::OleStr},  {"bool", VarType::Boolean},
    {"shortint", VarType::ShortInt}, {"byte", VarType::Byte},     {"word", VarType::Word},
    {"card", VarType::Cardinal},   {"int64", VarType::Int64},     {"uint64", VarType::UInt64},
    {"bytes", VarType::Bytes},     {"text", VarType::UString},    {"currency", VarType::Currency},
};

std::optional<std::uint16_t> TypeOfKind(const QString& kind)
{
    // Linear search by exact, case-sensitive name.
    for (const TKind& k : kKinds)
        if (kind == QLatin1String(k.name))
            return k.type;
    return std::nullopt;
}

QString KindOfType(std::uint16_t type)
{
    for (const TKind& k : kKinds)
        if (k.type == type)
            return QString::fromLatin1(k.name);
    // Types missing from the table print as "type" plus four hex digits, for example 256 gives
    // "type0100". Such words do not parse back.
    return QStringLiteral("type%1").arg(type, 4, 16, QLatin1Char('0'));
}

// A whole number within [lo, hi]; nothing otherwise.
std::optional<std::int64_t> Whole(const QString& text, std::int64_t lo, std::int64_t hi)
{
    bool ok = false;
    // Base 0 lets the text carry a C-style prefix: "0x10" reads as 16, and a leading 0 means
    // octal.
    const qlonglong v = text.toLongLong(&ok, 0);
    if (!ok || v < lo || v > hi)
        return std::nullopt;
    return v;
}

std::optional<TVariant> Number(std::uint16_t type, const QString& text)
{
    using L = std::numeric_limits<std::int64_t>;
    auto in = [&](std::int64_t lo, std::int64_t hi) { return Whole(text, lo, hi); };
    switch (type) {
    // Each whole-number kind checks its own range before narrowing, so the casts never wrap. For
    // example, smallint:40000 fails the -32768..32767 check.
    case VarType::SmallInt: if (auto v = in(-32768, 32767)) return TVariant::SmallInt(std::int16_t(*v)); break;
    case VarType::Integer: if (auto v = in(INT32_MIN, INT32_MAX)) return TVariant::Integer(std::int32_t(*v)); break;
    case VarType::ShortInt: if (auto v = in(-128, 127)) return TVariant::ShortInt(std::int8_t(*v)); break;
    case VarType::Byte: if (auto v = in(0, 255)) return TVariant::Byte(std::uint8_t(*v)); break;
    case VarType::Word: if (auto v = in(0, 65535)) return TVariant::Word(std::uint16_t(*v)); break;
    // The whole Cardinal range, 0..4294967295, fits in int64, so the same signed check serves it.
    case VarType::Cardinal: if (auto v = in(0, UINT32_MAX)) return TVariant::Cardinal(std::uint32_t(*v)); break;
    case VarType::Int64: if (auto v = in(L::min(), L::max())) return TVariant::Int64(*v); break;
    // UInt64 parses unsigned, because values above the int64 maximum would fail Whole.
    case VarType::UInt64: {
        bool ok = false;
        const qulonglong v = text.toULongLong(&ok, 0);
        if (ok)
            return TVariant::UInt64(v);
        break;
    }
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
    case VarType::Currency: {
        bool ok = false;
        const double v = text.toDouble(&ok);
        // NaN and infinities are refused for all four floating kinds.
        if (!ok || !std::isfinite(v))
            break;
        if (type == VarType::Single)
            return TVariant::Single(float(v));
        if (type == VarType::Date)
            return TVariant::DateTime(v);
        // Currency is stored scaled by 10000 and rounded to the nearest integer. For example,
        // 1.23456 becomes 12346.
        if (type == VarType::Currency)
            return TVariant::CurrencyRaw(std::llround(v * 10000.0));
        return TVariant::Double(v);
    }
    default: break;
    }
    return std::nullopt;
}

std::optional<TVariant> Boolean(const QString& text)
{
    // Only these four exact spellings are accepted; "yes" and "True" are refused.
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return TVariant::Boolean(true);
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return TVariant::Boolean(false);
    return std::nullopt;
}

QString Quoted(const QString& word)
{
    // A word stays bare only when it is non-empty and has no space, tab, quote or backslash.
    // Otherwise it is wrapped in quotes with quotes and backslashes escaped: text:a "b" becomes
    // "text:a \"b\"", and an empty word becomes "".
    const bool plain = !word.isEmpty() && !word.contains(QLatin1Char(' ')) && !word.contains(QLatin1Char('"')) &&
                       !word.contains(QLatin1Char('\\')) && !word.contains(QLatin1Char('\t'));
    if (plain)
        return word;
    QString out = QStringLiteral("\"");
    for (QChar c : word) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

QString NumberText(const TVariant& value)
{
    switch (value.Type()) {
    // UInt64 reads Raw so values above the int64 maximum print unsigned; other whole kinds go
    // through AsInt64.
    case VarType::UInt64: return QString::number(quint64(value.Raw()));
    case VarType::Single:
    case VarType::Double:
    // 17 significant digits let the printed double parse back to the same value.
    case VarType::Date: return QString::number(value.AsDouble(), 'g', 17);
    // Four decimals match the 10000 scale applied when parsing.
    case VarType::Currency: return QString::number(value.AsDouble(), 'f', 4);
    case VarType::Boolean: return value.AsBoolean() ? QStringLiteral("true") : QStringLiteral("false");
    default: return QString::number(value.AsInt64());
    }
}

} // namespace

std::optional<TVariant> ParseValue(const QString& word)
{
    // Only the first colon separates kind from text, so "text:a:b" is the text "a:b".
    const qsizetype colon = word.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const auto type = TypeOfKind(word.left(colon));
    if (!type)
        return std::nullopt;
    const QString text = word.mid(colon + 1);
    switch (*type) {
    case VarType::Empty: return TVariant::Empty();
    case VarType::Null: return TVariant::Null();
    case VarType::UString: return TVariant::Text(text);
    case VarType::OleStr: return TVariant::OleText(text);
    case VarType::Boolean: return Boolean(text);
    case VarType::Bytes: {
        const QByteArray hex = text.toLatin1();
        const QByteArray bytes = QByteArray::fromHex(hex);
        // fromHex skips invalid characters instead of failing, so the bytes are re-encoded and
        // compared with the lowercased input. "0g" and the odd-length "abc" fail that comparison,
        // while uppercase hex is accepted.
        if (bytes.toHex() != hex.toLower())
            return std::nullopt;
        return TVariant::Bytes(bytes);
    }
    default: return Number(*type, text);
    }
}

QString FormatValue(const TVariant& value)
{
    const QString kind = KindOfType(value.Type()) + QLatin1Char(':');
    // The kind and the text are quoted together as one word, so spaces in the text keep it whole.
    // NumberText prints every value that takes the Fixed8 path. TypeOnly kinds print just the
    // prefix, such as "empty:".
    switch (link::WireKindOf(value.Type())) {
    case link::WireKind::TypeOnly: return kind;
    case link::WireKind::Text: return Quoted(kind + value.AsText());
    case link::WireKind::Bytes: return kind + QString::fromLatin1(value.AsBytes().toHex());
    case link::WireKind::Fixed8: return kind + NumberText(value);
    }
    return kind;
}

QString FormatMessage(const QString& verb, const link::TArrayOfVariant& values)
{
    // Only the verb is quoted here; each value word does its own quoting in FormatValue.
    QString line = Quoted(verb);
    for (const TVariant& v : values)
        line += QLatin1Char(' ') + FormatValue(v);
    return line;
}

std::optional<QStringList> SplitWords(const QString& line)
{
    QStringList words;
    QString word;
    // `quoted` means inside quotes; `inWord` means a word has started, so "" yields an empty word
    // rather than nothing. Quotes may open in the middle of a word and join its parts: text:"a b"
    // gives text:a b.
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // Inside quotes a backslash takes the next character literally; a backslash at the
            // very end of the line is kept as itself.
            if (c == QLatin1Char('\\') && i + 1 < line.size())
                word += line[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                word += c;
        } else if (c == QLatin1Char('"')) {
            quoted = inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // An unclosed quote fails the whole line instead of returning a partial list.
    if (quoted)
        return std::nullopt;
    if (inWord)
        words << word;
    return words;
}

} // namespace rudivi::testing
