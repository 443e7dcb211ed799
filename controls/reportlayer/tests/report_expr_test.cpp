// Expressions: a table of texts and the values they give, and where a bad
// one fails.
#include "controls/reportlayer/report_expr.h"

#include <gtest/gtest.h>

#include <QDate>

namespace rudivi::report {
namespace {

// The scope answers names by "dataSet.name", or by the bare name when no data set is given; any
// other name throws EReportError at the node's place.
class TScope : public TExprScope {
public:
    QVariant Value(const TExpr& n) const override
    {
        const QString key = n.dataSet.isEmpty() ? n.name : n.dataSet + u'.' + n.name;
        if (key == u"Detail.fio")
            return QStringLiteral("Иванов И. И.");
        if (key == u"count")
            return 7;
        if (key == u"nothing")
            return QVariant();
        if (key == u"day")
            return QDate(2026, 12, 16);
        if (key == u"ShowResult")
            return false;
        throw EReportError(QStringLiteral("unknown ") + key, n.pos);
    }
    QVariant Call(const TExpr& call, const QVariantList& args) const override
    {
        // The function name matches in any case, so "TWICE('ab')" gives "abab".
        if (call.name.compare(u"twice", Qt::CaseInsensitive) == 0)
            return ValueText(args.value(0)) + ValueText(args.value(0));
        throw EReportError(QStringLiteral("unknown function"), call.pos);
    }
};

QString Eval(const char* text)
{
    const TExprPtr e = ParseExpression(TSourceText::At(QString::fromUtf8(text), 1, 1));
    return ValueText(Evaluate(*e, TScope()));
}

struct TExprCase {
    const char* text;
    const char* value;
};

class ExprTable : public ::testing::TestWithParam<TExprCase> {};

TEST_P(ExprTable, Evaluates)
{
    EXPECT_EQ(Eval(GetParam().text).toStdString(), GetParam().value) << GetParam().text;
}

// The expected texts follow ValueText: a comma as the decimal sign ("-5,5"), True/False for
// booleans, and dates as day.month.year; two nulls compared give False, and "true and null" gives
// False.
const TExprCase kCases[] = {
    {"1 + 2", "3"},
    {"count - 10", "-3"},
    {"-count + 1.5", "-5,5"},
    {"'a' + 1", "a1"},
    {"'It''s'", "It's"},
    {"'[Page]'", "[Page]"},
    {"Detail.fio", "Иванов И. И."},
    {"[Detail.fio] + '!'", "Иванов И. И.!"},
    {"count = 7", "True"},
    {"count <> 7", "False"},
    {"count >= '7'", "True"},
    {"count < 10 and count > 5", "True"},
    {"count > 10 or not ShowResult", "True"},
    {"not count = 7", "False"},
    {"nothing is null", "True"},
    {"count is not null", "True"},
    {"nothing = nothing", "False"},
    {"nothing + 'x'", "x"},
    {"day", "16.12.2026"},
    {"day > day", "False"},
    {"TWICE('ab')", "abab"},
    {"(1 + 2) = 3", "True"},
    {"true and null", "False"},
    {"'б' > 'а'", "True"},
};

INSTANTIATE_TEST_SUITE_P(Values, ExprTable, ::testing::ValuesIn(kCases));

struct TBadCase {
    const char* text;
    int column;
    const char* message;
};

class BadExprTable : public ::testing::TestWithParam<TBadCase> {};

TEST_P(BadExprTable, NamesThePlace)
{
    const TBadCase& c = GetParam();
    try {
        const TExprPtr e = ParseExpression(TSourceText::At(QString::fromUtf8(c.text), 4, 10));
        Evaluate(*e, TScope());
        FAIL() << c.text;
    } catch (const EReportError& e) {
        EXPECT_EQ(e.Pos().line, 4);
        EXPECT_EQ(e.Pos().column, c.column) << c.text << ": " << e.Text().toStdString();
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.Text().toStdString();
    }
}

// In "count ; 1" the semicolon is at offset 6, hence column 16; "Detail." fails at 17, where the
// field name should follow the dot.
const TBadCase kBad[] = {
    {"", 10, "пустое"},
    {"1 +", 13, "не закончено"},
    {"'open", 10, "кавычка"},
    {"12ab", 10, "неверное число"},
    {"(1 + 2", 16, ")"},
    {"count ; 1", 16, "знак"},
    {"Detail.", 17, "имя поля"},
    {"1 2", 12, "лишнее"},
    {"x is 5", 15, "null"},
    {"'a' - 1", 14, "вычитать"},
};

INSTANTIATE_TEST_SUITE_P(Errors, BadExprTable, ::testing::ValuesIn(kBad));

TEST(Expressions, DeepNestingIsRefusedNotOverflowing)
{
    // 5000 nested parentheses and 5000 "not"s must both end in EReportError; these tests want a
    // refusal, not a stack overflow.
    const QString deep = QString(5000, u'(') + u'1' + QString(5000, u')');
    EXPECT_THROW(ParseExpression(TSourceText::At(deep, 1, 1)), EReportError);
    const QString nots = QStringLiteral("not ").repeated(5000) + u'1';
    EXPECT_THROW(ParseExpression(TSourceText::At(nots, 1, 1)), EReportError);
}

} // namespace
} // namespace rudivi::report
