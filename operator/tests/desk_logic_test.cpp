/*
 * Tests the desk's pure logic: mode buttons fold presses into a TModeChoice, the slider changes
 * it, and the secret flag and seconds decide whether a TRunRequest is made. TGauge counts down in
 * tenths of a second and gives sounds. SessionTitle, Scale and SecondsToMinSec get fixed inputs.
 * Every table row starts from a fresh TModeChoice or TGauge, so rows do not affect each other.
 */
#include "operator/desk_logic.h"

#include <gtest/gtest.h>

using namespace operator_desk;

namespace {

// Looks a button up by its form name and records a failure naming it when the name is unknown.
const TModeButton& Button(const char* name)
{
    const TModeButton* button = FindModeButton(QString::fromLatin1(name));
    EXPECT_NE(button, nullptr) << name;
    return *button;
}

// One row: the presses applied in order with a vote time of 7, and the mode, seconds, duration
// text and slider minutes expected after them.
struct TChoiceCase {
    const char* name;
    std::vector<const char*> presses;
    int mode;
    int seconds;
    const char* duration;
    int slider;
};

} // namespace

TEST(OperatorModes, ButtonsChooseModesAndSeconds)
{
    // Traces: "Button3" then "Button14" replaces the vote's 7 s with 30 in mode 1. "Button16"
    // gives 180 s, plus 30 makes 210, shown as "3 минуты 30 сек" with the slider on whole minutes,
    // 3. "+30" twice makes 60, shown as "1 минута". "Button5" after a speech takes mode 10 and the
    // 7 s passed in.
    const TChoiceCase cases[] = {
        {"registration", {"Button19"}, 2, 7, "", 0},
        {"vote then +30 gives 30, not 37", {"Button3", "Button14"}, 1, 30, " 30 сек", 0},
        {"3 minutes then +30", {"Button16", "Button14"}, 1, 210, "3 минуты 30 сек", 3},
        {"1 minute", {"Button21"}, 1, 60, "1 минута", 1},
        {"20 minutes", {"Button20"}, 1, 1200, "20 минут", 20},
        {"a vote after a speech takes the vote time", {"Button18", "Button5"}, 10, 7, "", 0},
        {"+30 twice", {"Button14", "Button14"}, 1, 60, "1 минута", 1},
    };
    for (const TChoiceCase& c : cases) {
        TModeChoice choice;
        for (const char* press : c.presses)
            ChooseMode(choice, Button(press), 7);
        EXPECT_EQ(choice.selectedMode, c.mode) << c.name;
        EXPECT_EQ(choice.modeSeconds, c.seconds) << c.name;
        EXPECT_EQ(choice.durationText, QString::fromUtf8(c.duration)) << c.name;
        EXPECT_EQ(choice.sliderMinutes, c.slider) << c.name;
    }
}

TEST(OperatorModes, CaptionsAndModeTexts)
{
    // Buttons of roll-call modes end their caption in "(поименно)", and time buttons name their
    // length.
    EXPECT_EQ(ModeButtonCaption(Button("Button19")), QStringLiteral("Регистрация (поименно)"));
    EXPECT_EQ(ModeButtonCaption(Button("Button7")), QStringLiteral("Большинство по Конституции (поименно)"));
    EXPECT_EQ(ModeButtonCaption(Button("Button4")), QStringLiteral("Большинство от избранных"));
    EXPECT_EQ(ModeButtonCaption(Button("Button16")), QStringLiteral("3 минуты"));
    EXPECT_EQ(ModeButtonCaption(Button("Button18")), QStringLiteral("15 минут"));
    EXPECT_EQ(ModeButtonCaption(Button("Button14")), QStringLiteral("+ 30 сек"));

    TModeChoice choice;
    ChooseMode(choice, Button("Button16"), 7);
    // A speech's mode text has two lines: a heading, then the length.
    EXPECT_EQ(choice.modeText, QStringLiteral("Время для выступления\n3 минуты"));
    ChooseMode(choice, Button("Button9"), 7);
    EXPECT_EQ(choice.modeText, QStringLiteral("Большинство от избранных (поименно)"));
}

