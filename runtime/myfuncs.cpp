/*
 * Gathers small independent helpers: a wrapping millisecond tick counter and the spans measured
 * with it, the choice among three Russian plural forms, and colour lookup and blending in a layout
 * with red in the low byte and blue in bits 16 to 23. It also holds lists of little-endian 32-bit
 * integers packed into byte arrays, conversion between UTF-16 text and its raw bytes, text
 * searches and separated-item parsing, index shuffling, a recursive file walk and a URL splitter.
 * The packed-list and item-parsing groups build on their own private helpers (PackedAt, ReadItem,
 * WithoutTrailingBlanks). BlendColors first resolves system colours through ColorToRGB.
 */
#include "runtime/myfuncs.h"

#include "runtime/str_utils.h"

#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace rudivi {

// ---- ticks ----------------------------------------------------------------

std::uint32_t TickCount()
{
    // Takes steady-clock milliseconds cut to 32 bits, so the count wraps about every 49.7 days;
    // only differences taken by TicksSince stay meaningful across a wrap.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}

std::uint32_t TicksSince(std::uint32_t start, std::uint32_t now)
{
    // A start of 0xFFFFFFF0 and a now of 0x10 give 0x20, that is 32 ms across the wrap; spans of
    // 2^32 ms or more cannot be told apart.
    return now - start; // unsigned arithmetic is modulo 2^32
}

std::uint32_t TicksSince(std::uint32_t start)
{
    return TicksSince(start, TickCount());
}

// ---- Russian plurals --------------------------------------------------------

int PluralForm(long long n)
{
    // Keeps the last two digits, made positive so that negative counts take the same form: -3
    // gives 3 and 112 gives 12.
    const long long a = n < 0 ? -(n % 100) : n % 100;
    // The numbers 11 to 14 take the many form even though they end in 1 to 4: 21 gives 1, 12 gives
    // 5 and 23 gives 2.
    if (a >= 11 && a <= 14)
        return 5;
    switch (a % 10) {
    case 1:
        return 1;
    case 2:
    case 3:
    case 4:
        return 2;
    default:
        return 5;
    }
}

QString PluralText(long long n, const std::array<QString, 3>& forms)
{
    // The forms are ordered as for 1, 2 and 5 items, and the result of PluralForm picks among
    // them.
    switch (PluralForm(n)) {
    case 1:
        return forms[0];
    case 2:
        return forms[1];
    default:
        return forms[2];
    }
}

// ---- colours ----------------------------------------------------------------

namespace {

// The desktop's colour for a system colour index, by the meaning the index
// has (caption, window, button face...), taken from the application palette.
QPalette::ColorRole RoleOfSystemColor(unsigned index)
{
    switch (index) {
    case 2:  // active caption
    case 13: // highlight
    case 26: // hot light
    case 27: // active caption gradient
    case 29: // menu highlight
        return QPalette::Highlight;
    case 9:  // caption text
    case 14: // highlight text
        return QPalette::HighlightedText;
    case 7:  // menu text
    case 8:  // window text
        return QPalette::WindowText;
    case 18: // button text
        return QPalette::ButtonText;
    case 17: // grey text
    case 19: // inactive caption text
        return QPalette::PlaceholderText;
    case 5: // window
        return QPalette::Base;
    case 16: // button shadow
        return QPalette::Mid;
    case 21: // dark shadow
        return QPalette::Shadow;
    case 20: // button highlight
    case 22: // 3D light
        return QPalette::Light;
    case 23: // tooltip text
        return QPalette::ToolTipText;
    case 24: // tooltip background
        return QPalette::ToolTipBase;
    default: // scroll bar, desktop, inactive caption, menu, borders, button face...
        return QPalette::Window;
    }
}

} // namespace

TColor ColorToRGB(TColor color)
{
    // Only a high byte of 0xFF marks a system colour, whose index is the low 24 bits; any other
    // value is taken as RGB and comes back unchanged.
    if ((color >> 24) != 0xFF)
        return color;
    // With no GUI application there is no desktop palette, so the colours come from a palette
    // built on light grey.
    const QPalette palette = qGuiApp ? QGuiApplication::palette() : QPalette(Qt::lightGray);
    const QColor c = palette.color(QPalette::Active, RoleOfSystemColor(color & 0xFFFFFF));
    // Red goes to the low byte and blue to bits 16 to 23, the same layout the inputs use, with the
    // top byte 0.
    return static_cast<TColor>(c.red()) | static_cast<TColor>(c.green()) << 8 | static_cast<TColor>(c.blue()) << 16;
}

TColor BlendColors(TColor color1, TColor color2, float factor)
{
    const TColor c1 = ColorToRGB(color1);
    const TColor c2 = ColorToRGB(color2);
    if (!(factor >= 0.0f)) // also NaN
        factor = 0.0f;
    factor = std::min(factor, 1.0f);
    // The weight in 256ths goes to color1: factor 1 gives 256 and returns color1's channels, and
    // factor 0.5 gives 128, so channels 200 and 100 blend to 100 + 50 = 150.
    const auto w = static_cast<std::uint32_t>(std::trunc(factor * 256.0f));
    TColor result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t a = (c1 >> shift) & 0xFF;
        const std::uint32_t b = (c2 >> shift) & 0xFF;
        // Both scaled parts are shifted right before adding, so each channel stays at most 255 and
        // never carries into the next.
        result |= (((w * a) >> 8) + (((256 - w) * b) >> 8)) << shift;
    }
    return result;
}

