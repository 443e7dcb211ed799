/*
 * Answers the verbs that clients send to the Server. ReceiveData ignores PING, logs every other
 * verb, and looks it up in kCatalogue. It refuses the verb when the sender's login is not in the
 * entry's sender list or the parameters do not fit its kind letters, and otherwise calls the
 * handler through a member pointer. A Call wraps each request so that its answer goes out at most
 * once. Handlers change the shared MeetingState only inside FParts.Model.With. Many handlers then
 * forward the verb to the clone and push it on to named clients. Store verbs answer only after the
 * store succeeds.
 */
#include "server/meeting/verbs_dispatch.h"

#include <cstring>
#include <exception>

#include "runtime/str_utils.h"
#include "runtime/vocabulary.h"
#include "server/meeting/console_control.h"
#include "server/meeting/meeting_model.h"
#include "server/store/database.h"
#include "server/store/message_out.h"
#include "runtime/myfuncs.h"
#include "server/meeting/verbs_lists.h"
#include "server/meeting/verbs_services.h"

namespace rudivi::server {

using link::TArrayOfVariant;
using link::TVariant;

namespace {

const QString kOK = QStringLiteral("OK");
const QString kNO = QStringLiteral("NO");

// Every integer width, signed or unsigned, counts as an integer parameter.
bool IsIntegerKind(std::uint16_t type)
{
    using namespace link::VarType;
    return type == SmallInt || type == Integer || type == ShortInt || type == Byte || type == Word ||
           type == Cardinal || type == Int64 || type == UInt64;
}

bool FitsKind(const TVariant& v, char kind)
{
    switch (kind) {
    case 'I': return IsIntegerKind(v.Type());
    case 'B': return v.Type() == link::VarType::Boolean;
    case 'T': return v.IsText();
    case 'Y': return v.IsBytes();
    default: return false;
    }
}

// Upper-case letters must be there; lower-case ones may be missing but must
// fit when they are there. Values beyond the letters are not read.
bool ParamsFit(const char* kinds, const TArrayOfVariant& params)
{
    // For example, "TTb" with two texts fits, since the missing third value is optional; with a
    // third value, that value must be a boolean.
    for (qsizetype i = 0; kinds[i] != '\0'; ++i) {
        const char k = kinds[i];
        const bool optional = k >= 'a' && k <= 'z';
        if (i >= params.size()) {
            if (optional)
                continue;
            return false;
        }
        // A lower-case letter is checked as its upper-case kind.
        if (!FitsKind(params[i], optional ? char(k - 'a' + 'A') : k))
            return false;
    }
    return true;
}

bool NamedSender(const char* senders, const QString& login)
{
    // A request without a login is refused by every verb.
    if (login.isEmpty())
        return false;
    // Every verb passes here: the list is read in place, nothing is made.
    for (const char* name = senders; *name != '\0';) {
        // For example, with "Agenda,Operator,Mixer" and login "Operator", the first segment fails
        // and the second matches. Empty segments from doubled commas are skipped.
        const char* end = std::strchr(name, ',');
        const qsizetype length = end ? end - name : qsizetype(std::strlen(name));
        if (length > 0 && login == QLatin1StringView(name, length))
            return true;
        if (!end)
            break;
        name = end + 1;
    }
    return false;
}

// A text as the current item and speaker keep it: trimmed, without CR LF pairs.
QString CleanText(const QString& text)
{
    QString t = Trim(text);
    // Only CR LF pairs are removed; a lone CR or LF stays.
    t.remove(QStringLiteral("\r\n"));
    return t;
}

TVariant NullValue()
{
    return TVariant::Null();
}

} // namespace

// One message being handled: its request and its answer, sent once.
class VerbDispatcher::Call {
public:
    Call(const VerbRequest& request, const VerbReply& reply) : FRequest(request), FReply(reply) {}

    const VerbRequest& Request() const { return FRequest; }
    const TArrayOfVariant& Params() const { return FRequest.Params; }
    const TVariant& Param(qsizetype i) const { return FRequest.Params[i]; }

    void Ok(const TArrayOfVariant& values = {}) { Send(kOK, values); }
    void No() { Send(kNO, {}); }
    bool Answered() const { return FAnswered; }

private:
    void Send(const QString& answer, const TArrayOfVariant& values)
    {
        // Later Ok or No calls are ignored, so a handler that has already answered cannot be
        // overridden by the error paths that follow.
        if (FAnswered)
            return;
        FAnswered = true;
        FReply(answer, values);
    }