TEST(OperatorModes, SliderSelectsSpeechAndMatchingPreset)
{
    TModeChoice choice;
    // Moving the slider selects the speech mode with minutes times 60 seconds. It returns those
    // seconds for 10 but nothing for 7 or 0, though 7 still sets the duration text.
    ChooseMode(choice, Button("Button19"), 7);
    EXPECT_EQ(MoveSlider(choice, 10), std::optional<int>(600));
    EXPECT_EQ(choice.selectedMode, kModeSpeech);
    EXPECT_EQ(choice.modeSeconds, 600);
    EXPECT_EQ(MoveSlider(choice, 7), std::nullopt);
    EXPECT_EQ(choice.durationText, QStringLiteral("7 минут"));
    EXPECT_EQ(MoveSlider(choice, 0), std::nullopt);
    // The slider at 0 leaves a speech of 0 seconds, for which no run request is made.
    EXPECT_EQ(MakeRunRequest(choice, false), std::nullopt) << "a speech of 0 seconds does not start";
}

TEST(OperatorModes, SecretFlagGoesOnlyWithModesFiveToTen)
{
    // The secret flag is sent only when the button is down and the mode lies from 5 to 10. The
    // request always carries the button's tag as its mode.
    const struct {
        const char* button;
        bool secretDown;
        bool sent;
    } cases[] = {
        {"Button19", true, false}, // registration
        {"Button3", true, true},   // mode 9
        {"Button1", true, true},   // mode 5
        {"Button5", true, true},   // mode 10
        {"Button3", false, false},
        {"Button21", true, false}, // speech
    };
    for (const auto& c : cases) {
        TModeChoice choice;
        ChooseMode(choice, Button(c.button), 7);
        const auto request = MakeRunRequest(choice, c.secretDown);
        ASSERT_TRUE(request) << c.button;
        EXPECT_EQ(request->secret, c.sent) << c.button;
        EXPECT_EQ(request->mode, Button(c.button).tag);
    }
    EXPECT_EQ(MakeRunRequest(TModeChoice{}, false), std::nullopt) << "no mode selected";
}

TEST(OperatorModes, SecretPressedOverARollCallModeLeavesNoModeSelected)
{
    // On roll-call modes such as Button7, which is mode 3, pressing Secret clears the selection
    // and returns true. On the open mode 9, or with Secret released, it returns false and the mode
    // stays.
    for (const char* rollCall : {"Button7", "Button8", "Button9"}) {
        TModeChoice choice;
        ChooseMode(choice, Button(rollCall), 7);
        EXPECT_TRUE(PressSecret(choice, true)) << rollCall;
        EXPECT_EQ(choice.selectedMode, kModeNone) << rollCall;
        EXPECT_EQ(MakeRunRequest(choice, true), std::nullopt) << "Start must not run an open roll-call vote";
    }
    TModeChoice open;
    ChooseMode(open, Button("Button3"), 7);
    EXPECT_FALSE(PressSecret(open, true));
    EXPECT_EQ(open.selectedMode, 9);
    TModeChoice released;
    ChooseMode(released, Button("Button7"), 7);
    EXPECT_FALSE(PressSecret(released, false));
    EXPECT_EQ(released.selectedMode, 3);
}

TEST(OperatorCountdown, LengthFromTheReply)
{
    // The arguments are the mode, the desk's vote time and the reply's seconds. A vote takes the
    // reply's value unless it is 0, which means the vote time; mode 1 keeps its own 180.
    EXPECT_EQ(CountdownSeconds(9, 7, 0), 7) << "OK [0] counts the desk's vote time";
    EXPECT_EQ(CountdownSeconds(9, 7, 15), 15);
    EXPECT_EQ(CountdownSeconds(1, 180, 15), 180) << "speech keeps its own time";
}

TEST(OperatorCountdown, SixtySecondsShowOneMinuteThenCountDownToOne)
{
    TGauge gauge;
    // The gauge counts tenths, so 60 s gives a maximum of 600. The first tick shows "01:00", the
    // 600th still shows "00:01", and the 601st ends the countdown with Stop and hides the gauge.
    gauge.Start(60);
    EXPECT_EQ(gauge.Maximum(), 600);
    EXPECT_EQ(gauge.Tick(60, true, 9).remaining, QStringLiteral("01:00"));
    for (int i = 2; i < 600; ++i)
        gauge.Tick(60, true, 9);
    const auto last = gauge.Tick(60, true, 9);
    EXPECT_EQ(last.remaining, QStringLiteral("00:01"));
    EXPECT_FALSE(last.timeOver);
    const auto over = gauge.Tick(60, true, 9);
    EXPECT_TRUE(over.timeOver);
    EXPECT_EQ(over.sound, TDeskSound::Stop);
    EXPECT_FALSE(gauge.Shown());
}