// ---- packed integer lists ---------------------------------------------------

namespace {

std::int32_t PackedAt(QByteArrayView list, qsizetype index)
{
    // The index counts items, not bytes: item 2 starts at byte 8, and callers keep the index below
    // size / 4.
    return qFromLittleEndian<std::int32_t>(list.data() + index * 4);
}

} // namespace

QByteArray PackInts(const QList<std::int32_t>& values)
{
    QByteArray list;
    list.reserve(values.size() * 4);
    for (const std::int32_t v : values)
        AddPackedInt(list, v);
    return list;
}

QList<std::int32_t> UnpackInts(QByteArrayView list)
{
    QList<std::int32_t> values;
    // Trailing bytes that do not make a whole item are ignored, so 10 bytes give 2 items.
    for (qsizetype i = 0; i < list.size() / 4; ++i)
        values.append(PackedAt(list, i));
    return values;
}

void AddPackedInt(QByteArray& list, std::int32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    list.append(bytes, 4);
}

bool RemovePackedInt(QByteArray& list, std::int32_t value)
{
    bool removed = false;
    // Walking from the last item down keeps the indices of the unchecked items valid after each
    // removal; every occurrence is removed, not just the first.
    for (qsizetype i = list.size() / 4 - 1; i >= 0; --i) {
        if (PackedAt(list, i) == value) {
            list.remove(i * 4, 4);
            removed = true;
        }
    }
    return removed;
}

int IndexOfPackedInt(QByteArrayView list, std::int32_t value)
{
    // Returns the item's index, not its byte offset: a match at bytes 8 .. 11 gives 2.
    for (qsizetype i = 0; i < list.size() / 4; ++i)
        if (PackedAt(list, i) == value)
            return static_cast<int>(i);
    return -1;
}

void ObjectsToPackedInts(const TStringObjects& list, QByteArray& s)
{
    // Drops any previous contents; the result holds each item's object field in list order.
    s.clear();
    s.reserve(list.size() * 4);
    for (const TStringObject& item : list)
        AddPackedInt(s, item.object);
}

// ---- texts ------------------------------------------------------------------

