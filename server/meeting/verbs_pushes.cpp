/*
 * Implements the result and console pushes by turning figures into messages queued by login
 * through the shared TMessageOut. Each method builds its values in the fixed order and type codes
 * the receiving workstation reads, so reordering or retyping a value changes what it decodes.
 */
#include "server/meeting/verbs_pushes.h"

#include "link/message.h"
#include "server/store/message_out.h"
#include "server/meeting/results_rules.h"
#include "runtime/myfuncs.h"
#include "server/meeting/verbs_lists.h"

namespace rudivi::server {

using link::TVariant;

void MeetingPushes::SendRegist(const RegistFigures& f)
{
    // The two constant counts lead, then the live figures; the first constant goes as a Byte, not
    // an Integer.
    FOut.OutMessage(QStringLiteral("Boardex"), QStringLiteral("REGIST"),
                    {TVariant::Byte(kEstablishedDeputies), TVariant::Integer(kRegistrationQuorum),
                     TVariant::Integer(f.Registered), TVariant::Integer(f.NotRegistered),
                     TVariant::Boolean(f.QuorumReached)});
}

void MeetingPushes::SendVote(const VoteFigures& f)
{
    FOut.OutMessage(QStringLiteral("Boardex"), QStringLiteral("VOTE"),
                    {TVariant::Integer(f.Total), TVariant::Integer(f.For), TVariant::Integer(f.Against),
                     TVariant::Integer(f.Abstained), TVariant::Integer(f.NotVoted), TVariant::Integer(f.Base),
                     TVariant::Boolean(f.Passed), TVariant::Integer(f.ResultKind),
                     TVariant::Boolean(f.ShowNotVoted)});
}

void MeetingPushes::SendCards(const QStringList& cards, const std::vector<std::int32_t>& seats)
{
    // Cards travel as a CR LF line list and seats as packed integers, read position by position,
    // so the two must keep the same length and order.
    FOut.OutMessage(QStringLiteral("Mixer"), QStringLiteral("SENDCARDS"),
                    {TVariant::Text(LineList(cards)), TVariant::Bytes(PackInts(QList<std::int32_t>(seats.begin(), seats.end())))});
}

void MeetingPushes::SendCallList(const QStringList& lines, const std::vector<std::int32_t>& seats)
{
    // The leading text "call" names the list kind, as the relayed Mixer lists carry theirs.
    FOut.OutMessage(QStringLiteral("Call"), QStringLiteral("SENDLIST"),
                    {TVariant::Text(QStringLiteral("call")), TVariant::Text(LineList(lines)),
                     TVariant::Bytes(PackInts(QList<std::int32_t>(seats.begin(), seats.end())))});
}

void MeetingPushes::ClearMics()
{
    // The receiver gets a single Null value rather than an empty value list.
    FOut.OutMessage(QStringLiteral("Mixer"), QStringLiteral("CLRMICS"), {TVariant::Null()});
}

} // namespace rudivi::server
