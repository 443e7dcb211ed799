#include "server/roles/logon_state.h"

#include "runtime/myfuncs.h"
#include "runtime/vocabulary.h"
#include "server/meeting/console_control.h"
#include "server/meeting/meeting_model.h"
#include "server/meeting/verbs_lists.h"
#include "server/store/meeting_settings.h"
#include "server/store/message_out.h"

namespace rudivi::server {

namespace {

using link::TVariant;

// The cards in the seats, as "GETCARDS" answers them: only while the pushes
// of card changes are not held back.
void QueueCards(const MeetingState& s, TMessageOut& out)
{
    if (s.Mode.ModeType >= kModeRegistration || s.StopSend)
        return;
    QStringList cards;
    QList<std::int32_t> seats;
    for (int i = 0; i < int(s.Seats.size()); ++i)
        if (s.Seats[size_t(i)].Card > 0) {
            cards << CardToStr(s.Seats[size_t(i)].Card);
            seats << i;
        }
    out.OutMessage(LoginMixer(), QStringLiteral("SENDCARDS"),
                   {TVariant::Text(LineList(cards)), TVariant::Bytes(PackInts(seats))});
}

// The clone mirrors the entrance list, the two flags and the current item
// and speaker (the settings come in the settings' own turn).
void QueueCloneMeeting(const MeetingState& s, TMessageOut& out)
{
    SendMsgClone(out, QStringLiteral("ENTRANCE"), {TVariant::Bytes(s.Entrance)});
    SendMsgClone(out, QStringLiteral("STOPSEND"), {TVariant::Boolean(s.StopSend)});
    SendMsgClone(out, QStringLiteral("PAUSE"), {TVariant::Boolean(s.Mode.Paused)});
    if (s.ItemRussian.isEmpty() && s.ItemVelmor.isEmpty())
        SendMsgClone(out, QStringLiteral("CLEAR"), {});
    else
        SendMsgClone(out, QStringLiteral("CHAPTER"), {TVariant::Text(s.ItemRussian), TVariant::Text(s.ItemVelmor)});
    if (!s.SpeakerRussian.isEmpty() || !s.SpeakerVelmor.isEmpty())
        SendMsgClone(out, QStringLiteral("SPEAKER"),
                     {TVariant::Text(s.SpeakerRussian), TVariant::Text(s.SpeakerVelmor)});
}

// The Mixer's lists of the given kinds, as last relayed.
void QueueMixerLists(const MeetingState& s, const QString& login, std::initializer_list<const char*> kinds,
                     TMessageOut& out)
{
    for (const char* kind : kinds) {
        const auto kept = s.MixerLists.find(QString::fromLatin1(kind));
        if (kept != s.MixerLists.end())
            out.OutMessage(login, QStringLiteral("SENDLIST"),
                           {TVariant::Text(kept->first), TVariant::Text(kept->second.Lines),
                            TVariant::Bytes(kept->second.Seats)});
    }
}

// The current item as "CHAPTER" shows it: a technical item (its Russian
// text begins with "@") or one without a Velmor text is shown cleared. An
// item the Server has not heard of since its start is not told.
bool ItemShown(const MeetingState& s)
{
    return !s.ItemRussian.startsWith(u'@') && !s.ItemVelmor.isEmpty();
}

// Every board verb but "SPEAKER" clears the board first: while a mode counts
// down or a result is shown, a board that logs in again keeps what it shows.
void QueueBoardItem(const MeetingState& s, std::int32_t garnitura, TMessageOut& out)
{
    if (!s.ItemKnown || s.Mode.ModeType != kModeNone || s.BoardShowsResult)
        return;
    if (ItemShown(s))
        out.OutMessage(LoginBoardex(), QStringLiteral("CHAPTER"),
                       {TVariant::Integer(garnitura), TVariant::Text(s.ItemRussian), TVariant::Text(s.ItemVelmor)});
    else
        out.OutMessage(LoginBoardex(), QStringLiteral("CLEAR"), {TVariant::Null()});
    if (!s.SpeakerRussian.isEmpty() || !s.SpeakerVelmor.isEmpty())
        out.OutMessage(LoginBoardex(), QStringLiteral("SPEAKER"),
                       {TVariant::Text(s.SpeakerRussian), TVariant::Text(s.SpeakerVelmor)});
}

// Call: its chapter, the courier calls pending and, when requests are
// printed, the request lists.
void QueueCallState(const MeetingState& s, bool printRequest, TMessageOut& out)
{
    if (s.ItemKnown) {
        if (ItemShown(s))
            out.OutMessage(LoginCall(), QStringLiteral("CHAPTER"), {TVariant::Text(s.ItemRussian)});
        else
            out.OutMessage(LoginCall(), QStringLiteral("CLEAR"), {TVariant::Null()});
    }
    QStringList lines;
    std::vector<std::int32_t> seats;
    CallListOf(s.Seats, lines, seats);
    out.OutMessage(LoginCall(), QStringLiteral("SENDLIST"),
                   {TVariant::Text(QStringLiteral("call")), TVariant::Text(LineList(lines)),
                    TVariant::Bytes(PackInts(QList<std::int32_t>(seats.begin(), seats.end())))});
    if (printRequest)
        QueueMixerLists(s, LoginCall(), {"request", "request2"}, out);
}

} // namespace

void QueueLogonState(const QString& login, MeetingModel& meeting, const TMeetingSettings& settings,
                     bool printRequest, TMessageOut& out)
{
    if (login == LoginClone()) {
        settings.ReplicateSession();
        settings.ReplicateGarnitura();
        meeting.With([&](MeetingState& s) { QueueCloneMeeting(s, out); });
        return;
    }
    if (login == LoginMixer()) {
        meeting.With([&](MeetingState& s) {
            out.OutMessage(LoginMixer(), QStringLiteral("ENTRANCE"), {TVariant::Bytes(s.Entrance)});
            QueueCards(s, out);
        });
        return;
    }
    if (login == LoginBoardex()) {
        const std::int32_t garnitura = settings.Garnitura();
        meeting.With([&](MeetingState& s) { QueueBoardItem(s, garnitura, out); });
        return;
    }
    if (login == LoginChairman()) {
        meeting.With([&](MeetingState& s) {
            if (s.ChairSend && s.EntranceCount() > 0)
                out.OutMessage(LoginChairman(), QStringLiteral("ENTRANCE"), {TVariant::Integer(s.EntranceCount())});
            QueueMixerLists(s, LoginChairman(), {"on", "request", "request2"}, out);
        });
    } else if (login == LoginHall()) {
        meeting.With([&](MeetingState& s) { QueueMixerLists(s, LoginHall(), {"on"}, out); });
    } else if (login == LoginCall()) {
        meeting.With([&](MeetingState& s) { QueueCallState(s, printRequest, out); });
    }
    settings.PushSessionTo(login);
}

} // namespace rudivi::server