QByteArray WideToBytes(const QString& w)
{
    QByteArray s;
    s.reserve(w.size() * 2);
    // Each UTF-16 unit becomes two bytes, low byte first, so A (U+0041) gives 41 00.
    for (const QChar c : w) {
        s.append(static_cast<char>(c.unicode() & 0xFF));
        s.append(static_cast<char>(c.unicode() >> 8));
    }
    return s;
}

QString BytesToWide(QByteArrayView s)
{
    QString w;
    w.reserve(s.size() / 2);
    // A last byte without a partner is dropped, so 5 bytes give 2 characters.
    for (qsizetype i = 0; i + 1 < s.size(); i += 2)
        w.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(s[i]) | static_cast<unsigned char>(s[i + 1]) << 8)));
    return w;
}

int LastPos(QStringView sub, QStringView s)
{
    // Gives the 1-based position of the last match and 0 when there is none: sub ab in xabab gives
    // 4, and an empty or longer sub gives 0.
    if (sub.isEmpty() || sub.size() > s.size())
        return 0;
    return static_cast<int>(s.lastIndexOf(sub)) + 1;
}

QString TextBefore(const QString& s, const QString& delim)
{
    // An empty or absent delimiter returns the whole of s.
    const qsizetype at = delim.isEmpty() ? -1 : s.indexOf(delim);
    return at < 0 ? s : s.left(at);
}

QString TextBetween(const QString& s, const QString& delim1, const QString& delim2)
{
    const qsizetype at = delim1.isEmpty() ? -1 : s.indexOf(delim1);
    // With delim1 empty or absent the result is empty, not the whole text.
    if (at < 0)
        return {};
    // Keeps the text after the first delim1; if delim2 is then empty or absent, all of that rest
    // is returned.
    const QString rest = s.mid(at + delim1.size());
    return TextBefore(rest, delim2);
}

namespace {

bool IsSeparator(QChar c, const QString& separators)
{
    // Characters above 255 are never separators, whatever the separator string holds.
    return c.unicode() <= 255 && separators.contains(c);
}

// Reads the item that starts at pos and moves pos past it, the blanks after
// it and one separator. Blanks that end an item (before a separator or the
// end) are not part of it; blanks at its start or inside it are.
QString ReadItem(const QString& s, qsizetype& pos, const QString& separators)
{
    QString item;
    while (pos < s.size() && !IsSeparator(s[pos], separators)) {
        // A quoted stretch is copied without its quotes and may hold separators and blanks; an
        // unclosed quote takes the rest of the text.
        if (s[pos] == QLatin1Char('"')) {
            const qsizetype close = s.indexOf(QLatin1Char('"'), pos + 1);
            const qsizetype end = close < 0 ? s.size() : close;
            item += QStringView(s).mid(pos + 1, end - pos - 1);
            pos = close < 0 ? s.size() : close + 1;
        } else if (s[pos] == QLatin1Char(' ')) {
            qsizetype next = pos;
            while (next < s.size() && s[next] == QLatin1Char(' '))
                ++next;
            // Blanks followed by a separator or the end close the item and are dropped, while
            // other blanks are kept: reading a "b,c" ,x with separator , gives a b,c.
            if (next >= s.size() || IsSeparator(s[next], separators)) {
                pos = next;
                break;
            }
            item += QStringView(s).mid(pos, next - pos);
            pos = next;
        } else {
            item += s[pos++];
        }
    }
    // Only one separator is consumed, so two in a row make the next item empty.
    if (pos < s.size() && IsSeparator(s[pos], separators))
        ++pos;
    return item;
}

QString WithoutTrailingBlanks(const QString& s)
{
    qsizetype end = s.size();
    // Any character up to 0x20, tabs and line breaks included, counts as a trailing blank.
    while (end > 0 && s[end - 1].unicode() <= 0x20)
        --end;
    return s.left(end);
}

} // namespace

