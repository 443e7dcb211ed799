#pragma once
// Statement texts: integer lists written as ARRAY constructors, named
// parameters (":card") turned into the positional ones libpq binds, and file
// masks turned into LIKE patterns.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace rudivi::server {

using TArrayOfInteger = std::vector<int32_t>;
using TArrayOfSmallInt = std::vector<int16_t>;

// "ARRAY[5,-1,7]"; an empty list is "ARRAY[]::int[]" (resp. "::smallint[]"),
// which PostgreSQL accepts where a bare "ARRAY[]" has no type.
QString IntArrayToSql(const TArrayOfInteger& values);
QString SmallIntArrayToSql(const TArrayOfSmallInt& values);

// A statement with named parameters, rewritten for libpq: every ":name" (not
// inside quotes, not a "::" cast) becomes "$n", n counting distinct names in
// the order they first appear; `names` lists them in that order.
struct TPositionalSql {
    std::string text;
    QStringList names;
};
TPositionalSql NamedToPositional(const QString& sql);

// A file mask of the file verbs as a LIKE pattern: "*" matches any text, while
// "%", "_" and the escape character "\" of the mask stand for themselves.
QString FileMaskToLike(const QString& mask);

} // namespace rudivi::server
