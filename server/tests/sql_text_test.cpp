// Integer lists, named parameters and file masks as the statements need them.
#include "server/store/sql_text.h"

#include <gtest/gtest.h>

using namespace rudivi::server;

TEST(SqlText, IntegerListsAsArrayConstructors)
{
    // Negative values keep their sign, and elements are joined by commas with no spaces.
    EXPECT_EQ(IntArrayToSql({5, -1, 7}), "ARRAY[5,-1,7]");
    EXPECT_EQ(IntArrayToSql({42}), "ARRAY[42]");
    // Both 32-bit extremes print in full; the minimum is written as -2147483647 - 1 because
    // 2147483648 does not fit an int literal.
    EXPECT_EQ(IntArrayToSql({-2147483647 - 1, 2147483647}), "ARRAY[-2147483648,2147483647]");
    // An empty list gets an explicit cast, since PostgreSQL cannot infer the element type of
    // ARRAY[]; the smallint form casts to smallint[].
    EXPECT_EQ(IntArrayToSql({}), "ARRAY[]::int[]");
    EXPECT_EQ(SmallIntArrayToSql({4, 5, 6}), "ARRAY[4,5,6]");
    EXPECT_EQ(SmallIntArrayToSql({}), "ARRAY[]::smallint[]");
}

TEST(SqlText, NamedParametersNumberedByFirstAppearance)
{
    // Each case gives the named SQL, the expected positional text, and the distinct names in order
    // of first use.
    struct Case {
        const char* sql;
        const char* text;
        QStringList names;
    } cases[] = {
        {"select data from files.dbfs where filename=:filename", "select data from files.dbfs where filename=$1",
         {"filename"}},
        {"UPDATE t SET a=:a, b=:b WHERE id=:id OR a=:a", "UPDATE t SET a=$1, b=$2 WHERE id=$3 OR a=$1",
         {"a", "b", "id"}},
        {"SET plan=convert_from(:plan, 'WIN1251') where hall_id = 0",
         "SET plan=convert_from($1, 'WIN1251') where hall_id = 0", {"plan"}},
        {"select ':not_a_param', \"col:x\", ARRAY[]::int[], x::text from t where y=:y",
         "select ':not_a_param', \"col:x\", ARRAY[]::int[], x::text from t where y=$1", {"y"}},
        {"select 'it''s :x' where a=:b", "select 'it''s :x' where a=$1", {"b"}},
        {"select 1 :", "select 1 :", {}},
    };
    // A repeated :a reuses $1, so four placeholders give three names; colons inside quotes,
    // double-quoted identifiers and :: casts are left alone, and a bare trailing colon stays as
    // written.
    for (const auto& c : cases) {
        const TPositionalSql out = NamedToPositional(QString::fromUtf8(c.sql));
        EXPECT_EQ(out.text, c.text) << c.sql;
        EXPECT_EQ(out.names, c.names) << c.sql;
    }
}

TEST(SqlText, FileMaskMatchesWildcardsOfItsOwnOnly)
{
    // The mask's * becomes LIKE's %.
    EXPECT_EQ(FileMaskToLike("*.set"), "%.set");
    EXPECT_EQ(FileMaskToLike("agenda.agdm"), "agenda.agdm");
    // A literal % or _ in the mask is escaped with a backslash so LIKE matches it as itself, while
    // * still turns into %.
    EXPECT_EQ(FileMaskToLike("50%_off*"), "50\\%\\_off%");
    // The backslash is LIKE's escape character, so a literal one is doubled.
    EXPECT_EQ(FileMaskToLike("a\\b"), "a\\\\b");
}
