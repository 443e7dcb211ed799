/*
 * String helpers that keep the original platform's rules: 1-based positions that clamp or return
 * empty instead of failing, trimming of every character up to U+0020, a strict 32-bit integer
 * reader that StrToIntDef and StrToInt build on, and the removal of numbering from agenda item
 * texts.
 */
#include "runtime/str_utils.h"

#include <cstdint>

namespace rudivi {
namespace {

// Control characters and NUL count as blanks too, not only the space.
bool IsBlank(QChar c) { return c.unicode() <= 0x20; }

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

// Tab, blank, "ab", blank and line feed give "ab"; an all-blank text gives an empty one.
QString Trim(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b).toString();
}

QString TrimLeft(QStringView s)
{
    qsizetype b = 0;
    while (b < s.size() && IsBlank(s[b]))
        ++b;
    return s.sliced(b).toString();
}

QString TrimRight(QStringView s)
{
    qsizetype e = s.size();
    while (e > 0 && IsBlank(s[e - 1]))
        --e;
    return s.first(e).toString();
}

qsizetype Pos(QStringView sub, QStringView s)
{
    if (sub.isEmpty())
        return 0;
    // indexOf gives -1 when sub is absent, and the +1 turns that into 0.
    return s.indexOf(sub) + 1;
}

QString Copy(QStringView s, qsizetype index, qsizetype count)
{
    // For "abcdef", index 0 with count 3 reads from 1 and gives "abc"; index 5 with count 10 has
    // its count cut to 2 and gives "ef".
    if (index < 1)
        index = 1;
    if (count < 1 || index > s.size())
        return {};
    const qsizetype from = index - 1;
    if (count > s.size() - from)
        count = s.size() - from;
    return s.sliced(from, count).toString();
}

void Delete(QString& s, qsizetype index, qsizetype count)
{
    if (index < 1 || index > s.size() || count < 1)
        return;
    s.remove(index - 1, count);
}

bool TryStrToInt(QStringView s, int& value)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    // Only spaces are skipped here, so a leading tab makes the conversion fail.
    while (i < n && s[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (s[i] == u'-' || s[i] == u'+'))
        negative = s[i++] == u'-';
    bool hex = false;
    // The sign comes before the prefix: "-$10" gives -16, while "$-10" fails on the minus.
    if (i < n && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return false;
    std::uint64_t magnitude = 0;
    // A negative decimal may reach 2147483648, while hexadecimal allows the full 32 bits whatever
    // the sign. Checking after each digit keeps magnitude far below the 64-bit limit.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    for (; i < n; ++i) {
        // isDigit alone would accept digits of other scripts; the ASCII check keeps only 0 to 9.
        const int d = hex ? HexDigit(s[i]) : (s[i].isDigit() && s[i].unicode() < 0x80 ? s[i].unicode() - '0' : -1);
        if (d < 0)
            return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
        if (magnitude > limit)
            return false;
    }
    // Negation wraps in 64 bits and the low 32 bits are kept: "-2147483648" gives 0x80000000, the
    // smallest int, and "$FFFFFFFF" gives -1.
    const auto bits = static_cast<std::uint32_t>(negative ? (0 - magnitude) : magnitude);
    value = static_cast<std::int32_t>(bits);
    return true;
}

int StrToIntDef(QStringView s, int def)
{
    int value = 0;
    return TryStrToInt(s, value) ? value : def;
}

} // namespace rudivi

namespace rudivi {

int StrToInt(QStringView s)
{
    int value = 0;
    if (!TryStrToInt(s, value))
        throw EConvertError((u"'"_qs + s.toString() + u"' is not a valid integer value"_qs).toStdString());
    return value;
}

namespace {

bool IsNumberingChar(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

} // namespace

QString CutItemNumber(QStringView text)
{
    qsizetype run = 0;
    // The run stops at the first blank, so it holds only digits and dots: for "5.1. Закон" it is
    // "5.1.".
    while (run < text.size() && text[run] != QLatin1Char(' ') && IsNumberingChar(text[run]))
        ++run;
    if (run > 0 && run < text.size() && text[run] != QLatin1Char(' '))
        return text.toString(); // "3D-печать": the digits belong to the word
    QString rest = text.toString();
    // Blanks are numbering characters too, so a leading blank goes. After a removed blank the loop
    // stops once what remains sorts above a single blank, so "5.1. Закон" loses "5.1." and one
    // blank, and "12" loses everything.
    while (!rest.isEmpty() && IsNumberingChar(rest[0])) {
        const QChar deleted = rest[0];
        rest.remove(0, 1);
        // The blank after the numbering goes with it; what follows is the title.
        if (deleted == QLatin1Char(' ') && rest > QStringLiteral(" "))
            break;
    }
    return rest;
}

} // namespace rudivi
