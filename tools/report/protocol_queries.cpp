/*
 * Builds the SQL for a meeting's votes, a vote's per-deputy results, a year's meetings and the
 * agenda-text update. It runs these queries on the database and converts the text fields into
 * typed data sets for the report layer. Each column's type comes from its name, not from the
 * result. When a query returns no rows, a fixed column list is used instead, so the data set keeps
 * its shape.
 */
#include "tools/report/protocol_queries.h"

#include <QTime>

namespace rudivi::report_tool {

namespace {

enum class TColumnKind { Text, Integer, Boolean, Date, Time };

TColumnKind KindOf(const std::string& column)
{
    // Any name not listed here becomes text, including chapter, description, special, deputates
    // and votes.
    static const char* const integers[] = {"voting_id", "chapter_id", "session", "protocol", "event", "total",
                                           "positive", "negative", "neutral", "notvote"};
    for (const char* c : integers)
        if (column == c)
            return TColumnKind::Integer;
    if (column == "continue" || column == "test" || column == "success")
        return TColumnKind::Boolean;
    if (column == "event_date")
        return TColumnKind::Date;
    if (column == "event_time")
        return TColumnKind::Time;
    return TColumnKind::Text;
}

// An SQL null stays an invalid QVariant. Integers that do not parse become 0, and only the text
// forms "t" and "true" read as true.
QVariant Typed(const std::optional<std::string>& field, TColumnKind kind)
{
    if (!field)
        return {};
    const QString text = QString::fromStdString(*field);
    switch (kind) {
    case TColumnKind::Integer:
        return text.toInt();
    case TColumnKind::Boolean:
        return text == u"t" || text == u"true";
    case TColumnKind::Date:
        return QDate::fromString(text, Qt::ISODate);
    case TColumnKind::Time:
        // Only the first eight characters are read, so "12:30:05.123" becomes 12:30:05 and any
        // fraction or zone suffix is dropped.
        return QTime::fromString(text.left(8), QStringLiteral("HH:mm:ss"));
    case TColumnKind::Text:
        break;
    }
    return text;
}

TReportDataSet ToDataSet(const QString& name, const server::TDbResult& result, const std::vector<std::string>& names)
{
    TReportDataSet ds{name, {}, {}};
    std::vector<TColumnKind> kinds;
    for (const std::string& n : names) {
        ds.columns << QString::fromStdString(n);
        kinds.push_back(KindOf(n));
    }
    for (const server::TDbRow& row : result.rows) {
        QVariantList values;
        // Fields beyond the known names are dropped, and a shorter row stays shorter.
        for (size_t i = 0; i < row.fields.size() && i < kinds.size(); ++i)
            values.push_back(Typed(row.fields[i], kinds[i]));
        ds.rows.push_back(std::move(values));
    }
    return ds;
}

std::vector<std::string> ColumnNames(const server::TDbResult& result, std::vector<std::string> whenEmpty)
{
    // The first row's names serve every row.
    return result.rows.empty() ? std::move(whenEmpty) : result.rows.front().names;
}

} // namespace

// Each vote is joined to the nearest earlier non-test row with event 0. The vote's own special
// text, or failing that that row's description, becomes chapter, and that row's id becomes
// chapter_id. Example: with event-0 rows 10 and 20, vote 25 takes row 20. Only votes with event
// above 1 are listed. By number the query binds year and session, otherwise the date.
QString VotingSql(bool byNumber)
{
    return QStringLiteral(
               "with t as (select * from vote.voting where test=FALSE and event=0)\n"
               "select coalesce(v.special, t.description) as chapter, t.voting_id as chapter_id, v.* from vote.voting as v\n"
               "left join t on v.voting_id>t.voting_id and not exists(select * from t as t1 where "
               "v.voting_id>t1.voting_id and t1.voting_id>t.voting_id)\n"
               "where v.test=FALSE and v.event>1 AND\n") +
           (byNumber ? QStringLiteral("EXTRACT(YEAR FROM v.event_date)=:event_year AND v.session=:session")
                     : QStringLiteral("v.event_date=:event_date")) +
           QStringLiteral("\norder by voting_id");
}

QString DetailSql()
{
    // Deputies and votes are unnested in parallel, one row per deputy of the vote. Codes outside 0
    // to 6 show as their number.
    return QStringLiteral(
        "select d.surname_rus || ' ' || substr(d.name_rus, 1, 1) || '. ' || substr(d.sec_name_rus, 1, 1) || '.' as fio,\n"
        "case u.vote when 0 then 'отсутствует' when 1 then 'не регистр.' when 2 then 'регистр.'\n"
        "when 3 then 'не голосовал' when 4 then 'голос. ЗА' when 5 then 'голос. ПРОТИВ' when 6 then 'ВОЗДЕРЖАЛСЯ'\n"
        "else u.vote::text end as votes\n"
        "from vote.voting as v cross join lateral unnest(v.deputates, v.votes) as u(deputate_id, vote)\n"
        "join vote.deputate as d on d.deputate_id=u.deputate_id\n"
        "where v.voting_id=:voting_id\n"
        "order by fio");
}

QString MeetingsSql()
{
    // The rows come by date and number; without the order the list would
    // follow the grouping's whim.
    return QStringLiteral("select event_date, session from vote.voting\n"
                          "where test=false and EXTRACT(YEAR FROM event_date)=:year\n"
                          "group by event_date, session\n"
                          "order by event_date, session");
}

QString UpdateSpecialSql()
{
    return QStringLiteral("UPDATE vote.voting SET special=:description WHERE voting_id=:voting_id");
}

std::optional<TMeetingChoice> ChooseMeeting(const TMeeting& row)
{
    // An unreadable date gives no choice. Example: a valid ISO date with the number "x" gives that
    // date and meeting 1, because a missing or non-numeric number falls back to 1.
    const QDate date = QDate::fromString(row.date.trimmed(), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    bool ok = false;
    const int session = row.session.trimmed().toInt(&ok);
    return TMeetingChoice{date, ok ? session : 1};
}

TReportDataSet TVotingQueries::Votings(const TVotingFilter& filter)
{
    server::TDbValues values;
    // The values follow the placeholders in order: year and session, or the date alone.
    if (filter.byNumber)
        values = {int32_t(filter.year), int32_t(filter.session)};
    else
        values = {filter.date};
    const server::TDbResult r = FDb.Exec(VotingSql(filter.byNumber), values);
    static const std::vector<std::string> columns = {
        "chapter", "chapter_id", "voting_id", "event_date", "event_time", "session", "continue", "protocol",
        "test", "event", "description", "total", "positive", "negative", "neutral", "notvote", "success",
        "deputates", "votes", "special"};
    return ToDataSet(QStringLiteral("Main"), r, ColumnNames(r, columns));
}

TReportDataSet TVotingQueries::Detail(int votingId)
{
    const server::TDbResult r = FDb.Exec(DetailSql(), {int32_t(votingId)});
    return ToDataSet(QStringLiteral("Detail"), r, ColumnNames(r, {"fio", "votes"}));
}

std::vector<TMeeting> TVotingQueries::Meetings(int year)
{
    std::vector<TMeeting> out;
    // Date and number stay text here. ChooseMeeting parses them when a row is taken.
    for (const server::TDbRow& row : FDb.Exec(MeetingsSql(), {int32_t(year)}).rows)
        out.push_back({row.Text("event_date"), row.Text("session")});
    return out;
}

void TVotingQueries::WriteSpecial(int votingId, const QString& text)
{
    // An empty text is bound as the empty text, not as null: the chapter
    // then shows empty instead of the agenda item's description.
    FDb.Exec(UpdateSpecialSql(), {text, int32_t(votingId)});
}

} // namespace rudivi::report_tool
