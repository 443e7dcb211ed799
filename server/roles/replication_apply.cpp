/*
 * Applies each replication message on the clone: NewMessage logs the verb and value count, then
 * Apply dispatches on the verb. Each branch reads its values through TValues, which refuses a
 * missing or wrong-kind value with an exception before anything is written. Database rows are
 * written with fixed statements and bound values. Meeting state is changed under
 * MeetingModel::With. Settings, deputies and files are changed through their own objects. Only the
 * numbers inside the master's statement text (value 0) are parsed out, by VotingArrays and CardOf.
 */
#include "server/roles/replication_apply.h"

#include "link/panels.h"
#include "server/store/database.h"
#include "server/store/deputies.h"
#include "runtime/hallplan.h"
#include "server/store/file_store.h"
#include "server/meeting/meeting_calls.h"
#include "server/meeting/meeting_model.h"
#include "server/store/meeting_settings.h"
#include "server/store/server_log.h"
#include "server/store/sql_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace rudivi::server {

namespace {

// The values of one message, read by index and kind.
class TValues {
public:
    // Keeps references only, so a TValues must not outlive the verb and values it was built from;
    // Apply's local copy lives exactly as long as the call.
    TValues(const QString& verb, const link::TArrayOfVariant& values) : FVerb(verb), FValues(values) {}

    // Used ahead of multi-value branches so that a short message is refused before the first
    // setting or file is changed, not halfway through.
    void AtLeast(int count) const
    {
        if (FValues.size() < count)
            Refuse(QStringLiteral("значений %1, нужно %2").arg(FValues.size()).arg(count));
    }
    // Strict kinds: the replication messages the master builds.
    std::int32_t Integer(int i) const { return static_cast<std::int32_t>(Of(i, link::VarType::Integer).AsInt64()); }
    // Reads a strict Integer and clamps it to the int16 range, so 40000 becomes 32767 and -40000
    // becomes -32768 rather than wrapping.
    std::int16_t Small(int i) const
    {
        return static_cast<std::int16_t>(std::clamp<std::int32_t>(Integer(i), std::numeric_limits<std::int16_t>::min(),
                                                                  std::numeric_limits<std::int16_t>::max()));
    }
    std::int16_t Word(int i) const { return static_cast<std::int16_t>(Of(i, link::VarType::Word).AsInt64()); }
    std::int64_t Int64(int i) const { return Of(i, link::VarType::Int64).AsInt64(); }
    bool Boolean(int i) const { return Of(i, link::VarType::Boolean).AsBoolean(); }
    QByteArray Bytes(int i) const { return Of(i, link::VarType::Bytes).AsBytes(); }
    QString Text(int i) const
    {
        const link::TVariant& v = At(i);
        if (!v.IsText())
            Refuse(QStringLiteral("значение %1 не текст").arg(i));
        return v.AsText();
    }
    // Any integer kind: the workstation messages passed on unchanged.
    std::int64_t Number(int i) const
    {
        const link::TVariant& v = At(i);
        switch (v.Type()) {
        case link::VarType::SmallInt: case link::VarType::Integer: case link::VarType::ShortInt:
        case link::VarType::Byte: case link::VarType::Word: case link::VarType::Cardinal:
        case link::VarType::Int64:
            return v.AsInt64();
        default:
            // Refuse is [[noreturn]], so this branch never falls out of the function without a
            // value.
            Refuse(QStringLiteral("значение %1 не число").arg(i));
        }
    }
    QDate Date(int i) const
    {
        // The value is a Date-kind double turned into a date-time; one that does not convert to a
        // valid moment is refused rather than stored as a null date.
        const QDateTime value = link::ValueToDateTime(Of(i, link::VarType::Date).AsDouble());
        if (!value.isValid())
            Refuse(QStringLiteral("значение %1 не дата").arg(i));
        return value.date();
    }
    QTime Time(int i) const
    {
        const QDateTime value = link::ValueToDateTime(Of(i, link::VarType::Date).AsDouble());
        if (!value.isValid())
            Refuse(QStringLiteral("значение %1 не время").arg(i));
        return value.time();
    }

