/*
 * Makes the desk's decisions without widgets. A table of mode and preset buttons drives how a
 * button press, a slider move or the secret toggle changes a TModeChoice, and when that choice may
 * become a RUN request. TGauge counts a started countdown in ticks of kIntervalMs. It reports the
 * remaining time and the warning and end sounds that TOperatorDesk plays. The rest turns values
 * into texts (durations, minutes and seconds, the meeting title) and scales the 96-dpi layout
 * tables to the window's pixels per inch.
 */
#include "operator/desk_logic.h"

#include <algorithm>

#include "runtime/numbers.h"
#include "runtime/text_layout.h"
#include "runtime/vocabulary.h"

namespace operator_desk {

namespace {

// MoveSlider reports a match against these speech preset seconds; they equal the seconds of the
// five speech preset buttons.
constexpr std::array<int, 5> kPresetSeconds{60, 180, 600, 900, 1200};

QString MinutesWord(int minutes)
{
    rudivi::TLangString word;
    rudivi::SetMinutesText(minutes, word);
    return word.sRussian;
}

QString TwoDigits(std::int64_t value)
{
    // Values are padded to at least two digits, and larger ones keep every digit, so 6000 seconds
    // shows "100:00".
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

} // namespace

const std::array<TModeButton, 16>& ModeButtons()
{
    // Each entry gives the control name, mode tag, preset seconds, group and adder flag. The adder
    // carries tag 1 with 30 seconds and no group.
    static const std::array<TModeButton, 16> buttons{{
        {"Button19", 2, 0, TModeGroup::Vote, false},
        {"Button7", 3, 0, TModeGroup::Vote, false},
        {"Button8", 4, 0, TModeGroup::Vote, false},
        {"Button1", 5, 0, TModeGroup::Vote, false},
        {"Button6", 6, 0, TModeGroup::Vote, false},
        {"Button2", 7, 0, TModeGroup::Vote, false},
        {"Button4", 8, 0, TModeGroup::Vote, false},
        {"Button3", 9, 0, TModeGroup::Vote, false},
        {"Button5", 10, 0, TModeGroup::Vote, false},
        {"Button9", 11, 0, TModeGroup::Vote, false},
        {"Button21", 1, 60, TModeGroup::Speech, false},
        {"Button16", 1, 180, TModeGroup::Speech, false},
        {"Button17", 1, 600, TModeGroup::Speech, false},
        {"Button18", 1, 900, TModeGroup::Speech, false},
        {"Button20", 1, 1200, TModeGroup::Speech, false},
        {"Button14", 1, 30, TModeGroup::None, true},
    }};
    return buttons;
}

const TModeButton* FindModeButton(QStringView name)
{
    for (const TModeButton& button : ModeButtons())
        if (name == QLatin1String(button.name))
            return &button;
    return nullptr;
}

QString ModeButtonCaption(const TModeButton& button)
{
    // The adder is checked first, since it also carries the speech tag.
    if (button.adds)
        return QStringLiteral("+ 30 сек");
    if (button.tag == kModeSpeech) {
        const int minutes = button.seconds / 60;
        return QString::number(minutes) + QLatin1Char(' ') + MinutesWord(minutes);
    }
    // ModeKinds is indexed by the tag itself.
    return rudivi::ModeKinds()[button.tag].sRussian;
}

bool IsRollCallMode(int mode)
{
    return mode == 3 || mode == 4 || mode == 11;
}

bool SecretAllowed(int mode)
{
    return mode >= 5 && mode <= 10;
}

QString DurationText(int seconds)
{
    QString text;
    // Example: 210 gives 3 and its minutes word, then " 30 сек"; 120 gives only the minutes part.
    const int minutes = seconds / 60;
    if (minutes > 0)
        text = QString::number(minutes) + QLatin1Char(' ') + MinutesWord(minutes);
    if (seconds % 60 != 0)
        text += QLatin1Char(' ') + QString::number(seconds % 60) + QStringLiteral(" сек");
    return text;
}

QString SecondsToMinSec(std::int64_t seconds)
{
    return TwoDigits(seconds / 60) + QLatin1Char(':') + TwoDigits(seconds % 60);
}

QString SpeechModeText(int seconds)
{
    return QStringLiteral("Время для выступления") + QLatin1Char('\n') + DurationText(seconds);
}

namespace {

void SetSpeechSeconds(TModeChoice& choice, int seconds)
{
    choice.modeSeconds = seconds;
    choice.durationText = DurationText(seconds);
    choice.modeText = SpeechModeText(seconds);
}

} // namespace

void ChooseMode(TModeChoice& choice, const TModeButton& button, int voteSeconds)
{
    if (button.tag == kModeSpeech) {
        // A vote time left from a vote mode is not added to.
        int seconds = choice.modeSeconds <= 10 ? 0 : choice.modeSeconds;
        // Example: after a vote has left modeSeconds at 7, "+ 30 сек" gives 0 + 30 = 30. Pressing
        // it again gives 60, and sliderMinutes becomes 1.
        seconds = button.adds ? seconds + button.seconds : button.seconds;
        SetSpeechSeconds(choice, seconds);
        choice.sliderMinutes = seconds / 60;
    } else {
        // A vote mode resets the slider, takes the configured vote seconds and captions itself
        // with the mode kind's name.
        choice.sliderMinutes = 0;
        choice.modeSeconds = voteSeconds;
        choice.durationText.clear();
        choice.modeText = rudivi::ModeKinds()[button.tag].sRussian;
    }
    choice.selectedMode = button.tag;
}

std::optional<int> MoveSlider(TModeChoice& choice, int minutes)
{
    // Moving the slider always selects speech, even from a vote. Example: 3 minutes gives 180, a
    // preset that is returned; 2 minutes gives 120 and nothing is returned.
    SetSpeechSeconds(choice, minutes * 60);
    choice.sliderMinutes = minutes;
    choice.selectedMode = kModeSpeech;
    for (int preset : kPresetSeconds)
        if (preset == choice.modeSeconds)
            return preset;
    return std::nullopt;
}

bool PressSecret(TModeChoice& choice, bool down)
{
    // Releasing the toggle, or pressing it with a mode that is not roll-call, changes nothing.
    // modeSeconds and durationText are kept in every case.
    if (!down || !IsRollCallMode(choice.selectedMode))
        return false;
    choice.selectedMode = kModeNone;
    choice.modeText.clear();
    return true;
}

std::optional<TRunRequest> MakeRunRequest(const TModeChoice& choice, bool secretDown)
{
    if (choice.selectedMode == kModeNone)
        return std::nullopt;
    if (choice.selectedMode == kModeSpeech && choice.modeSeconds == 0)
        return std::nullopt;
    if (!RunSecondsAllowed(choice.modeSeconds))
        return std::nullopt;
    TRunRequest request;
    request.mode = choice.selectedMode;
    // Here modeSeconds is already limited to 1..kMaxRunSeconds.
    request.seconds = static_cast<std::uint32_t>(choice.modeSeconds);
    // The secret flag is sent only for modes 5..10, whatever the toggle shows.
    request.secret = secretDown && SecretAllowed(choice.selectedMode);
    return request;
}

bool RunSecondsAllowed(std::int64_t seconds)
{
    return seconds >= 1 && seconds <= kMaxRunSeconds;
}

std::int64_t CountdownSeconds(int mode, int modeSeconds, std::int64_t firstReplyValue)
{
    // Example: a vote answered with 45 counts 45 seconds; one answered with 0 counts the desk's
    // modeSeconds.
    if (mode == kModeSpeech || firstReplyValue == 0)
        return modeSeconds;
    return firstReplyValue;
}

QString SoundFileName(TDeskSound sound)
{
    switch (sound) {
    case TDeskSound::Run:
        return QStringLiteral("Run.wav");
    case TDeskSound::Stop:
        return QStringLiteral("Stop.wav");
    case TDeskSound::StopSpeech:
        return QStringLiteral("StopSpeech.wav");
    case TDeskSound::Speech15:
        return QStringLiteral("Speech-15.wav");
    case TDeskSound::None:
        break;
    }
    return {};
}

void TGauge::Start(std::int64_t seconds, bool clearWarning)
{
    // The count is in ticks, not seconds: 60 s gives 600 ticks of 100 ms. A negative length counts
    // as 0, which ends on the first tick.
    maximum_ = std::max<std::int64_t>(seconds, 0) * 1000 / kIntervalMs;
    progress_ = 0;
    shown_ = true;
    paused_ = false;
    if (clearWarning)
        warningGiven_ = false;
}

void TGauge::Hide()
{
    shown_ = false;
    paused_ = false;
}

TGauge::TTick TGauge::Tick(int signalSeconds, bool bell, int selectedMode)
{
    TTick tick;
    if (!shown_)
        return tick;
    // The end is detected on the tick after progress reaches maximum, so a 600-tick count plays
    // its end sound on tick 601.
    if (progress_ >= maximum_) {
        tick.timeOver = true;
        tick.sound = selectedMode == kModeSpeech ? TDeskSound::StopSpeech : TDeskSound::Stop;
        shown_ = false;
        return tick;
    }
    // While paused, the count does not advance, but the end check above still runs first.
    if (paused_) {
        tick.remaining = QStringLiteral("пауза");
        return tick;
    }
    ++progress_;
    const std::int64_t ticksLeft = maximum_ - progress_;
    // The remainder is rounded up. With 600 ticks and progress 1, 599 ticks is 59900 ms, which
    // gives 59 + 1, shown as "01:00"; the last counting tick shows "00:01".
    tick.remaining = SecondsToMinSec(ticksLeft * kIntervalMs / 1000 + 1);
    // The warning fires once per speech, when the ticks left fall to signalSeconds' worth (60 s is
    // 600 ticks). warningGiven_ is set even with the bell off, so turning the bell on later brings
    // no late warning.
    if (selectedMode == kModeSpeech && !warningGiven_ &&
        ticksLeft <= std::int64_t(signalSeconds) * 1000 / kIntervalMs) {
        warningGiven_ = true;
        if (bell)
            tick.sound = TDeskSound::Speech15;
    }
    return tick;
}

QString SessionTitle(const TSessionInfo& info)
{
    const QString chamber = QStringLiteral("заседание Высшей Палаты Области Вельмор");
    // Example: number 5 with continuation and no test gives "5-е заседание …" followed by "
    // (продолжение)".
    QString title = info.extraordinary ? QStringLiteral("Внеочередное ") + chamber
                                       : QString::number(info.number) + QStringLiteral("-е ") + chamber;
    if (info.continuation)
        title += QStringLiteral(" (продолжение)");
    if (info.test)
        return QStringLiteral("ТЕСТ ") + title;
    return rudivi::TextAfterLast(title, u"ТЕСТ ");
}

int Scale(int value, int ppi)
{
    // Example: 186 at 120 ppi is 232.5, which rounds half to even to 232.
    return rudivi::RoundHalfEvenToInt(static_cast<double>(value) * ppi / 96.0);
}

QPoint Scale(QPoint point, int ppi)
{
    return {Scale(point.x(), ppi), Scale(point.y(), ppi)};
}

QPoint Scale(int x, int y, int ppi)
{
    return Scale(QPoint(x, y), ppi);
}

QRect Scale(const QRect& rect, int ppi)
{
    // Width and height are scaled on their own, not taken from scaled corners, so each rounds
    // separately.
    return Scale(rect.left(), rect.top(), rect.width(), rect.height(), ppi);
}

QRect Scale(int left, int top, int width, int height, int ppi)
{
    return {Scale(left, ppi), Scale(top, ppi), Scale(width, ppi), Scale(height, ppi)};
}

const std::array<TLayoutPlace, 10>& LayoutPlaces()
{
    // Each entry gives a control's 96-dpi rectangle in layout V1 and in layout V2.
    static const std::array<TLayoutPlace, 10> places{{
        {"BtnStart", QRect(24, 678, 160, 60), QRect(11, 720, 186, 70)},
        {"btnStop", QRect(220, 678, 160, 60), QRect(207, 720, 186, 70)},
        {"btnNoSpeaker", QRect(40, 753, 131, 45), QRect(207, 617, 186, 70)},
        {"btnClear", QRect(241, 753, 131, 45), QRect(207, 521, 186, 70)},
        {"Button3", QRect(8, 521, 186, 70), QRect(8, 617, 186, 70)},
        {"Button5", QRect(208, 294, 186, 70), QRect(8, 445, 186, 70)},
        {"Button2", QRect(8, 445, 186, 70), QRect(8, 521, 186, 70)},
        {"btnMeeting", QRect(8, 294, 186, 32), QRect(110, 294, 186, 56)},
        {"btnAnthem1", QRect(8, 331, 90, 32), QRect(11, 360, 186, 56)},
        {"btnAnthem2", QRect(104, 331, 90, 32), QRect(207, 360, 186, 56)},
    }};
    return places;
}

const std::array<const char*, 6>& HiddenInV2()
{
    static const std::array<const char*, 6> hidden{"btnSecret", "Button1", "Button6",
                                                   "Button7", "Button8", "Button9"};
    return hidden;
}

} // namespace operator_desk
