#include "server/roles/logon_state.h"

#include "runtime/myfuncs.h"
#include "runtime/vocabulary.h"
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

} // namespace

void QueueLogonState(const QString& login, MeetingModel& meeting, const TMeetingSettings& settings, TMessageOut& out)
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
    if (login == LoginChairman()) {
        meeting.With([&](MeetingState& s) {
            if (s.ChairSend && s.EntranceCount() > 0)
                out.OutMessage(LoginChairman(), QStringLiteral("ENTRANCE"), {TVariant::Integer(s.EntranceCount())});
        });
    }
    settings.PushSessionTo(login);
}

} // namespace rudivi::server
