// The Operator's desk decisions without widgets: the mode buttons and their
// choice, the speech duration texts, the countdown gauge, the meeting title
// from "SESSION", the 96-dpi layouts and the values "RUN" carries.
#pragma once

#include "runtime/vocabulary.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace operator_desk {

// Mode numbers: 0 none, 1 speech time, 2..11 the mode kinds.
inline constexpr int kModeNone = 0;
inline constexpr int kModeSpeech = 1;
inline constexpr int kModeRegistration = 2;

// The button groups: registration and votes release each other, so do the
// speech presets; "+ 30 сек" is in no group.
enum class TModeGroup { None = 0, Speech = 1, Vote = 2 };

struct TModeButton {
    const char* name; // the control's name
    int tag;          // the mode it selects
    int seconds;      // a speech preset's seconds, 0 for modes 2..11, 30 added by "+ 30 сек"
    TModeGroup group;
    bool adds; // "+ 30 сек"
};

// Every mode and preset button, in the order the window lists them.
const std::array<TModeButton, 16>& ModeButtons();
// The button of a name, or nullptr.
const TModeButton* FindModeButton(QStringView name);
// Its caption at run time: the mode kind's Russian name for modes 2..11,
// "N минут(а/ы)" for a preset, "+ 30 сек" for the adder.
QString ModeButtonCaption(const TModeButton& button);

// The roll-call buttons (modes 3, 4 and 11) are enabled only while "тайное" is up.
bool IsRollCallMode(int mode);
// A secret vote is possible for modes 5..10 only.
bool SecretAllowed(int mode);

// "N минут" (Russian plural) and " S сек" for the odd seconds: 210 gives
// "3 минуты 30 сек", 30 gives "30 сек", 0 gives "".
QString DurationText(int seconds);
// Minutes and seconds, each padded to two digits: 61 gives "01:01".
QString SecondsToMinSec(std::int64_t seconds);

// What the desk shows and sends for the selected mode.
struct TModeChoice {
    int selectedMode = kModeNone;
    int modeSeconds = 0;
    QString modeText;     // the gauge caption while counting
    QString durationText; // Label1
    int sliderMinutes = 0;
};

// A mode or preset button was pressed; voteSeconds is [Times] Rudivi.
void ChooseMode(TModeChoice& choice, const TModeButton& button, int voteSeconds);
// "тайное" was pressed down or released. Pressed down while a roll-call mode
// (3, 4, 11) is selected, every mode and preset button is released and no
// mode stays selected (a roll-call vote cannot be secret); true then.
bool PressSecret(TModeChoice& choice, bool down);
// The slider moved (by the operator) to minutes; returns the preset seconds
// that match the new value (60, 180, 600, 900, 1200), or nothing.
std::optional<int> MoveSlider(TModeChoice& choice, int minutes);
// Speech seconds as the gauge caption shows them: "Время для выступления",
// a line feed and the duration text.
QString SpeechModeText(int seconds);

// The seconds "RUN" may carry: at least one, at most a day. The desk never
// sends a countdown that could not end or would outlast the meeting.
inline constexpr std::int64_t kMaxRunSeconds = rudivi::kMaxModeSeconds;
bool RunSecondsAllowed(std::int64_t seconds);

// The "RUN" values: mode (Integer), seconds (Cardinal), secret (Boolean).
struct TRunRequest {
    std::int32_t mode = 0;
    std::uint32_t seconds = 0;
    bool secret = false;
};
// Start is refused with no mode, a speech of 0 seconds, or seconds that
// RunSecondsAllowed refuses.
std::optional<TRunRequest> MakeRunRequest(const TModeChoice& choice, bool secretDown);
// The countdown length after "OK": the desk's seconds for speech or when the
// Server answered 0, else the Server's vote time.
std::int64_t CountdownSeconds(int mode, int modeSeconds, std::int64_t firstReplyValue);

// The sounds the desk plays (file names under [Main] DataPath).
enum class TDeskSound { None, Run, Stop, StopSpeech, Speech15 };
QString SoundFileName(TDeskSound sound);

// The countdown gauge: ticks of the timer interval, counted in 64 bits (a
// length the Server gives may be any Cardinal).
class TGauge {
public:
    static constexpr int kIntervalMs = 100;

    // Shows the gauge for a countdown of seconds and clears the pause; a
    // speech's start clears the warning too (a vote's leaves it as it was).
    void Start(std::int64_t seconds, bool clearWarning = true);
    // Hides it (Stop, a lost link).
    void Hide();

    struct TTick {
        bool timeOver = false;  // the gauge was hidden this tick
        QString remaining;      // Label5's text ("" when hidden)
        TDeskSound sound = TDeskSound::None;
    };
    // One timer tick; signalSeconds is [Times] SignalTimer, bell is "сигнал",
    // selectedMode the mode selected now: its end sound and its warning
    // follow the mode the operator has selected when they come.
    TTick Tick(int signalSeconds, bool bell, int selectedMode);

    void SetPaused(bool paused) { paused_ = paused; }
    bool Paused() const { return paused_; }
    bool Shown() const { return shown_; }
    std::int64_t Maximum() const { return maximum_; }
    std::int64_t Progress() const { return progress_; }

private:
    std::int64_t maximum_ = 0;
    std::int64_t progress_ = 0;
    bool shown_ = false;
    bool paused_ = false;
    bool warningGiven_ = false;
};

// The values of "SESSION": number, extraordinary, continuation, test.
struct TSessionInfo {
    int number = 0;
    bool extraordinary = false;
    bool continuation = false;
    bool test = false;
};
// The meeting title (Label2) from "SESSION": "ТЕСТ " in front in a test
// meeting, never left over from one otherwise.
QString SessionTitle(const TSessionInfo& info);
inline const QString kTestWarning = QStringLiteral("Внимание! Тестовый режим");

// Design values at 96 dots per inch scaled to the window's pixels per inch,
// each coordinate rounded half to even.
int Scale(int value, int ppi);
QPoint Scale(QPoint point, int ppi);
QPoint Scale(int x, int y, int ppi);
QRect Scale(const QRect& rect, int ppi);
QRect Scale(int left, int top, int width, int height, int ppi);

// A control's place in the two layouts (96-dpi left, top, width, height).
struct TLayoutPlace {
    const char* name;
    QRect v1;
    QRect v2;
};
const std::array<TLayoutPlace, 10>& LayoutPlaces();
// Controls that layout V2 hides.
const std::array<const char*, 6>& HiddenInV2();

} // namespace operator_desk
