/*
 * Holds the state the Operator's window shows and turns each control action into a request sent to
 * the Server through the one exchange function. Loading runs LoadText, then ReadStored, then the
 * agenda lists, and logs the reader's notes and refusals. Start-up, reconnect and the AGENDA
 * pushes rerun these loads. Start builds a request from the mode choice, sends RUN and starts the
 * gauge with the length the Server gives. Tick then advances the gauge and plays its sounds
 * through onSound.
 */
#include "operator/desk.h"

#include "runtime/agenda_text.h"
#include "runtime/text_file.h"

#include <QDateTime>

namespace operator_desk {

using rudivi::link::TArrayOfVariant;
using rudivi::link::TVariant;

namespace {

const QString kOk = QStringLiteral("OK");
const QString kNo = QStringLiteral("NO");

// Only a Text reply yields a line: its first line goes through LineToLangString. A None or No
// reply, or an empty text, leaves both languages empty, which MeetingClicked and AnthemClicked
// treat as nothing to send.
rudivi::TLangString FirstLine(const TLoadReply& reply)
{
    rudivi::TLangString line;
    if (reply.kind == TLoadReply::TKind::Text) {
        const QStringList lines = rudivi::SplitLines(reply.text);
        if (!lines.isEmpty())
            rudivi::LineToLangString(line, lines.first());
    }
    return line;
}

} // namespace

TOperatorDesk::TOperatorDesk(TExchange exchange, TDeskSettings settings)
    : exchange_(std::move(exchange)), settings_(settings), bell_(settings.warningSignal)
{
}

QString TOperatorDesk::Send(const QString& verb, const TArrayOfVariant& values, TArrayOfVariant* reply)
{
    // With no exchange set, the header is empty, which callers read as no reply; LoadText turns
    // that into None.
    return exchange_ ? exchange_(verb, values, reply) : QString();
}

void TOperatorDesk::Log(const QString& text) const
{
    if (onLog)
        onLog(text);
}

void TOperatorDesk::Play(TDeskSound sound) const
{
    if (sound != TDeskSound::None && onSound)
        onSound(sound);
}

TLoadReply TOperatorDesk::LoadText(const QString& name)
{
    // There are three outcomes. An "OK" header reads the first value as the stored text, and an OK
    // with no values reads an empty text. An empty header gives None, and any other header gives
    // No.
    TArrayOfVariant reply;
    const QString header = Send(QStringLiteral("LOADTEXT"), {TVariant::Text(name)}, &reply);
    if (header == kOk)
        return ReadStored(name, reply.isEmpty() ? QString() : reply.first().AsText());
    if (header.isEmpty())
        return TLoadReply::None();
    return TLoadReply::No();
}

// A stored text through the shared agenda reader: what it read in another
// encoding or cut is logged; a text it refuses is logged and counts as none.
TLoadReply TOperatorDesk::ReadStored(const QString& name, const QString& text) const
{
    const rudivi::TAgendaText read = rudivi::ReadStoredAgendaText(name, text);
    for (const QString& note : read.notes)
        Log(note);
    if (read.Refused()) {
        Log(read.refusal);
        return TLoadReply::No();
    }
    return TLoadReply::Ok(rudivi::JoinLinesCrLf(read.items));
}

void TOperatorDesk::SetSession(const TArrayOfVariant& values)
{
    TSessionInfo info;
    // A short reply is read past its end through QList::value, which yields default-constructed
    // TVariant values instead of going out of range.
    info.number = values.value(0).AsInteger();
    info.extraordinary = values.value(1).AsBoolean();
    info.continuation = values.value(2).AsBoolean();
    info.test = values.value(3).AsBoolean();
    title_ = SessionTitle(info);
    // A test meeting presses "тест" and locks it; otherwise it is released.
    testMode_ = info.test;
    testDown_ = info.test;
}

void TOperatorDesk::AskSession()
{
    TArrayOfVariant reply;
    // Only an OK reply changes the title and the test state; a failed or missing reply keeps the
    // previous ones.
    if (Send(QStringLiteral("SESSION"), {}, &reply) == kOk)
        SetSession(reply);
}

void TOperatorDesk::LoadLines()
{
    meeting_ = FirstLine(LoadText(QStringLiteral("meeting.txt")));
    anthem_ = FirstLine(LoadText(QStringLiteral("anthem.txt")));
}

void TOperatorDesk::ReloadAgenda()
{
    // Each of the four lists makes its own LOADTEXT exchange, and a failed load hands its None or
    // No reply to Load.
    for (TListId id : {TListId::Main, TListId::Aux, TListId::Init, TListId::Speech})
        lists_.Load(id, LoadText(QString::fromLatin1(ListPage(id).storeName)));
}

void TOperatorDesk::ReloadAgendaAux()
{
    lists_.Load(TListId::Aux, LoadText(QString::fromLatin1(ListPage(TListId::Aux).storeName)));
}

void TOperatorDesk::AllBookmarks()
{
    ReloadAgenda();
    LoadLines();
}

void TOperatorDesk::LoadAtStart()
{
    ReloadAgenda();
    // In this file, the templates and the PatternS list load only here, not on reconnect or on
    // pushes.
    lists_.LoadTemplates(LoadText(QString::fromLatin1(ListPage(TListId::Pattern).storeName)));
    lists_.Load(TListId::PatternS, LoadText(QString::fromLatin1(ListPage(TListId::PatternS).storeName)));
    LoadLines();
}

void TOperatorDesk::AfterReconnect()
{
    // The session is asked again and the lists and lines are reloaded, because pushes sent while
    // the link was down never arrived.
    AskSession();
    ReloadAgenda();
    LoadLines();
}

void TOperatorDesk::ShowPast()
{
    lists_.LoadPast(LoadText(QString::fromLatin1(ListPage(TListId::Past).storeName)));
}

void TOperatorDesk::TemplatesShown()
{
    lists_.StampTemplates(QDateTime::currentDateTime());
}

void TOperatorDesk::PressModeButton(QStringView name)
{
    // An unknown control name is ignored. The vote seconds from the settings matter only for modes
    // 2..11.
    if (const TModeButton* button = FindModeButton(name))
        ChooseMode(choice_, *button, settings_.voteSeconds);
}

std::optional<int> TOperatorDesk::SliderMoved(int minutes)
{
    return MoveSlider(choice_, minutes);
}

bool TOperatorDesk::SecretClicked(bool down)
{
    // The toggle is recorded even when PressSecret changes nothing, since Start and Tick read
    // secretDown_ later.
    secretDown_ = down;
    return PressSecret(choice_, down);
}

bool TOperatorDesk::Start()
{
    // While a countdown is shown, Start does nothing, so a second press cannot restart it.
    if (gauge_.Shown())
        return false;
    const std::optional<TRunRequest> request = MakeRunRequest(choice_, secretDown_);
    if (!request) {
        // No mode, or a speech of 0 seconds, fails quietly; only seconds outside 1..kMaxRunSeconds
        // are reported. Example: a vote whose configured seconds are 0 reaches RefuseSeconds,
        // while a 0-second speech returns false with no message.
        const bool noSpeechTime = choice_.selectedMode == kModeSpeech && choice_.modeSeconds == 0;
        if (choice_.selectedMode != kModeNone && !noSpeechTime)
            RefuseSeconds();
        return false;
    }
    gaugeCaption_ = choice_.modeText;
    // For modes outside 5..10, secretDown_ is dropped to match the secret flag that MakeRunRequest
    // already set to false.
    if (!SecretAllowed(request->mode))
        secretDown_ = false;
    gauge_.Hide();
    TArrayOfVariant reply;
    const QString header = Send(QStringLiteral("RUN"),
                                {TVariant::Integer(request->mode), TVariant::Cardinal(request->seconds),
                                 TVariant::Boolean(request->secret)},
                                &reply);
    // A header other than OK still returns true, because RUN was sent; the gauge simply stays
    // hidden.
    if (header != kOk)
        return true;
    // A missing first value reads as 0. For a vote, CountdownSeconds then falls back to the desk's
    // seconds, and a speech always uses the desk's seconds.
    const std::int64_t serverSeconds = reply.isEmpty() ? 0 : reply.first().AsInt64();
    gauge_.Start(CountdownSeconds(request->mode, choice_.modeSeconds, serverSeconds), request->mode == kModeSpeech);
    // The start sound comes a moment after the count, as the board starts
    // (the speech warning was cleared with the start, before any tick).
    const std::uint64_t countdown = ++countdowns_;
    // A speech plays no start sound; its warning and end sounds come from Tick.
    if (request->mode != kModeSpeech)
        AfterStartWait([this, countdown] {
            // This is checked when the wait ends: a Stop, a time-out or a newer Start in between
            // leaves this sound unplayed.
            if (gauge_.Shown() && countdown == countdowns_)
                Play(TDeskSound::Run);
        });
    return true;
}

void TOperatorDesk::AfterStartWait(std::function<void()> work)
{
    // Without the hook, the work runs at once inside Start, after gauge_.Start, so the shown check
    // still passes.
    if (waitAfterStart)
        waitAfterStart(std::move(work));
    else
        work();
}

void TOperatorDesk::RefuseSeconds()
{
    // The message carries the refused seconds and the upper bound kMaxRunSeconds. It is logged
    // first, then passed to onRefused if that hook is set.
    const QString text = QStringLiteral("«Старт» не отправлен: время %1 с вне допустимого (от 1 до %2 с)")
                             .arg(choice_.modeSeconds)
                             .arg(kMaxRunSeconds);
    Log(text);
    if (onRefused)
        onRefused(text);
}

void TOperatorDesk::Stop()
{
    // The STOP reply is not checked, and the local gauge is hidden either way.
    Send(QStringLiteral("STOP"));
    secretDown_ = false;
    gauge_.Hide();
    gaugeCaption_.clear();
}

void TOperatorDesk::Pause()
{
    // The check is on the selected mode, not on whether a gauge is shown. The local flag flips
    // first and PAUSE carries the new value, so each call toggles.
    if (choice_.selectedMode != kModeSpeech)
        return;
    gauge_.SetPaused(!gauge_.Paused());
    Send(QStringLiteral("PAUSE"), {TVariant::Boolean(gauge_.Paused())});
}

void TOperatorDesk::Clear()
{
    // Clear is ignored while a countdown is shown.
    if (gauge_.Shown())
        return;
    Send(QStringLiteral("CLEAR"));
    // Label1 keeps its duration text; everything else of the choice goes.
    const QString durationText = choice_.durationText;
    // A default TModeChoice brings back kModeNone and zero seconds and slider minutes.
    choice_ = TModeChoice{};
    choice_.durationText = durationText;
    gaugeCaption_.clear();
    label3_.clear();
    speakerLabel_.clear();
}

void TOperatorDesk::TestClicked(bool down)
{
    testDown_ = down;
    // testDown_ follows the button at once; the TEST reply is not checked.
    Send(QStringLiteral("TEST"), {TVariant::Boolean(down)});
}

void TOperatorDesk::SendChapter(const QString& russian, const QString& velmor, bool withChanged, bool changed)
{
    TArrayOfVariant values{TVariant::Text(russian), TVariant::Text(velmor)};
    // The changed flag is appended only on request, so CHAPTER carries two values for the meeting
    // and anthem lines and three for an agenda item.
    if (withChanged)
        values.append(TVariant::Boolean(changed));
    Send(QStringLiteral("CHAPTER"), values);
}

void TOperatorDesk::MeetingClicked()
{
    // Nothing is sent when both languages are empty, as after a failed meeting.txt load.
    if (meeting_.sRussian.isEmpty() && meeting_.sVelmor.isEmpty())
        return;
    SendChapter(meeting_.sRussian, meeting_.sVelmor, false, false);
    label3_ = meeting_.sRussian;
}

void TOperatorDesk::AnthemClicked(bool velmor)
{
    const QString text = velmor ? anthem_.sVelmor : anthem_.sRussian;
    if (text.isEmpty())
        return;
    // The anthem sends the one chosen language as both texts.
    SendChapter(text, text, false, false);
    label3_ = text;
}

void TOperatorDesk::NoSpeakerClicked()
{
    Send(QStringLiteral("SPEAKER"), {TVariant::Text(QString()), TVariant::Text(QString())});
    speakerLabel_.clear();
}

TGauge::TTick TOperatorDesk::Tick()
{
    TGauge::TTick tick = gauge_.Tick(settings_.signalSeconds, bell_, choice_.selectedMode);
    // On time-out, the gauge has already hidden itself inside Tick, so only the secret toggle and
    // the caption are reset here.
    if (tick.timeOver) {
        secretDown_ = false;
        gaugeCaption_.clear();
    }
    Play(tick.sound);
    return tick;
}

void TOperatorDesk::LinkLost()
{
    gauge_.Hide();
    gaugeCaption_.clear();
}

void TOperatorDesk::OnPush(const QString& verb, const TArrayOfVariant& values)
{
    // The link has logged the push already (verb and parameter count).
    auto post = [this](std::function<void()> work) {
        if (postAfterExchange)
            postAfterExchange(std::move(work));
        else
            work();
    };
    if (verb == QLatin1String("AGENDA"))
        post([this] { ReloadAgenda(); });
    else if (verb == QLatin1String("AGENDAUX"))
        post([this] { ReloadAgendaAux(); });
    else if (verb == QLatin1String("SESSION"))
        SetSession(values);
}

bool TOperatorDesk::ChooseItem(TListId id, int index)
{
    // While counting, or when the index falls outside the list, nothing changes and nothing is
    // sent.
    if (gauge_.Shown() || index < 0 || index >= lists_.Lines(id).size())
        return false;
    speakerLabel_.clear();
    std::optional<QStringList> storedPast;
    // The stored past list is fetched only when the lists ask for it and the chosen line would
    // move to the past. A Text reply is parsed with a scratch TAgendaLists, and a Refused reply
    // counts as an empty past. Any other outcome leaves storedPast unset.
    if (lists_.PastNeedsStoredCopy() && lists_.WouldMoveToPast(lists_.Lines(id)[index])) {
        const TLoadReply stored = LoadText(QString::fromLatin1(ListPage(TListId::Past).storeName));
        if (stored.kind == TLoadReply::TKind::Text) {
            TAgendaLists parsed;
            parsed.LoadPast(stored);
            storedPast = parsed.Lines(TListId::Past);
        } else if (stored.kind == TLoadReply::TKind::Refused) {
            storedPast = QStringList();
        }
    }
    const std::optional<TItemChoice> choice = lists_.ChooseItem(id, index, storedPast);
    if (!choice)
        return false;
    // A new past text is saved under the Past store name before the chapter is sent.
    if (choice->pastText)
        Send(QStringLiteral("SAVETEXT"),
             {TVariant::Text(QString::fromLatin1(ListPage(TListId::Past).storeName)), TVariant::Text(*choice->pastText)});
    label3_ = choice->label3;
    SendChapter(choice->chapter.russian, choice->chapter.velmor, true, choice->chapter.changed);
    return true;
}

bool TOperatorDesk::ChooseSpeaker(TListId id, int index)
{
    // A speaker may be chosen while a speech counts or with no mode, but not during a vote
    // countdown.
    if (gauge_.Shown() && choice_.selectedMode != kModeSpeech && choice_.selectedMode != kModeNone)
        return false;
    const std::optional<rudivi::TLangString> speaker = lists_.ChooseSpeaker(id, index);
    if (!speaker)
        return false;
    Send(QStringLiteral("SPEAKER"), {TVariant::Text(speaker->sRussian), TVariant::Text(speaker->sVelmor)});
    speakerLabel_ = SpeakerCaption(*speaker);
    return true;
}

} // namespace operator_desk
