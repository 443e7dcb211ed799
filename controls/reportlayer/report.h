#pragma once
// A report: a template, the data it sees (named data sets, variables) and
// the functions a program registers, laid out into pages. The template is
// kept as its text, which the designer edits; it is parsed again for each
// layout, so an error always names the line and column of the text shown.
#include "controls/reportlayer/report_pages.h"
#include "controls/reportlayer/report_template.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace rudivi::report {

// A data set: a name and rows of named values.
struct TReportDataSet {
    QString name;
    QStringList columns;
    std::vector<QVariantList> rows;

    int Column(const QString& column) const; // -1 when missing (names without regard to case)
};

using TReportFunction = std::function<QVariant(const QVariantList& args)>;

// How the designer lists a registered function.
struct TFunctionInfo {
    QString name;        // set when registered
    QString declaration; // e.g. "function Crypt(s: String): String"
    QString category;
    QString description;
};

// The file extension of our templates.
inline constexpr char kTemplateExtension[] = ".report";

class TReport {
public:
    TReport();

    // Loads a template file. A missing file leaves an empty report and is no
    // error; a file that is no template of ours (another extension, another
    // format, too large) is refused: false, the report unchanged, and the
    // reason in `error`.
    bool LoadFromFile(const QString& fileName, QString* error);
    // As LoadFromFile, except that a missing file keeps the report held in
    // memory (the template of an earlier print, or the empty report), with
    // `missing` set.
    bool LoadFromFileOrKeep(const QString& fileName, bool* missing, QString* error);
    void SetText(const QString& text) { FText = text; }
    const QString& Text() const { return FText; }
    const QString& FileName() const { return FFileName; }
    // The folder pictures of the template are read from.
    void SetFolder(const QString& folder) { FFolder = folder; }

    // Header lines kept in the text.
    void SetDescription(const QString& description);
    void SetCreated(const QDateTime& created);

    void SetDataSet(TReportDataSet dataSet); // replaces one of the same name
    void ClearDataSets() { FDataSets.clear(); }
    const std::vector<TReportDataSet>& DataSets() const { return FDataSets; }
    void SetVariable(const QString& name, const QVariant& value);
    // A function templates may call; names match without regard to case.
    void RegisterFunction(const QString& name, TReportFunction function, TFunctionInfo info = {});
    // The registered functions' descriptions, in the order registered.
    const std::vector<TFunctionInfo>& Functions() const { return FFunctionInfos; }

    // Parses the text, checks its names against the data and lays it out.
    // Throws EReportError (with the line and column when the template is at
    // fault).
    TReportPages Prepare() const;

private:
    friend class TLayout;
    QString FText;
    QString FFileName;
    QString FFolder;
    std::vector<TReportDataSet> FDataSets;
    QHash<QString, QVariant> FVariables;      // by lower-case name
    QHash<QString, QString> FVariableNames;    // lower-case -> as set
    QHash<QString, TReportFunction> FFunctions; // by lower-case name
    std::vector<TFunctionInfo> FFunctionInfos;
};

} // namespace rudivi::report
