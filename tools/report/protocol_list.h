#pragma once
// The main form of Report without its widgets: the list of votes of the
// chosen meeting, the current and the selected rows, the agenda-item editor
// with its "Записать", the status panels, and the printing of protocols
// through the report layer ("Main", "Detail", "ShowResult").
#include "controls/reportlayer/report.h"
#include "tools/report/protocol_queries.h"

#include <QString>

#include <optional>
#include <set>

namespace rudivi::report_tool {

enum class TReportMode { rmEdit, rmPreview, rmPrint };

// What the form shows; the form copies it into its controls.
struct TMainView {
    QString panel0; // date and time
    QString panel1; // meeting
    QString panel2; // protocol
    QString text1;  // the row's own description in lower case
    QString memo;   // the agenda-item text
    bool memoEnabled = false;
    bool printEnabled = false;
    bool writeEnabled = false;
    bool priorEnabled = false;
    bool nextEnabled = false;
    bool lastEnabled = false;
};

// The folders beside the program where the protocol's template is looked
// for, in order: "reports/" (which Report makes) and "Reports/" (which the
// other programs make).
QStringList TemplateFolders(const QString& programDir);

// The print title of one protocol: "Заседание № N, протокол № M".
QString ProtocolTitle(const QVariant& session, const QVariant& protocol);

class TProtocolList {
public:
    // The template is "protocol.report" in the first of `templateFolders`
    // that holds it.
    TProtocolList(TVotingQueries& queries, QStringList templateFolders, bool showResult);

    // "Выбор": lists the meeting of `filter`; the row with protocol number
    // `protocol` becomes current when there is one, and then the other way
    // of choosing takes its date, or its year and meeting number (written
    // back into `filter`). Without it the first row is current and `filter`
    // stays as it is. True when the protocol was found.
    bool Choose(TVotingFilter& filter, int protocol);

    const TReportDataSet& Rows() const { return FRows; }
    int Current() const { return FCurrent; } // -1: no rows
    int CurrentVotingId() const;
    QVariant Field(int row, const QString& column) const;

    // Enters the row (the grid's own current row, after a click).
    void MoveTo(int row);
    // Moves of the keys and the three buttons: each enters the new row, and
    // a selection of at most one row follows it, so that the grid shows the
    // current row chosen and "Печать" prints what it shows. A selection of
    // several rows, made by the user, stays.
    void First() { Step(0); }
    void Prior() { Step(FCurrent - 1); }
    void Next() { Step(FCurrent + 1); }
    void Last() { Step(int(FRows.rows.size()) - 1); }

    // The grid's selection (row indices).
    const std::set<int>& Selected() const { return FSelected; }
    void SetSelected(std::set<int> rows);

    // The editor's text changed (by the user).
    void MemoChanged(const QString& text);
    // "Записать": stores the text when it differs from the one shown.
    // False (with the failure shown and logged) when the write failed.
    bool Write(const QString& text);

    // "Печать" and the grid's double click: the mode the click means.
    static TReportMode ModeOfClick(bool ctrlAndAlt, int selectedCount);
    // Prints the protocols of the selected rows (the current one when none
    // is selected); n is the voting_id of the current row.
    void PrintProtocol(int n, TReportMode mode);
    // The report held in memory (the template of the last preview or print).
    report::TReport& Report() { return FReport; }
    // The template found, or where a new one is saved (in the first folder).
    QString TemplateFile() const;

    const TMainView& View() const { return FView; }
    const QString& ShownText() const { return FShownText; }
    int EditedVotingId() const { return FEditedVotingId; }

private:
    void Step(int row);
    void EnterRow();
    void AfterWrite();
    void Reopen(int votingId);
    bool LoadTemplate();
    bool PrepareProtocol(int row, report::TReportPages& pages);
    std::vector<int> RowsToPrint() const;

    std::optional<QString> FindTemplate() const;

    TVotingQueries& FQueries;
    QStringList FTemplateFolders;
    bool FShowResult;
    TVotingFilter FFilter;
    TReportDataSet FRows;
    int FCurrent = -1;
    std::set<int> FSelected;
    TMainView FView;
    QString FShownText;
    int FMemoVotingId = -1;
    int FEditedVotingId = -1;
    report::TReport FReport;
};

} // namespace rudivi::report_tool
