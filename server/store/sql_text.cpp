/*
 * Builds statement text for libpq. Integer lists become typed ARRAY literals, file masks become
 * LIKE patterns, and named parameters become numbered ones. NamedToPositional scans the text one
 * character at a time. It copies quoted runs and "::" casts untouched and replaces each ":name"
 * with "$n", using a hash that gives a repeated name the number it got first.
 */
#include "server/store/sql_text.h"

#include <QHash>

namespace rudivi::server {

namespace {
// Numbers are written with QString::number, so no quoting is needed; only the empty list needs its
// cast.
template <class List>
QString ArrayToSql(const List& values, const char* emptyCast)
{
    if (values.empty())
        return QStringLiteral("ARRAY[]::") + QLatin1String(emptyCast);
    QString out = QStringLiteral("ARRAY[");
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += u',';
        out += QString::number(values[i]);
    }
    return out + u']';
}

// Only ASCII letters and "_" start a name, so a colon before a digit or a Cyrillic letter is
// copied as it stands.
bool IsNameStart(QChar c)
{
    return c == u'_' || (c.unicode() < 128 && c.isLetter());
}

bool IsNameChar(QChar c)
{
    return IsNameStart(c) || (c.unicode() < 128 && c.isDigit());
}
} // namespace

QString IntArrayToSql(const TArrayOfInteger& values)
{
    return ArrayToSql(values, "int[]");
}

QString SmallIntArrayToSql(const TArrayOfSmallInt& values)
{
    return ArrayToSql(values, "smallint[]");
}

TPositionalSql NamedToPositional(const QString& sql)
{
    TPositionalSql out;
    QString text;
    text.reserve(sql.size());
    QHash<QString, qsizetype> indexOf; // a statement of many rows names thousands
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // A quoted literal or identifier is copied as it stands; a doubled
            // quote inside it is part of it.
            qsizetype j = i + 1;
            // Example: in 'it''s' the loop steps over the doubled quote by two and stops on the
            // closing quote, which is copied too; an unclosed quote runs to the end of the text.
            while (j < n && !(sql[j] == c && !(j + 1 < n && sql[j + 1] == c)))
                j += (sql[j] == c) ? 2 : 1;
            text += sql.mid(i, j - i + 1);
            i = j;
            continue;
        }
        // Copying "::" whole keeps "x::int" from having its second colon read as the start of a
        // parameter ":int".
        if (c == u':' && i + 1 < n && sql[i + 1] == u':') {
            text += QStringLiteral("::");
            ++i;
            continue;
        }
        if (c == u':' && i + 1 < n && IsNameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && IsNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            const auto known = indexOf.constFind(name);
            // Example: "a=:card or b=:card and c=:id" becomes "a=$1 or b=$1 and c=$2", with names
            // {card, id}.
            qsizetype index = known == indexOf.cend() ? -1 : *known;
            if (index < 0) {
                out.names.append(name);
                index = out.names.size() - 1;
                indexOf.insert(name, index);
            }
            text += u'$' + QString::number(index + 1);
            // The loop's ++i then lands on the first character after the name.
            i = j - 1;
            continue;
        }
        text += c;
    }
    out.text = text.toStdString();
    return out;
}

QString FileMaskToLike(const QString& mask)
{
    QString out;
    out.reserve(mask.size());
    for (QChar c : mask) {
        // Example: the mask "a_*.txt" becomes "a\_%.txt"; the backslash matches LIKE's default
        // escape character.
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += (c == u'*') ? QChar(u'%') : c;
    }
    return out;
}

} // namespace rudivi::server