QString GetTextItemEx(const QString& s, int n, const QString& separators)
{
    // Items count from 1, so 0 or below gives an empty text.
    if (n < 1)
        return {};
    const QString text = WithoutTrailingBlanks(s);
    qsizetype pos = 0;
    QString item;
    for (int k = 1; k <= n; ++k) {
        // Running out before item n gives an empty text: item 3 of a,b is empty.
        if (pos >= text.size())
            return {};
        item = ReadItem(text, pos, separators);
    }
    return item;
}

QString GetTextItem(const QString& s, int n)
{
    return GetTextItemEx(s, n, kTextItemSeparators);
}

QString CutFirstItemEx(QString& s, const QString& separators)
{
    const QString item = GetTextItemEx(s, 1, separators);
    // Removes as many characters as the item has, plus one for the separator after it.
    s.remove(0, item.size() + 1);
    return item;
}

QString CutFirstItem(QString& s)
{
    return CutFirstItemEx(s, kTextItemSeparators);
}

// ---- misc -------------------------------------------------------------------

void ShuffleIndexes(QList<int>& a)
{
    // Existing values are overwritten and only the size is kept: the list is filled with 0 .. size
    // - 1 and then shuffled.
    for (qsizetype i = 0; i < a.size(); ++i)
        a[i] = static_cast<int>(i);
    for (qsizetype i = a.size() - 1; i > 0; --i) {
        // Draws j uniformly from 0 .. i, so each ordering is equally likely (the Fisher–Yates
        // shuffle).
        const auto j = static_cast<qsizetype>(QRandomGenerator::global()->bounded(static_cast<quint64>(i + 1)));
        std::swap(a[i], a[j]);
    }
}

bool FindFilesRecursive(const QString& folder, const QString& mask, const FileWalkCallback& callback)
{
    // Turns *.* into *, so names without a dot are listed too.
    const QString filter = mask == QLatin1String("*.*") ? QStringLiteral("*") : mask;
    // Name filters match without regard to case (no QDir::CaseSensitive), as
    // masks do on the original platform.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        {filter}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    bool all = true;
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            // Symbolic links to folders are not followed; each real subfolder is walked with every
            // file, whatever the mask.
            if (!entry.isSymLink())
                FindFilesRecursive(entry.filePath(), QStringLiteral("*.*"), callback);
        } else if (all) {
            // Once the callback returns false, no more files of this folder are passed to it and
            // the result is false.
            all = callback(entry, folder);
        }
    }
    return all;
}

TUrlParts ParseURL(const QString& url)
{
    TUrlParts parts;
    const QString mark = QStringLiteral("://");
    const qsizetype protocolEnd = url.indexOf(mark);
    // Without :// the whole URL is taken as the protocol, and also as the text parsed for host and
    // path.
    parts.Protocol = protocolEnd < 0 ? url : url.left(protocolEnd);
    QString rest = protocolEnd < 0 ? url : url.mid(protocolEnd + mark.size());
    // A host never holds "@", so the user info ends at the last one; the
    // password may hold "/", "@", ":" and "%". A user name with "/" is no
    // user name: the "@" then belongs to the path of an address without one.
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at >= 0) {
        const QString userPart = rest.left(at);
        const qsizetype colon = userPart.indexOf(u':');
        const QString user = colon < 0 ? userPart : userPart.left(colon);
        if (!user.contains(u'/')) {
            parts.User = user;
            parts.Password = colon < 0 ? QString() : userPart.mid(colon + 1);
            rest = rest.mid(at + 1);
        }
    }
    const qsizetype slash = rest.indexOf(u'/');
    parts.Host = slash < 0 ? rest : rest.left(slash);
    parts.Path = slash < 0 ? QString() : rest.mid(slash + 1);
    const qsizetype colon = parts.Host.indexOf(u':');
    if (colon >= 0) {
        // A port that is not a number gives 0.
        parts.Port = StrToIntDef(QStringView(parts.Host).mid(colon + 1), 0);
        parts.Host = parts.Host.left(colon);
    }
    return parts;
}

} // namespace rudivi