TEST(OperatorCountdown, SpeechWarningOnceAndTheEndSound)
{
    TGauge gauge;
    gauge.Start(90);
    int warnings = 0;
    TGauge::TTick tick;
    int ticks = 0;
    // Tick takes the warning threshold in seconds, the bell switch and the mode selected now. 90 s
    // gives 900 ticks before the end, with a single warning when 600 tenths, that is 60 s, are
    // left.
    while (!(tick = gauge.Tick(60, true, kModeSpeech)).timeOver) {
        ++ticks;
        if (tick.sound == TDeskSound::Speech15) {
            ++warnings;
            EXPECT_EQ(gauge.Maximum() - gauge.Progress(), 600) << "warning at 60 s left";
        }
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(ticks, 900);
    EXPECT_EQ(tick.sound, TDeskSound::StopSpeech);
}

TEST(OperatorCountdown, ShortSpeechWarnsOnTheFirstTickAndBellOffIsSilent)
{
    TGauge gauge;
    gauge.Start(30);
    // 30 s is under the 60 s threshold, so the warning comes on the first tick. With the bell off
    // it is used up silently and not given again when the bell returns.
    EXPECT_EQ(gauge.Tick(60, true, kModeSpeech).sound, TDeskSound::Speech15);
    gauge.Start(30);
    EXPECT_EQ(gauge.Tick(60, false, kModeSpeech).sound, TDeskSound::None);
    EXPECT_EQ(gauge.Tick(60, true, kModeSpeech).sound, TDeskSound::None) << "the warning is given once per countdown";
}

TEST(OperatorCountdown, PauseHoldsTheProgress)
{
    TGauge gauge;
    gauge.Start(10);
    // While paused, ticks show "пауза" and leave the progress at 1.
    gauge.Tick(5, false, kModeSpeech);
    gauge.SetPaused(true);
    EXPECT_EQ(gauge.Tick(5, false, kModeSpeech).remaining, QStringLiteral("пауза"));
    EXPECT_EQ(gauge.Progress(), 1);
    gauge.SetPaused(false);
    gauge.Tick(5, false, kModeSpeech);
    EXPECT_EQ(gauge.Progress(), 2);
}

TEST(OperatorCountdown, TheEndSoundAndTheWarningFollowTheModeSelectedWhenTheyCome)
{
    TGauge gauge;
    // 1 s is 10 ticks. The end sound comes from the mode passed on the last tick, not the mode at
    // Start, so a vote mode there gives Stop.
    gauge.Start(1);
    for (int i = 0; i < 10; ++i)
        gauge.Tick(60, true, kModeSpeech);
    EXPECT_EQ(gauge.Tick(60, true, 9).sound, TDeskSound::Stop) << "a vote chosen while a speech counted";
    gauge.Start(1);
    TGauge::TTick first = gauge.Tick(60, true, 9);
    EXPECT_EQ(first.sound, TDeskSound::None) << "no speech warning while a vote mode is selected";
    for (int i = 1; i < 10; ++i)
        gauge.Tick(60, true, kModeSpeech);
    EXPECT_EQ(gauge.Tick(60, true, kModeSpeech).sound, TDeskSound::StopSpeech);
}

TEST(OperatorCountdown, AVoteStartLeavesTheSpeechWarningAsItWas)
{
    TGauge gauge;
    // Start's second argument marks a speech start, which clears the once-only warning; a vote
    // start passes false and leaves it as it was.
    gauge.Start(30, true);
    EXPECT_EQ(gauge.Tick(60, true, kModeSpeech).sound, TDeskSound::Speech15);
    gauge.Start(30, false); // a vote's countdown
    EXPECT_EQ(gauge.Tick(60, true, kModeSpeech).sound, TDeskSound::None) << "given once, not again for a vote";
    gauge.Start(30, true);
    EXPECT_EQ(gauge.Tick(60, true, kModeSpeech).sound, TDeskSound::Speech15) << "a speech's start clears it";
}

TEST(OperatorCountdown, ALengthPastThirtyTwoBitsOfTicksCountsWhole)
{
    TGauge gauge;
    // 4294967295 s is 42949672950 tenths, past 32 bits. Minutes are not cut to two digits:
    // 4294967295 / 60 is 71582788 minutes with 15 s over.
    gauge.Start(4294967295LL); // the largest Cardinal the Server may answer
    EXPECT_EQ(gauge.Maximum(), 42949672950LL);
    EXPECT_EQ(gauge.Tick(60, false, 9).remaining, QStringLiteral("71582788:15"));
    EXPECT_TRUE(gauge.Shown());
    // A negative length gives a maximum of 0 and ends on the first tick.
    gauge.Start(-1);
    EXPECT_EQ(gauge.Maximum(), 0);
    EXPECT_TRUE(gauge.Tick(60, false, 9).timeOver) << "a negative length ends at once";
    EXPECT_EQ(CountdownSeconds(9, 7, 4294967295LL), 4294967295LL);
}

TEST(OperatorCountdown, RunNeverCarriesSecondsBelowOneOrPastADay)
{
    // A run is sent only for 1 to kMaxRunSeconds seconds, and 86400 is allowed. Button20 gives
    // 1200 s, so (86400 - 1200) / 30 = 2840 added half minutes reach exactly 86400, and one more
    // gives 86430, which is refused.
    const struct {
        const char* name;
        const char* button;
        int voteSeconds;
        int addedHalfMinutes;
        bool sent;
    } cases[] = {
        {"the vote time 0", "Button3", 0, 0, false},
        {"a negative vote time", "Button3", -1, 0, false},
        {"a vote time past a day", "Button3", 86401, 0, false},
        {"a vote time of a day", "Button3", 86400, 0, true},
        {"a vote time of one second", "Button19", 1, 0, true},
        {"a speech of a day", "Button20", 7, (86400 - 1200) / 30, true},
        {"a speech past a day", "Button20", 7, (86400 - 1200) / 30 + 1, false},
    };
    for (const auto& c : cases) {
        TModeChoice choice;
        ChooseMode(choice, Button(c.button), c.voteSeconds);
        for (int i = 0; i < c.addedHalfMinutes; ++i)
            ChooseMode(choice, Button("Button14"), c.voteSeconds);
        const std::optional<TRunRequest> request = MakeRunRequest(choice, false);
        EXPECT_EQ(request.has_value(), c.sent) << c.name;
        if (request) {
            // When sent, the request carries exactly the choice's seconds.
            EXPECT_EQ(std::int64_t(request->seconds), choice.modeSeconds) << c.name;
        }
    }
    EXPECT_FALSE(RunSecondsAllowed(0));
    EXPECT_TRUE(RunSecondsAllowed(kMaxRunSeconds));
    EXPECT_FALSE(RunSecondsAllowed(kMaxRunSeconds + 1));
}

TEST(OperatorTitle, FromSession)
{
    const QString chamber = QStringLiteral("заседание Высшей Палаты Области Вельмор");
    // The braces give the number, then flags for extraordinary, continuation and test.
    // Extraordinary replaces the ordinal, continuation appends "(продолжение)", and test puts
    // "ТЕСТ" ahead.
    EXPECT_EQ(SessionTitle({12, false, false, false}), QStringLiteral("12-е ") + chamber);
    EXPECT_EQ(SessionTitle({12, true, false, false}), QStringLiteral("Внеочередное ") + chamber);
    EXPECT_EQ(SessionTitle({3, false, true, false}), QStringLiteral("3-е ") + chamber + QStringLiteral(" (продолжение)"));
    EXPECT_EQ(SessionTitle({3, false, false, true}), QStringLiteral("ТЕСТ 3-е ") + chamber);
}

TEST(OperatorLayout, ScaleRoundsHalfToEven)
{
    // Scale multiplies by dpi / 96 and rounds halves to even. In the rectangle, 8 becomes 10, 521
    // becomes 651.25 and then 651, 186 becomes 232.5 and then 232, and 70 becomes 87.5 and then
    // 88.
    EXPECT_EQ(Scale(186, 96), 186);
    EXPECT_EQ(Scale(186, 144), 279);
    EXPECT_EQ(Scale(1, 144), 2);  // 1.5 -> 2
    EXPECT_EQ(Scale(5, 144), 8);  // 7.5 -> 8
    EXPECT_EQ(Scale(3, 144), 4);  // 4.5 -> 4
    EXPECT_EQ(Scale(QRect(8, 521, 186, 70), 120), QRect(10, 651, 232, 88));
}

TEST(OperatorLayout, SecondsToMinSec)
{
    // Minutes are not wrapped at 60; 1200 s reads "20:00".
    EXPECT_EQ(SecondsToMinSec(0), QStringLiteral("00:00"));
    EXPECT_EQ(SecondsToMinSec(61), QStringLiteral("01:01"));
    EXPECT_EQ(SecondsToMinSec(1200), QStringLiteral("20:00"));
}