    // Both are references that live only as long as ReceiveData's arguments, so a Call must not
    // outlive the dispatch.
    const VerbRequest& FRequest;
    const VerbReply& FReply;
    bool FAnswered = false;
};

// The catalogue, in the order of the tests.
const VerbDispatcher::Verb VerbDispatcher::kCatalogue[] = {
    {"ASKFIRST", "Mixer", "", &VerbDispatcher::AskFirst},
    {"LOADFILE", "", "T", &VerbDispatcher::LoadFile},
    {"LOADTEXT", "Agenda,Operator,Mixer", "T", &VerbDispatcher::LoadText},
    {"SAVEFILE", "Mixer", "TY", &VerbDispatcher::SaveFile},
    {"SAVETEXT", "Agenda,Operator,Mixer", "TT", &VerbDispatcher::SaveText},
    {"DELETEFILE", "Mixer", "T", &VerbDispatcher::DeleteFile},
    {"FILELIST", "Mixer", "Tt", &VerbDispatcher::FileList},
    {"SESSION", "Operator,Chairman,Call,Hall,Mixer,Member", "", &VerbDispatcher::Session},
    {"GETNUMPROTOCOL", "", "", &VerbDispatcher::GetNumProtocol},
    {"ENTRANCE", "Member", "Y", &VerbDispatcher::Entrance},
    {"CHAIRSEND", "Member", "B", &VerbDispatcher::ChairSend},
    {"ALIENCARD", "Member", "I", &VerbDispatcher::AlienCard},
    {"MICSTATE", "", "II", &VerbDispatcher::MicState},
    {"MICSTATES", "", "", &VerbDispatcher::MicStates},
    {"SENDLIST", "Mixer", "TTY", &VerbDispatcher::SendList},
    {"STOPSEND", "Mixer", "B", &VerbDispatcher::StopSend},
    {"RUN", "Operator", "IIB", &VerbDispatcher::Run},
    {"PAUSE", "Operator", "B", &VerbDispatcher::Pause},
    {"STOP", "Operator", "", &VerbDispatcher::Stop},
    {"CLEAR", "Operator", "", &VerbDispatcher::Clear},
    {"GETPLACE", "Call", "I", &VerbDispatcher::GetPlace},
    {"GETCARDS", "Mixer", "", &VerbDispatcher::GetCards},
    {"GETENTRANCE", "Mixer", "", &VerbDispatcher::GetEntrance},
    {"GETENTRANCENUM", "Chairman", "", &VerbDispatcher::GetEntranceNum},
    {"EXECCALL", "Call", "I", &VerbDispatcher::ExecCall},
    {"CHAPTER", "Operator", "TTb", &VerbDispatcher::Chapter},
    {"SPEAKER", "Operator", "TT", &VerbDispatcher::Speaker},
    {"AGENDA", "Agenda", "TTTT", &VerbDispatcher::Agenda},
    {"AGENDAUX", "Agenda", "T", &VerbDispatcher::AgendaAux},
    {"LOADPHOTO", "Member,Mixer,Call", "I", &VerbDispatcher::LoadPhoto},
    {"LOADBIGPHOTO", "Member", "I", &VerbDispatcher::LoadBigPhoto},
    {"LOADPHOTOPLACE", "Hall", "I", &VerbDispatcher::LoadPhotoPlace},
    {"MESSAGE", "Mixer", "T", &VerbDispatcher::Message},
    {"LOADPLAN", "Mixer,Call,Chairman,Hall", "", &VerbDispatcher::LoadPlan},
    {"SAVEPLAN", "", "T", &VerbDispatcher::SavePlan},
    {"SAVEPLACE", "Mixer", "IITT", &VerbDispatcher::SavePlace},
    {"DEPUTATES", "Member,Mixer,Call", "", &VerbDispatcher::Deputates},
    {"TABLETS", "Member", "", &VerbDispatcher::Tablets},
    {"TEST", "Operator", "B", &VerbDispatcher::Test},
    {"SETSCHEMA", "Mixer", "T", &VerbDispatcher::SetSchema},
    {"CLEARSCHEMA", "Mixer", "", &VerbDispatcher::ClearSchema},
};

VerbDispatcher::VerbDispatcher(const Parts& parts)
    : FParts(parts)
{
}

const VerbDispatcher::Verb* VerbDispatcher::Find(const QString& verb)
{
    // A linear search by exact, case-sensitive name; the first match wins.
    for (const Verb& v : kCatalogue)
        if (verb == QLatin1String(v.Name))
            return &v;
    return nullptr;
}

bool VerbDispatcher::KnownVerb(const QString& verb)
{
    return Find(verb) != nullptr;
}

void VerbDispatcher::ReceiveData(const VerbRequest& request, const VerbReply& reply)
{
    // PING is neither logged nor answered.
    if (request.Verb == QLatin1String("PING"))
        return;
    LogVerb(request);
    const Verb* verb = Find(request.Verb);
    // An unknown verb is logged but gets no answer.
    if (!verb)
        return; // no answer, no effect
    Call call(request, reply);
    // A refusal is logged before it is answered.
    if (!NamedSender(verb->Senders, request.Login)) {
        Log(MeetingLogLevel::Warning, QStringLiteral("Команда %s не принята от %s"),
            {request.Verb, request.Login.isEmpty() ? QStringLiteral("(без входа)") : request.Login});
        call.No();
        return;
    }
    if (!ParamsFit(verb->Kinds, request.Params)) {
        Log(MeetingLogLevel::Warning, QStringLiteral("Команда %s с неверными параметрами"), {request.Verb});
        call.No();
        return;
    }
    // A statement the database refuses refuses the verb; the link and the
    // meeting go on.
    try {
        (this->*verb->Handle)(call);
    } catch (const TDbError& e) {
        Log(MeetingLogLevel::Error, QStringLiteral("Команда %s отклонена: %s"),
            {request.Verb, QString::fromUtf8(e.what())});
        call.No();
    }
}

void VerbDispatcher::LogVerb(const VerbRequest& r)
{
    QString first;
    // A bytes value is not shown. A text longer than 40 characters is cut to 40 and gets "..."
    // added.
    if (!r.Params.isEmpty() && !r.Params.first().IsBytes()) {
        first = r.Params.first().AsText();
        if (first.size() > 40)
            first = first.left(40) + QStringLiteral("...");
    }
    const std::int32_t count = std::int32_t(r.Params.size());
    // FDetailed adds the login and IP in front of the verb.
    if (FDetailed)
        Log(MeetingLogLevel::Event, QStringLiteral("%s/%s -> \"%s (%d) %s\""), {r.Login, r.IP, r.Verb, count, first});
    else
        Log(MeetingLogLevel::Event, QStringLiteral("-> \"%s (%d) %s\""), {r.Verb, count, first});
}

void VerbDispatcher::Push(const char* login, const char* verb, const TArrayOfVariant& params)
{
    FParts.Out.OutMessage(QString::fromLatin1(login), QString::fromLatin1(verb), params);
}

void VerbDispatcher::Forward(const Call& call)
{
    SendMsgClone(FParts.Out, call.Request().Verb, call.Params());
}

void VerbDispatcher::Log(MeetingLogLevel level, const QString& text, const MeetingLogParams& params)
{
    FParts.Log.AddLog(level, text, params);
}

// A length over the bound answers NO and logs the parameter by its 1-based position.
bool VerbDispatcher::WithinBound(Call& c, qsizetype index, qsizetype length, qsizetype bound)
{
    if (length <= bound)
        return true;
    Log(MeetingLogLevel::Warning, QStringLiteral("Команда %s отклонена: значение %d длиной %s больше %s"),
        {c.Request().Verb, std::int32_t(index + 1), QString::number(length), QString::number(bound)});
    c.No();
    return false;
}

bool VerbDispatcher::Stored(Call& c, const std::function<void()>& store)
{
    try {
        // Any std::exception from the store answers NO. The caller must return right after a false
        // result, since the call is already answered.
        store();
        return true;
    } catch (const std::exception& e) {
        Log(MeetingLogLevel::Error, QStringLiteral("Команда %s: не записано в базу: %s"),
            {c.Request().Verb, QString::fromUtf8(e.what())});
        c.No();
        return false;
    }
}

// ---- File store

void VerbDispatcher::AskFirst(Call& c)
{
    c.Ok({TVariant::Boolean(FParts.Link.IsFirst(c.Request().Login, c.Request().IP))});
}

void VerbDispatcher::LoadFile(Call& c)
{
    const QByteArray content = FParts.Stores.LoadFile(c.Param(0).AsText());
    // An empty file and a missing file both answer NO.
    if (content.isEmpty())
        c.No();
    else
        c.Ok({TVariant::Bytes(content)});
}

void VerbDispatcher::LoadText(Call& c)
{
    const QString text = BytesToWide(FParts.Stores.LoadFile(c.Param(0).AsText()));
    // A file whose text converts to empty also answers NO.
    if (text.isEmpty())
        c.No();
    else
        c.Ok({TVariant::Text(text)});
}

// The store verbs answer after the store, so that a failure is never "OK".
void VerbDispatcher::SaveFile(Call& c)
{
    const QString name = c.Param(0).AsText();
    const QByteArray content = c.Param(1).AsBytes();
    if (!WithinBound(c, 0, name.size(), kMaxNameLength) || !WithinBound(c, 1, content.size(), kMaxFileLength))
        return;
    // The clone gets the verb only after the file is stored and OK has been sent.
    if (!Stored(c, [&] { FParts.Stores.SaveFile(name, content); }))
        return;
    c.Ok();
    Forward(c);
}

void VerbDispatcher::SaveText(Call& c)
{
    const QString name = c.Param(0).AsText(), text = c.Param(1).AsText();
    if (!WithinBound(c, 0, name.size(), kMaxNameLength) || !WithinBound(c, 1, text.size(), kMaxFileLength))
        return;
    if (!Stored(c, [&] { FParts.Stores.SaveFile(name, WideToBytes(text)); }))
        return;
    c.Ok();
    Forward(c);
}

void VerbDispatcher::DeleteFile(Call& c)
{
    if (!Stored(c, [&] { FParts.Stores.DeleteFile(c.Param(0).AsText()); }))
        return;
    c.Ok();
    Forward(c);
}

void VerbDispatcher::FileList(Call& c)
{
    // The order parameter is optional; without it an empty order is passed.
    const QString order = c.Params().size() == 2 ? c.Param(1).AsText() : QString();
    c.Ok({TVariant::Text(FParts.Stores.FileList(c.Param(0).AsText(), order))});
}

// ---- Meeting settings and the entrance

void VerbDispatcher::Session(Call& c)
{
    const VerbSettings& s = FParts.Settings;
    c.Ok({TVariant::Integer(s.Session()), TVariant::Boolean(s.Extraordinary()), TVariant::Boolean(s.Continuation()),
          TVariant::Boolean(s.Test())});
}

void VerbDispatcher::GetNumProtocol(Call& c)
{
    c.Ok({TVariant::Integer(FParts.Settings.Protocol())});
}

void VerbDispatcher::PushEntranceCount(bool chairSend, int count)
{
    // While the chairman is not to be sent the count, a zero byte goes instead of the number.
    if (chairSend)
        Push("Chairman", "ENTRANCE", {TVariant::Integer(count)});
    else
        Push("Chairman", "ENTRANCE", {TVariant::Byte(0)});
}

void VerbDispatcher::Entrance(Call& c)
{
    const QByteArray list = c.Param(0).AsBytes();
    // Cards are packed 4 bytes each; for example, 12 bytes are 3 cards, and 13 bytes are refused.
    if (list.size() % 4 != 0) {
        c.No(); // not a packed list of cards
        return;
    }
    // The hall has far fewer deputies: a longer list is no entrance list.
    if (list.size() / 4 > kMaxEntranceCards) {
        Log(MeetingLogLevel::Warning, QStringLiteral("Список регистрации на входе отклонен: %d карт"),
            {static_cast<int>(list.size() / 4)});
        c.No();
        return;
    }
    // The list replaces the stored one. The flag and the count are read under the same lock, so
    // they match the list just set.
    const auto [chairSend, count] = FParts.Model.With([&](MeetingState& s) {
        s.Entrance = list;
        return std::pair(s.ChairSend, s.EntranceCount());
    });
    // Kept before the answer: an "OK" means the list survives a Server that
    // is killed right after it.
    FParts.Stores.KeepEntrance();
    c.Ok();
    Forward(c);
    // The chairman gets the count only while ChairSend is on. The mixer always gets the full list.
    if (chairSend)
        PushEntranceCount(true, count);
    Push("Mixer", "ENTRANCE", {TVariant::Bytes(list)});
    FParts.Status.SetPanel(kPanelEntrance, EntrancePanelText(count));
}

void VerbDispatcher::ChairSend(Call& c)
{
    const bool send = c.Param(0).AsBoolean();
    // The new flag and the current count are pushed to the chairman at once. When sending is
    // switched off, a zero goes instead.
    const int count = FParts.Model.With([&](MeetingState& s) {
        s.ChairSend = send;
        return s.EntranceCount();
    });
    c.Ok();
    PushEntranceCount(send, count);
}

void VerbDispatcher::AlienCard(Call& c)
{
    // The card is only logged; nothing in the meeting state changes.
    c.Ok();
    Log(MeetingLogLevel::Warning, QStringLiteral("Прочитана неизвестная карта %d"), {c.Param(0).AsInteger()});
}

// ---- Microphones and lists

void VerbDispatcher::MicState(Call& c)
{
    c.Ok();
    // The state is cut to its low byte; for example, 511 is sent as 255.
    const TArrayOfVariant values {TVariant::Integer(c.Param(0).AsInteger()),
                                  TVariant::Byte(std::uint8_t(c.Param(1).AsInteger() & 0xFF))};
    Push("Chairman", "MICSTATE", values);
    Push("Hall", "MICSTATE", values);
}

void VerbDispatcher::MicStates(Call& c)
{
    c.Ok();
    // The parameters are passed through unchecked to both clients.
    Push("Chairman", "MICSTATES", c.Params());
    Push("Hall", "MICSTATES", c.Params());
}

void VerbDispatcher::SendList(Call& c)
{
    // OK is sent before anything else, so an unknown kind is still answered OK and is pushed
    // nowhere.
    c.Ok();
    const QString kind = c.Param(0).AsText();
    const TArrayOfVariant values {TVariant::Text(kind), c.Param(1), c.Param(2)};
    // Only relayed kinds are kept in MixerLists, keyed by kind; a new list of the same kind
    // replaces the old one.
    if (IsRelayedListKind(kind))
        FParts.Model.With([&](MeetingState& s) { s.MixerLists[kind] = {c.Param(1).AsText(), c.Param(2).AsBytes()}; });
    // Request lists go to the chairman, and also to Call when request printing is set. "on" lists
    // go to the chairman and the hall.
    if (kind == QLatin1String("request") || kind == QLatin1String("request2")) {
        Push("Chairman", "SENDLIST", values);
        if (FParts.Settings.PrintRequest())
            Push("Call", "SENDLIST", values);
    } else if (kind == QLatin1String("on")) {
        Push("Chairman", "SENDLIST", values);
        Push("Hall", "SENDLIST", values);
    }
}

void VerbDispatcher::StopSend(Call& c)
{
    const bool stop = c.Param(0).AsBoolean();
    FParts.Model.With([&](MeetingState& s) { s.StopSend = stop; });
    c.Ok();
    Forward(c);
}

// ---- Modes

void VerbDispatcher::Run(Call& c)
{
    const std::int64_t type = c.Param(0).AsInt64();
    // Only types from speech through the last vote mode can start.
    if (type < kModeSpeech || type > kLastVoteMode) {
        // Logged as received: a value outside 32 bits is not cut down to one inside.
        Log(MeetingLogLevel::Warning, QStringLiteral("Неизвестный режим %s"), {QString::number(type)});
        c.No();
        return;
    }
    enum class Start { Started, ModeRuns, ConsolesRefused };
    const std::int32_t voteTime = FParts.Settings.VoteTime();
    // A countdown of no second would wrap on its first step and never end;
    // one past a day outlasts any meeting.
    const std::int64_t seconds = voteTime > 0 && type != kModeSpeech ? voteTime : c.Param(1).AsInt64();
    if (seconds < kMinModeSeconds || seconds > kMaxModeSeconds) {
        Log(MeetingLogLevel::Warning, QStringLiteral("Режим не запущен: время %s сек вне границ от %d до %d"),
            {QString::number(seconds), std::int32_t(kMinModeSeconds), std::int32_t(kMaxModeSeconds)});
        c.No();
        return;
    }
    const Start start = FParts.Model.With([&](MeetingState& s) {
        ModeState& m = s.Mode;
        // A running registration or vote blocks a new start. A running speech does not, and is
        // replaced.
        if (m.RegistrationOrVote())
            return Start::ModeRuns;
        // The consoles go to vote mode first: a mode they never entered is
        // not started, and the operator is told so.
        if (type != kModeSpeech) {
            if (FParts.Settings.Reread()) {
                // Whether the reread command succeeds is not checked; only the switch to vote mode
                // decides the start.
                FParts.Consoles.PanelsSetMode(link::cmdReread);
                FParts.Link.Pause(kRereadPauseMs);
            }
            if (!FParts.Consoles.PanelsSetMode(link::cmdVoteMode))
                return Start::ConsolesRefused;
        }
        m.Paused = false;
        // Raising Run marks a new start, so the tick can tell faults and waits of this run from
        // those of earlier runs.
        ++m.Run;
        m.ModeType = int(type);
        m.Seconds = std::uint32_t(seconds);
        m.Secret = c.Param(2).AsBoolean();
        c.Ok({TVariant::Integer(voteTime)});
        // With a 1000 ms tick, 30 seconds give 30 steps. The product is taken in 64 bits before
        // the division.
        m.CountdownSteps = std::uint32_t(std::uint64_t(m.Seconds) * 1000u / kTickIntervalMs);

        if (type == kModeSpeech) {
            try {
                FParts.Records.AddEvent(1, QString::number(m.Seconds) + QStringLiteral(" сек"));
            } catch (const std::exception& e) {
                Log(MeetingLogLevel::Error, QStringLiteral("Событие не записано в базу: %s"),
                    {QString::fromUtf8(e.what())});
            }
            Push("Mixer", "SETTRIBUNE", {NullValue()});
        }
        Push("Boardex", "RUN",
             {TVariant::Integer(m.ModeType), TVariant::Cardinal(m.Seconds), TVariant::Boolean(m.Secret)});
        // Every seat's vote is reset before the countdown begins.
        for (MeetingSeat& seat : s.Seats)
            seat.Vote = vtNone;
        QString text = QStringLiteral("Запуск режима ");
        if (m.Secret)
            text += QStringLiteral("ТАЙНОЕ ");
        text += ModeKinds()[m.ModeType].sRussian;
        Log(MeetingLogLevel::Event, text, {std::int32_t(m.Seconds), QStringLiteral("cек")});
        FParts.Status.SetPanel(2, QString::number(m.CountdownSteps));
        return Start::Started;
    });
    if (start == Start::ModeRuns) {
        Log(MeetingLogLevel::Warning, QStringLiteral("Попытка повторного запуска режима"));
        c.No();
        return;
    }
    if (start == Start::ConsolesRefused) {
        Log(MeetingLogLevel::Error, QStringLiteral("Пульты не переведены в режим голосования. Режим не запущен"));
        c.No();
        return;
    }
    // The timer is restarted outside the meeting lock: stopping it waits for
    // a running tick, which may itself be waiting for the lock.
    FParts.Link.RestartTick();
    Forward(c);
}

void VerbDispatcher::Pause(Call& c)
{
    const bool paused = c.Param(0).AsBoolean();
    const bool accepted = FParts.Model.With([&](MeetingState& s) {
        // Only speech time can be paused or resumed; a pause in any other mode answers NO.
        if (s.Mode.ModeType != kModeSpeech)
            return false;
        s.Mode.Paused = paused;
        return true;
    });
    if (!accepted) {
        c.No();
        return;
    }
    c.Ok();
    Forward(c);
    Push("Boardex", "PAUSE", {TVariant::Boolean(paused)});
    Log(MeetingLogLevel::Event, paused ? QStringLiteral("Пауза выступления") : QStringLiteral("Продолжение выступления"));
}

void VerbDispatcher::Stop(Call& c)
{
    // STOP always answers OK and is forwarded, even when no mode was running.
    c.Ok();
    FParts.Model.With([&](MeetingState& s) {
        s.BoardShowsResult = false;
        // The consoles go back to work mode only when StopMode returns true.
        if (!StopMode(s.Mode, FParts.Status))
            return;
        if (!FParts.Consoles.PanelsSetMode(link::cmdWorkMode))
            Log(MeetingLogLevel::Error, QStringLiteral("Пульты не переведены в рабочий режим"));
    });
    Forward(c);
    Push("Boardex", "STOP", {NullValue()});
}

void VerbDispatcher::Clear(Call& c)
{
    c.Ok();
    Forward(c);
    Push("Boardex", "CLEAR", {NullValue()});
    // The item and speaker texts are cleared after the answer and the pushes. An empty item makes
    // the next result record a technical item.
    FParts.Model.With([](MeetingState& s) {
        s.ItemRussian.clear();
        s.ItemVelmor.clear();
        s.ItemKnown = true;
        s.BoardShowsResult = false;
        s.SpeakerRussian.clear();
        s.SpeakerVelmor.clear();
    });
}

// ---- Seats and cards

void VerbDispatcher::GetPlace(Call& c)
{
    // -1 is no card: it finds no seat, not the first empty one.
    const std::int64_t card = c.Param(0).AsInt64();
    // The search returns the index of the first seat holding the card.
    const int seat = card == -1 ? -1 : FParts.Model.With([&](MeetingState& s) {
        for (int i = 0; i < int(s.Seats.size()); ++i)
            if (s.Seats[size_t(i)].Card == card)
                return i;
        return -1;
    });
    if (seat < 0)
        c.No();
    else
        c.Ok({TVariant::Integer(seat)});
}

void VerbDispatcher::GetCards(Call& c)
{
    QStringList cards;
    std::vector<std::int32_t> seats;
    FParts.Model.With([&](MeetingState& s) {
        for (int i = 0; i < int(s.Seats.size()); ++i)
            if (s.Seats[size_t(i)].Card > 0) {
                cards << CardToStr(s.Seats[size_t(i)].Card);
                seats.push_back(i);
            }
    });
    c.Ok({TVariant::Text(LineList(cards)), TVariant::Bytes(PackInts(QList<std::int32_t>(seats.begin(), seats.end())))});
}

void VerbDispatcher::GetEntrance(Call& c)
{
    c.Ok({TVariant::Bytes(FParts.Model.With([](MeetingState& s) { return s.Entrance; }))});
}

void VerbDispatcher::GetEntranceNum(Call& c)
{
    c.Ok({TVariant::Integer(FParts.Model.With([](MeetingState& s) { return s.EntranceCount(); }))});
}

void VerbDispatcher::ExecCall(Call& c)
{
    const std::int64_t seat = c.Param(0).AsInt64();
    const auto ip = FParts.Model.With([&](MeetingState& s) -> std::optional<QString> {
        // Out-of-range seats answer NO. The seat's IP is copied out, so the lock is not held while
        // the lamp is lit.
        if (seat < 0 || seat >= std::int64_t(s.Seats.size()))
            return std::nullopt;
        return s.Seats[size_t(seat)].IP;
    });
    if (!ip) {
        c.No();
        return;
    }
    // A Server without consoles (reduced, or a clone) has no lamp to light:
    // the caller is not told the courier was called.
    if (!FParts.Consoles.HasBlock()) {
        Log(MeetingLogLevel::Warning, QStringLiteral("Нет пультов: вызов курьера на место %d не передан"),
            {std::int32_t(seat)});
        c.No();
        return;
    }
    c.Ok();
    FParts.Consoles.PanelLedCourier(GetPanelIdx(*ip), 16);
    Log(MeetingLogLevel::Event, EventNames()[24], {QStringLiteral("место"), std::int32_t(seat)});
}

// ---- Agenda and speakers

void VerbDispatcher::Chapter(Call& c)
{
    // The bounds apply to the raw texts, before any replacing or trimming.
    if (!WithinBound(c, 0, c.Param(0).AsText().size(), kMaxItemLength) ||
        !WithinBound(c, 1, c.Param(1).AsText().size(), kMaxItemLength))
        return;
    QString russian = c.Param(0).AsText(), velmor = c.Param(1).AsText();
    // The ¤ sign becomes a line break. CleanText removes only CR LF pairs, so these single line
    // feeds stay in the text.
    russian.replace(QChar(u'¤'), QChar(u'\n'));
    velmor.replace(QChar(u'¤'), QChar(u'\n'));
    russian = CleanText(russian);
    velmor = CleanText(velmor);
    FParts.Model.With([&](MeetingState& s) {
        s.ItemRussian = russian;
        s.ItemVelmor = velmor;
        s.ItemKnown = true;
        s.BoardShowsResult = false;
        s.SpeakerRussian.clear();
        s.SpeakerVelmor.clear();
    });
    // Logging is optional and defaults to on when the third value is missing.
    const bool logging = c.Params().size() > 2 ? c.Param(2).AsBoolean() : true;
    c.Ok();
    Forward(c);
    // A Russian text starting with @ or an empty Velmor text clears the boards instead of showing
    // an item.
    if (!russian.startsWith(u'@') && !velmor.isEmpty()) {
        Push("Boardex", "CHAPTER",
             {TVariant::Integer(FParts.Settings.Garnitura()), TVariant::Text(russian), TVariant::Text(velmor)});
        Push("Call", "CHAPTER", {TVariant::Text(russian)});
    } else {
        Push("Boardex", "CLEAR", {NullValue()});
        Push("Call", "CLEAR", {NullValue()});
    }
    if (logging) {
        // The record is made after OK. A TDbError here reaches ReceiveData, which logs it, and the
        // NO it sends is dropped.
        FParts.Records.AddEvent(0, russian);
        Log(MeetingLogLevel::Event, EventNames()[0], {russian});
    }
}

void VerbDispatcher::Speaker(Call& c)
{
    if (!WithinBound(c, 0, c.Param(0).AsText().size(), kMaxItemLength) ||
        !WithinBound(c, 1, c.Param(1).AsText().size(), kMaxItemLength))
        return;
    const QString russian = CleanText(c.Param(0).AsText()), velmor = CleanText(c.Param(1).AsText());
    FParts.Model.With([&](MeetingState& s) {
        s.SpeakerRussian = russian;
        s.SpeakerVelmor = velmor;
    });
    c.Ok();
    Forward(c);
    Push("Boardex", "SPEAKER", {TVariant::Text(russian), TVariant::Text(velmor)});
    Log(MeetingLogLevel::Event, QStringLiteral("Выступает "), {russian});
}

void VerbDispatcher::Agenda(Call& c)
{
    // Each of the four texts goes to the file at the same position.
    static const char* const kNames[] = {"agenda.agdm", "agenda.agda", "agenda.agdi", "agenda.spch"};
    // All four lengths are checked before any file is written.
    for (int i = 0; i < 4; ++i)
        if (!WithinBound(c, i, c.Param(i).AsText().size(), kMaxFileLength))
            return;
    if (!Stored(c, [&] {
            for (int i = 0; i < 4; ++i)
                FParts.Stores.SaveFile(QString::fromLatin1(kNames[i]), WideToBytes(c.Param(i).AsText()));
        }))
        return;
    c.Ok();
    Forward(c);
    Push("Operator", "AGENDA", {NullValue()});
    Log(MeetingLogLevel::Notice, QStringLiteral("Обновлена повестка дня"));
}

void VerbDispatcher::AgendaAux(Call& c)
{
    // The save runs only when the length fits, because the `||` stops at the first failure.
    if (!WithinBound(c, 0, c.Param(0).AsText().size(), kMaxFileLength) ||
        !Stored(c, [&] { FParts.Stores.SaveFile(QStringLiteral("agenda.agda"), WideToBytes(c.Param(0).AsText())); }))
        return;
    c.Ok();
    Forward(c);
    Push("Operator", "AGENDAUX", {NullValue()});
    Log(MeetingLogLevel::Notice, QStringLiteral("Обновлены дополнительные вопросы"));
}

// ---- Photos, messages, plan, deputies

void VerbDispatcher::PhotoOfCard(Call& c, std::int32_t card, bool big)
{
    const std::optional<QByteArray> photo = FParts.Stores.Photo(card, big);
    // No photo answers NO; an empty photo still answers OK.
    if (!photo)
        c.No();
    else
        c.Ok({TVariant::Bytes(*photo)});
}

void VerbDispatcher::LoadPhoto(Call& c)
{
    PhotoOfCard(c, c.Param(0).AsInteger(), false);
}

void VerbDispatcher::LoadBigPhoto(Call& c)
{
    PhotoOfCard(c, c.Param(0).AsInteger(), true);
}

void VerbDispatcher::LoadPhotoPlace(Call& c)
{
    const std::int64_t seat = c.Param(0).AsInt64();
    const std::int32_t card = FParts.Model.With([&](MeetingState& s) {
        // An out-of-range seat gives -1, and so does a seat whose card is -1; both answer NO.
        if (seat < 0 || seat >= std::int64_t(s.Seats.size()))
            return -1;
        return s.Seats[size_t(seat)].Card;
    });
    if (card == -1)
        c.No();
    else
        PhotoOfCard(c, card, false);
}

void VerbDispatcher::Message(Call& c)
{
    c.Ok();
    Push("Chairman", "MESSAGE", {TVariant::Text(c.Param(0).AsText())});
}

void VerbDispatcher::LoadPlan(Call& c)
{
    c.Ok({TVariant::Bytes(FParts.Stores.PlanPicture()), TVariant::Text(FParts.Stores.PlanText())});
}

void VerbDispatcher::SavePlan(Call& c)
{
    const QString text = c.Param(0).AsText();
    if (!WithinBound(c, 0, text.size(), kMaxFileLength))
        return;
    if (!Stored(c, [&] { FParts.Stores.SavePlan(text); }))
        return;
    c.Ok();
    Forward(c);
}

void VerbDispatcher::SavePlace(Call& c)
{
    const std::int64_t seat = c.Param(0).AsInt64();
    const std::int32_t mic = c.Param(1).AsInteger();
    const QString address = c.Param(2).AsText(), name = c.Param(3).AsText();
    if (!WithinBound(c, 2, address.size(), kMaxNameLength) || !WithinBound(c, 3, name.size(), kMaxNameLength))
        return;
    // The seat range is checked again after the store, because the lock is released while the
    // store runs.
    const auto inTable = [&](MeetingState& s) { return seat >= 0 && seat < std::int64_t(s.Seats.size()); };
    if (!FParts.Model.With(inTable)) {
        c.No();
        return;
    }
    // Stored first: the seat table changes only with the stored plan.
    if (!Stored(c, [&] { FParts.Stores.SavePlace(int(seat), mic, address, name); }))
        return;
    FParts.Model.With([&](MeetingState& s) {
        if (!inTable(s))
            return;
        MeetingSeat& m = s.Seats[size_t(seat)];
        m.Mic = mic;
        m.IP = address;
        m.Rem = name;
        m.PlanName = name;
    });
    c.Ok();
    Forward(c);
}

void VerbDispatcher::Deputates(Call& c)
{
    const auto deputies = FParts.Model.Deputies().Current();
    QStringList cards, names;
    // The deputies come from a snapshot of the current list, in its own order.
    for (const ActiveDeputy& d : deputies->Deputies()) {
        cards << CardToStr(d.Card);
        names << d.FullName;
    }
    c.Ok({TVariant::Text(LineList(cards)), TVariant::Text(LineList(names))});
}

void VerbDispatcher::Tablets(Call& c)
{
    const auto tablets = FParts.Stores.Tablets();
    // With no tablets, NO is answered; otherwise the two texts of the pair are sent.
    if (!tablets)
        c.No();
    else
        c.Ok({TVariant::Text(tablets->first), TVariant::Text(tablets->second)});
}

// The clone mirrors the flag, so that after a takeover its rows carry it.
void VerbDispatcher::Test(Call& c)
{
    FParts.Settings.SetTest(c.Param(0).AsBoolean());
    c.Ok();
    Forward(c);
}

void VerbDispatcher::SetSchema(Call& c)
{
    c.Ok();
    // The text is passed on to the mixer as received, without a length check.
    Push("Mixer", "SETSCHEMA", {TVariant::Text(c.Param(0).AsText())});
}

void VerbDispatcher::ClearSchema(Call& c)
{
    c.Ok();
    Push("Mixer", "CLEARSCHEMA", {NullValue()});
}

} // namespace rudivi::server