    // Prefixes the verb, so the log line names the message, e.g. "SESSION: значений 3, нужно 5".
    [[noreturn]] void Refuse(const QString& why) const
    {
        throw TReplicationRefused((FVerb + QStringLiteral(": ") + why).toStdString());
    }

private:
    const link::TVariant& At(int i) const
    {
        // Indexing goes through here, so every read of value i first checks that at least i+1
        // values came.
        AtLeast(i + 1);
        return FValues[i];
    }
    // The kind must match exactly: an Int64 where an Integer is expected is refused, not
    // converted. Both kinds are printed as four hex digits in the reason.
    const link::TVariant& Of(int i, std::uint16_t type) const
    {
        const link::TVariant& v = At(i);
        if (v.Type() != type)
            Refuse(QStringLiteral("значение %1 типа %2, нужен %3").arg(i).arg(v.Type(), 4, 16, QChar('0'))
                       .arg(type, 4, 16, QChar('0')));
        return v;
    }

    const QString& FVerb;
    const link::TArrayOfVariant& FValues;
};

// Shared head of the vote.voting insert. VOTING appends the count columns and the two arrays, and
// EVENT just closes the parentheses.
const QString kVotingColumns = QStringLiteral(
    "INSERT INTO vote.voting\n"
    "(event_date, event_time, session, continue, protocol, test, event, description");
const QString kVotingParams = QStringLiteral(
    "VALUES\n"
    "(:event_date, :event_time, :session, :continue, :protocol, :test, :event, :description");

// The two lists the master wrote into its statement's end:
// ":success," list ",\n " list ")". Only numbers are taken from it.
std::vector<std::int64_t> ParseArray(const QString& text, const TValues& v)
{
    // Whole-string match on the trimmed text: ARRAY[...] of 1–6 digit integers, each optionally
    // negative, with an optional ::int[] or ::smallint[] cast. "ARRAY[]" matches and yields an
    // empty list. Any other text, such as a subquery, is refused.
    static const QRegularExpression shape(
        QStringLiteral("^ARRAY\\[((?:-?\\d{1,6})(?:,-?\\d{1,6})*)?\\](?:::(?:int|smallint)\\[\\])?$"));
    const QRegularExpressionMatch m = shape.match(text.trimmed());
    if (!m.hasMatch())
        v.Refuse(QStringLiteral("список не найден"));
    std::vector<std::int64_t> out;
    const QString items = m.captured(1);
    // Example: "ARRAY[12,-3]::int[]" captures "12,-3" and gives {12, -3}.
    if (!items.isEmpty())
        for (const QString& item : items.split(u','))
            out.push_back(item.toLongLong());
    return out;
}

std::pair<TArrayOfInteger, TArrayOfSmallInt> VotingArrays(const QString& statement, const TValues& v)
{
    // The last ":success," is taken, so that text appearing earlier in the statement cannot be
    // mistaken for the lists.
    const qsizetype at = statement.lastIndexOf(QStringLiteral(":success,"));
    if (at < 0 || !statement.endsWith(u')'))
        v.Refuse(QStringLiteral("списки не найдены"));
    // Skips the 9 characters of ":success," and drops the final ')'. So "...:success,ARRAY[1,2],\n
    // ARRAY[0,1])" leaves "ARRAY[1,2],\n ARRAY[0,1]".
    const QString tail = statement.mid(at + 9, statement.size() - at - 10);
    // The first ",\n" separates the two lists. The leading space of the second is removed by
    // ParseArray's trim.
    const qsizetype split = tail.indexOf(QStringLiteral(",\n"));
    if (split < 0)
        v.Refuse(QStringLiteral("списки не найдены"));
    TArrayOfInteger deputies;
    for (std::int64_t x : ParseArray(tail.left(split), v)) {
        if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max())
            v.Refuse(QStringLiteral("число вне диапазона"));
        deputies.push_back(static_cast<std::int32_t>(x));
    }
    TArrayOfSmallInt votes;
    // The votes must fit int16. A six-digit value such as 40000 passes the pattern but is refused
    // here.
    for (std::int64_t x : ParseArray(tail.mid(split + 2), v)) {
        if (x < std::numeric_limits<std::int16_t>::min() || x > std::numeric_limits<std::int16_t>::max())
            v.Refuse(QStringLiteral("число вне диапазона"));
        votes.push_back(static_cast<std::int16_t>(x));
    }
    return {std::move(deputies), std::move(votes)};
}

