#pragma once
// Report's statements on the meeting database: the list of votes with the
// agenda item in force (`tVoting`), the deputies of one vote (`tDetail`),
// the meetings of a year and the one write, the corrected item text
// (`special`). Every value is bound; each write is a transaction of its own,
// committed before it returns, whatever AutoCommit and CachedUpdates say.
#include "controls/reportlayer/report.h"
#include "server/store/database.h"

#include <QDate>

#include <optional>
#include <vector>

namespace rudivi::report_tool {

using report::TReportDataSet;

// Which meeting "Выбор" lists: by year and meeting number, or by date.
struct TVotingFilter {
    bool byNumber = true;
    int year = 2019;
    int session = 1;
    QDate date;
};

struct TMeeting {
    QString date;    // as the database gives it, "yyyy-mm-dd"
    QString session; // the meeting number's text
};

// What a double click on a row of the meetings list puts into the form: the
// date and the meeting number (1 when the number is no number). Nothing for
// a row whose date cannot be read, such as the one empty row of a year
// without meetings.
struct TMeetingChoice {
    QDate date;
    int session = 1;
};
std::optional<TMeetingChoice> ChooseMeeting(const TMeeting& row);

// The six lines of `tVoting`, the fifth the filter of the kind asked.
QString VotingSql(bool byNumber);
QString DetailSql();
QString MeetingsSql();
QString UpdateSpecialSql();

class TVotingQueries {
public:
    explicit TVotingQueries(server::TDatabase& db) : FDb(db) {}

    // The working registrations and votes of the meeting, each with its
    // agenda item ("chapter"), in voting_id order; dates, times, numbers and
    // flags as typed values.
    TReportDataSet Votings(const TVotingFilter& filter);
    // The deputies of one vote: "fio" and "votes" (as text), by fio.
    TReportDataSet Detail(int votingId);
    // The meetings of a year, by date and number.
    std::vector<TMeeting> Meetings(int year);
    // Stores the corrected item text of one vote; throws when it fails.
    void WriteSpecial(int votingId, const QString& text);

private:
    server::TDatabase& FDb;
};

} // namespace rudivi::report_tool
