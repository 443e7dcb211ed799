/*
 * Ends a registration or a vote in a fixed order: board, deputy votes, protocol file, store,
 * protocol number. Failures of the file and of the store are logged and do not stop the later
 * steps.
 */
#include "server/meeting/results_report.h"

#include <exception>

#include "server/meeting/meeting_calls.h"
#include "server/meeting/meeting_model.h"
#include "server/meeting/meeting_times.h"
#include "server/meeting/protocol_file.h"
#include "runtime/vocabulary.h"

namespace rudivi::server {

namespace {

QString YesNo(bool yes)
{
    return yes ? QStringLiteral("Да") : QStringLiteral("Нет");
}

QString VoteText(int code)
{
    // A code outside the vocabulary's range gives an empty vote text.
    return VoteTexts().InRange(code) ? VoteTexts()[code] : QString();
}

void AppendDeputyLines(const DeputySnapshot& deputies, const ResultRecord& record, QStringList& lines)
{
    const auto& list = deputies.Deputies();
    // Deputies and votes are paired by index and the loop stops at the shorter list. The result
    // routines fill the record from this same snapshot, so each active deputy gets a line.
    for (size_t i = 0; i < list.size() && i < record.Votes.size(); ++i)
        lines << list[i].Fio + QStringLiteral(" - ") + VoteText(record.Votes[i]);
}

// The protocol file is for working meetings only. The board and the store do
// not depend on it: a file that cannot be written is logged and the result
// goes on.
void WriteProtocol(const ResultInput& in, ResultCalls& out, const QDateTime& now, const QStringList& lines)
{
    if (in.Settings.Test)
        return;
    QStringList all;
    all << ProtocolTimestamp(now);
    if (!in.Note.isEmpty())
        all << in.Note;
    all << lines;
    if (!out.Protocol.Append(all))
        out.Log.AddLog(MeetingLogLevel::Error, QStringLiteral("Не удалось записать файл протокола %s"),
                       {out.Protocol.Path()});
}

// A row that cannot be stored is logged; the caller still ends the mode.
void Store(const ResultRecord& record, ResultCalls& out)
{
    try {
        out.Store.AddResult(record);
    } catch (const std::exception& e) {
        out.Log.AddLog(MeetingLogLevel::Error, QStringLiteral("Результат не записан в базу: %s"),
                       {QString::fromUtf8(e.what())});
    }
}

void Finish(const ResultInput& in, ResultCalls& out)
{
    // This runs even when storing the row failed, so the next result takes a new number either
    // way.
    if (!in.Settings.Test)
        out.Store.AdvanceProtocolNumber();
}

const DeputySnapshot& DeputiesOf(const ResultInput& in)
{
    // A result without a snapshot reads as an empty list: no deputy lines, no ids in the row, zero
    // elected.
    static const DeputySnapshot kNone;
    return in.Deputies ? *in.Deputies : kNone;
}

} // namespace

QStringList RegistProtocolLines(const ResultSettings& s, const RegistFigures& f, const DeputySnapshot& deputies,
                                const ResultRecord& record)
{
    QStringList lines;
    // Example: session 3, protocol 7, 70 registered and 20 not gives "3.7 2 67-70-20 Да".
    lines << QString::asprintf("%d.%d %d %d-%d-%d ", s.Session, s.Protocol, int(kRegistrationEvent),
                               kRegistrationQuorum, f.Registered, f.NotRegistered) +
                 YesNo(f.QuorumReached);
    AppendDeputyLines(deputies, record, lines);
    return lines;
}

QStringList VoteProtocolLines(const ResultSettings& s, const VoteFigures& f, const DeputySnapshot& deputies,
                              const ResultRecord& record)
{
    QStringList lines;
    // Example: open mode 3 with 55 for, 10 against and 5 abstained gives "3.7 3 100-55-10-5 Да",
    // where 100 is the established number.
    lines << QString::asprintf("%d.%d %d %d-%d-%d-%d ", s.Session, s.Protocol, int(f.Event), f.Total, f.For,
                               f.Against, f.Abstained) +
                 YesNo(f.Passed);
    AppendDeputyLines(deputies, record, lines);
    return lines;
}

void RegistResult(const ResultInput& in, ResultCalls& out, const QDateTime& now)
{
    const DeputySnapshot& deputies = DeputiesOf(in);
    const RegistFigures f = CountRegistration(in.Seats);
    // The board gets the figures first, so it shows them even if the file and the store fail.
    out.Board.SendRegist(f);
    ResultRecord record = RegistRecord(f);
    // Only votes are secret: a registration keeps who registered.
    FillDeputyVotes(deputies, in.Seats, false, record);
    WriteProtocol(in, out, now, RegistProtocolLines(in.Settings, f, deputies, record));
    Store(record, out);
    Finish(in, out);
}

void VoteResult(const ResultInput& in, ResultCalls& out, const QDateTime& now)
{
    const DeputySnapshot& deputies = DeputiesOf(in);
    // The snapshot's count of active deputies serves as the elected number of the pass rules.
    const VoteCounts counts = CountVotes(in.Seats, deputies.Count(), in.EntranceCount);
    const VoteFigures f = JudgeVote(in.ModeType, in.Secret, counts, in.Settings.ShowNotVoted);
    out.Board.SendVote(f);
    ResultRecord record = VoteRecord(f);
    FillDeputyVotes(deputies, in.Seats, in.Secret, record);
    WriteProtocol(in, out, now, VoteProtocolLines(in.Settings, f, deputies, record));
    Store(record, out);
    Finish(in, out);
}

} // namespace rudivi::server