// The card the master wrote into "... WHERE card=" + number.
std::int32_t CardOf(const QString& statement, const QString& expectedHead, const TValues& v)
{
    static const QRegularExpression number(QStringLiteral("^-?\\d{1,10}$"));
    // The statement must be exactly the expected head followed by the number. For example, "DELETE
    // FROM vote.deputate WHERE card=17" gives 17, while "...card=17;" or "...card=17 OR 1=1" is
    // refused.
    if (!statement.startsWith(expectedHead))
        v.Refuse(QStringLiteral("не то предложение"));
    const QString card = statement.mid(expectedHead.size());
    bool ok = false;
    const qlonglong value = card.toLongLong(&ok);
    // The pattern allows no spaces or signs other than a leading minus. The range check rejects
    // 10-digit values beyond int32, such as 9999999999.
    if (!number.match(card).hasMatch() || !ok || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        v.Refuse(QStringLiteral("карта не число"));
    return static_cast<std::int32_t>(value);
}

// Values 1 to 8 plus the convocation are bound in this order. INSERTDEP has the convocation at 9.
// UPDATEDEP has it at 10, and appends its own value 9 afterwards.
TDbValues DeputyValues(const TValues& v, int convocationAt)
{
    return {v.Integer(1), v.Text(2), v.Text(3), v.Text(4), v.Boolean(5), v.Text(6), v.Bytes(7), v.Bytes(8),
            v.Integer(convocationAt)};
}

// Every "¤" in the received text becomes a line break before the text is stored in the meeting
// state.
QString ChapterText(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("¤"), QStringLiteral("\n"));
    return out;
}

} // namespace

TReplicationReceiver::TReplicationReceiver(TDatabase& db, TServerLog& log, TMeetingSettings& settings,
                                           MeetingModel& meeting, TDeputies& deputies, TFileStore& files)
    : FDb(db), FLog(log), FSettings(settings), FMeeting(meeting), FDeputies(deputies), FFiles(files)
{
}

