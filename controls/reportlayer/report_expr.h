#pragma once
// Expressions of report templates: fields ("Detail.fio", "deputate"),
// variables, literals ('text' with '' for a quote, numbers, true, false,
// null), "+" and "-", comparisons (= <> < > <= >=), and/or/not, "is null",
// "is not null" and function calls. An expression is parsed once into a tree
// and evaluated against a scope; a value is data and is never parsed again.
#include "controls/reportlayer/report_error.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace rudivi::report {

// Template text with the place of each of its characters, so that an error
// inside an expression names its line and column. columns has one entry per
// character and one for the end.
struct TSourceText {
    QString text;
    int line = 0;
    std::vector<int> columns;

    static TSourceText At(const QString& text, int line, int column);
    TSourceText Mid(qsizetype from, qsizetype length) const;
    TSourcePos PosOf(qsizetype index) const;
};

enum class TExprKind { Literal, Name, Not, Negate, Binary, IsNull, Call };

struct TExpr;
using TExprPtr = std::shared_ptr<const TExpr>;

struct TExpr {
    TExprKind kind = TExprKind::Literal;
    TSourcePos pos;
    QVariant value;   // Literal
    QString dataSet;  // Name: the part before the point, empty when none
    QString name;     // Name: the field or variable; Call: the function
    QString op;       // Binary: "+", "-", "=", "<>", "<", ">", "<=", ">=", "and", "or"
    bool negated = false; // IsNull: "is not null"
    std::vector<TExprPtr> args;
};

// Parses a whole expression; throws EReportError at the offending place.
TExprPtr ParseExpression(const TSourceText& source);

// What an expression's names and calls mean at the moment of evaluation.
class TExprScope {
public:
    virtual ~TExprScope() = default;
    virtual QVariant Value(const TExpr& name) const = 0;
    virtual QVariant Call(const TExpr& call, const QVariantList& args) const = 0;
};

// Evaluates; an error of a function or of the types is an EReportError at the
// expression's place.
QVariant Evaluate(const TExpr& expr, const TExprScope& scope);

// Visits every node (for the name check before a report is laid out).
void ForEachNode(const TExpr& expr, const std::function<void(const TExpr&)>& visit);

// The printed form of a value: dates and times with the program's formats,
// Booleans "True"/"False", null empty.
QString ValueText(const QVariant& value);
// A condition's truth: false for null, 0, false, an empty text, "0" and "False".
bool ValueTruth(const QVariant& value);
bool IsNullValue(const QVariant& value);

} // namespace rudivi::report