// The notice is logged before applying, so even a refused or failing message leaves its verb and
// count in the log.
void TReplicationReceiver::NewMessage(const QString& verb, const link::TArrayOfVariant& values)
{
    FLog.AddLog(LogNotice, verb + QLatin1Char(' ') + QString::number(values.size()));
    try {
        Apply(verb, values);
    } catch (const TReplicationRefused& e) {
        // The refusal text already starts with the verb. Exceptions not derived from
        // std::exception are not caught here and reach the link's caller.
        FLog.AddLog(LogError, QStringLiteral("Сообщение отклонено: ") + QString::fromStdString(e.what()));
    } catch (const std::exception& e) {
        FLog.AddLog(LogError, verb + QStringLiteral(" не выполнено: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TReplicationReceiver::Panel(int index, const QString& text)
{
    if (FOnPanel)
        FOnPanel(index, text);
}

void TReplicationReceiver::Apply(const QString& verb, const link::TArrayOfVariant& values)
{
    const TValues v(verb, values);
    if (verb == QLatin1String("BYE")) {
        // exchange(true) returns the previous value, so a repeated BYE calls the hook only the
        // first time. FBye is also what ByeReceived reports.
        if (!FBye.exchange(true) && FOnBye)
            FOnBye();
    } else if (verb == QLatin1String("VOTING")) {
        // The two arrays go into the statement text as SQL built from parsed numbers only. Every
        // other value (1 to 14) is bound as a parameter.
        const auto [deputies, votes] = VotingArrays(v.Text(0), v);
        FDb.Exec(kVotingColumns + QStringLiteral(",\ntotal, positive, negative, neutral, notvote, success, "
                                                 "deputates, votes)\n") +
                     kVotingParams + QStringLiteral(",\n:total, :positive, :negative, :neutral, :notvote, :success,") +
                     IntArrayToSql(deputies) + QStringLiteral(",\n ") + SmallIntArrayToSql(votes) + u')',
                 {v.Date(1), v.Time(2), v.Small(3), v.Boolean(4), v.Small(5), v.Boolean(6), v.Word(7), v.Text(8),
                  v.Small(9), v.Small(10), v.Small(11), v.Small(12), v.Small(13), v.Boolean(14)});
    } else if (verb == QLatin1String("EVENT")) {
        FDb.Exec(kVotingColumns + QStringLiteral(")\n") + kVotingParams + u')',
                 {v.Date(1), v.Time(2), v.Small(3), v.Boolean(4), v.Small(5), v.Boolean(6), v.Word(7), v.Text(8)});
    } else if (verb == QLatin1String("ADDIDX")) {
        FDb.Exec(QStringLiteral("INSERT INTO vote.conference\n"
                                "(event_date, event_time, event, test, fio, place, panel)\n"
                                "VALUES\n"
                                "(:event_date, :event_time, :event, :test, :fio, :place, :panel)"),
                 {v.Date(1), v.Time(2), v.Word(3), v.Boolean(4), v.Text(5), v.Small(6), v.Small(7)});
    } else if (verb == QLatin1String("ADDFIO")) {
        FDb.Exec(QStringLiteral("INSERT INTO vote.conference\n"
                                "(event_date, event_time, event, test, fio)\n"
                                "VALUES\n"
                                "(:event_date, :event_time, :event, :test, :fio)"),
                 {v.Date(1), v.Time(2), v.Word(3), v.Boolean(4), v.Text(5)});
    } else if (verb == QLatin1String("INSERTDEP")) {
        // Reopen follows each deputy change so the in-memory list reads the table as it now is.
        FDb.Exec(TDeputies::InsertStatement(), DeputyValues(v, 9));
        FDeputies.Reopen();
    } else if (verb == QLatin1String("UPDATEDEP")) {
        TDbValues values = DeputyValues(v, 10);
        values.push_back(v.Int64(9));
        FDb.Exec(TDeputies::UpdateStatement(), values);
        FDeputies.Reopen();
    } else if (verb == QLatin1String("DELETEDEP")) {
        const std::int32_t card = CardOf(v.Text(0), QStringLiteral("DELETE FROM vote.deputate WHERE card="), v);
        FDb.Exec(QStringLiteral("DELETE FROM vote.deputate WHERE card=:card"), {card});
        FDeputies.Reopen();
    } else if (verb == QLatin1String("INACTIVEDEP")) {
        const std::int32_t card =
            CardOf(v.Text(0), QStringLiteral("UPDATE vote.deputate SET active=false WHERE card="), v);
        FDb.Exec(QStringLiteral("UPDATE vote.deputate SET active=false WHERE card=:card"), {card});
        FDeputies.Reopen();
    } else if (verb == QLatin1String("SESSION")) {
        // All five values are checked first, so a short SESSION message changes no setting.
        v.AtLeast(5);
        FSettings.spinSessionChange(v.Integer(0));
        FSettings.cbOrdinareClick(v.Boolean(1));
        FSettings.cbContinueClick(v.Boolean(2));
        // TestModeClick is called only when the received mode differs from the current one.
        if (FSettings.Test() != v.Boolean(3))
            FSettings.TestModeClick();
        FSettings.spinProtocolChange(v.Integer(4));
        // The row is written from what the settings hold after the setters ran, not from the raw
        // received values.
        FDb.Exec(QStringLiteral("UPDATE files.configuration SET session=:session, continue=:continue, "
                                "protocol=:protocol"),
                 {FSettings.Session(), FSettings.Continuation(), FSettings.Protocol()});
    } else if (verb == QLatin1String("TEST")) {
        if (FSettings.Test() != v.Boolean(0))
            FSettings.TestModeClick();
    } else if (verb == QLatin1String("GARNITURA")) {
        FSettings.spinGarnituraChange(static_cast<std::int32_t>(v.Number(0)));
    } else if (verb == QLatin1String("TMPCARD")) {
        const std::int32_t old = v.Integer(0), now = v.Integer(1);
        const bool given = v.Boolean(2);
        // An old card missing from the list ends the message with a warning and no change; it is
        // not refused as an error.
        if (FDeputies.SearchCard(old) < 0) {
            FLog.AddLog(LogWarning, QStringLiteral("Старая карта не найдена в списке"));
            return;
        }
        // The flag chooses the direction: true gives card now in place of old, and false returns
        // the temporary card of old.
        const bool done = given ? FDeputies.GiveTmpCard(old, now) : FDeputies.ReturnTmpCard(old);
        if (!done)
            FLog.AddLog(LogWarning, QStringLiteral("%s: карта %d не изменена"), {verb, old});
    } else if (verb == QLatin1String("SAVEFILE")) {
        FFiles.SaveToDB(v.Text(0), v.Bytes(1));
    } else if (verb == QLatin1String("SAVETEXT")) {
        FFiles.SaveTextToDB(v.Text(0), v.Text(1));
    } else if (verb == QLatin1String("DELETEFILE")) {
        FFiles.DeleteFromDB(v.Text(0));
    } else if (verb == QLatin1String("AGENDA")) {
        const QString names[] = {QStringLiteral("agenda.agdm"), QStringLiteral("agenda.agda"),
                                 QStringLiteral("agenda.agdi"), QStringLiteral("agenda.spch")};
        // Checked before the loop, so a message with fewer than four texts saves none of the four
        // files.
        v.AtLeast(4);
        for (int i = 0; i < 4; ++i)
            FFiles.SaveTextToDB(names[i], v.Text(i));
    } else if (verb == QLatin1String("AGENDAUX")) {
        FFiles.SaveTextToDB(QStringLiteral("agenda.agda"), v.Text(0));
    } else if (verb == QLatin1String("SAVEPLAN")) {
        FFiles.SavePlanToDB(HallPlanLines(v.Text(0)));
    } else if (verb == QLatin1String("SAVEPLACE")) {
        // Seat and microphone come as any integer kind. The seat is range-checked against the seat
        // table under the meeting lock.
        const std::int64_t seat = v.Number(0);
        const std::int64_t mic = v.Number(1);
        const QString ip = v.Text(2), name = v.Text(3);
        const bool known = FMeeting.With([&](MeetingState& s) {
            if (seat < 0 || seat >= static_cast<std::int64_t>(s.Seats.size()))
                return false;
            MeetingSeat& place = s.Seats[static_cast<size_t>(seat)];
            place.Mic = static_cast<int>(mic);
            place.IP = ip;
            place.Rem = name;
            return true;
        });
        // An unknown seat is refused before the database write, so neither memory nor the stored
        // place changes.
        if (!known)
            v.Refuse(QStringLiteral("места %1 нет в таблице").arg(seat));
        FFiles.SavePlaceToDB(static_cast<int>(seat), static_cast<int>(mic), ip, name);
    } else if (verb == QLatin1String("ENTRANCE")) {
        const QByteArray list = v.Bytes(0);
        FMeeting.With([&](MeetingState& s) { s.Entrance = list; });
        // The list holds 4 bytes per entry, so 12 bytes show as 3 in the entrance panel. The hook
        // then runs after the state and panel are set.
        Panel(kPanelEntrance, EntrancePanelText(static_cast<int>(list.size() / 4)));
        if (FOnEntrance)
            FOnEntrance();
    } else if (verb == QLatin1String("STOPSEND")) {
        const bool stop = v.Boolean(0);
        FMeeting.With([&](MeetingState& s) { s.StopSend = stop; });
    } else if (verb == QLatin1String("PAUSE")) {
        const bool pause = v.Boolean(0);
        FMeeting.With([&](MeetingState& s) { s.Mode.Paused = pause; });
    } else if (verb == QLatin1String("STOP")) {
        // Routes the panel changes StopMode makes to FOnPanel through Panel. These calls happen
        // inside the meeting lock, since StopMode runs under With.
        struct ClonePanels : StatusPanels {
            TReplicationReceiver& receiver;
            explicit ClonePanels(TReplicationReceiver& r) : receiver(r) {}
            void SetPanel(int index, const QString& text) override { receiver.Panel(index, text); }
        } panels(*this);
        FMeeting.With([&](MeetingState& s) { StopMode(s.Mode, panels); });
    } else if (verb == QLatin1String("CLEAR")) {
        FMeeting.With([](MeetingState& s) {
            s.ItemRussian.clear();
            s.ItemVelmor.clear();
            s.SpeakerRussian.clear();
            s.SpeakerVelmor.clear();
        });
    } else if (verb == QLatin1String("CHAPTER")) {
        // A new chapter clears both speaker texts, so a speaker from the previous item is not
        // shown with the new one.
        const QString russian = ChapterText(v.Text(0)), velmor = ChapterText(v.Text(1));
        FMeeting.With([&](MeetingState& s) {
            s.ItemRussian = russian;
            s.ItemVelmor = velmor;
            s.SpeakerRussian.clear();
            s.SpeakerVelmor.clear();
        });
    } else if (verb == QLatin1String("SPEAKER")) {
        const QString russian = v.Text(0), velmor = v.Text(1);
        FMeeting.With([&](MeetingState& s) {
            s.SpeakerRussian = russian;
            s.SpeakerVelmor = velmor;
        });
    }
    // "RUN" and any other verb: the log line only.
}

} // namespace rudivi::server
