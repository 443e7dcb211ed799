#pragma once
// What the public board shows, kept apart from its windows: the board state,
// the countdown, the results, the agenda item, the speaker and the photo,
// changed by the Server's pushes and by the timer's ticks. Both board windows
// paint from the one model, each in its own language.
#include "link/message.h"
#include "runtime/vocabulary.h"

#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace rudivi {
class TMyIniFile;
}

namespace rudivi::boardex {

// BoardState: 0 idle, 1 speech countdown, 2..11 the countdown of that mode
// type, 13 registration result, 14 speech time over, 15 vote result.
enum TBoardState : int {
    bsIdle = 0,
    bsSpeech = 1,
    bsRegistration = 2,
    bsLastMode = 11,
    bsRegistResult = 13,
    bsTimeOver = 14,
    bsVoteResult = 15,
};

inline constexpr int kDefaultChapterFontSize = 30;
inline constexpr int kTimerIntervalMs = 100;
inline constexpr int kTimerResolutionMs = 50;
// The rating vote's result kind, which shows only "for".
inline constexpr int kRatingKind = 18;
// A video rectangle's side sizes the frame buffer; a larger one is refused.
inline constexpr int kMaxVideoSide = 4096;

// Boardex.cfg.
struct TBoardSettings {
    int screenRussian = 1;
    int screenVelmor = 2;
    TLangString clockFormat; // Russian and Velmor date-time formats
    bool showClock = true;
    bool showResult = true;
    QString ntpServer;
};
QString DefaultVelmorClockFormat();
TBoardSettings DefaultBoardSettings();
TBoardSettings ReadBoardSettings(TMyIniFile& ini);
// The clock label of a window: now in the format of its language; the Velmor
// window writes the month with the Velmor month names.
QString ClockText(const TBoardSettings& settings, bool velmor, const QDateTime& now);
// A window's language flag from its [Main] Screen value: 0 Russian, other Velmor.
inline bool LanguageIsVelmor(int screenValue) { return screenValue - 1 != 0; }

// What a push or a tick asks of the windows and the video.
struct TBoardUpdate {
    bool repaintMain = false;
    bool repaintSecond = false;
    bool barOnly = false; // only the progress bar's rectangle of both windows
    enum class TVideo { None, Start, Stop } video = TVideo::None;
    QString videoAddress;
    QRect videoRect;
};

// The progress bar's rectangle on a 1920 x 1080 board.
inline constexpr QRect kBarRect{QPoint(77, 810), QPoint(1842, 906)};

class BoardModel {
public:
    using TLog = std::function<void(const QString&)>;

    explicit BoardModel(int intervalMs = kTimerIntervalMs, TLog log = {});

    // NewMessage: one push of the Server.
    TBoardUpdate NewMessage(const QString& verb, const link::TArrayOfVariant& params);
    // Step 2 of the timer: the countdown.
    TBoardUpdate Tick();

    int BoardState() const { return FState; }
    int ModeSeconds() const { return FModeSeconds; }
    bool Secret() const { return FSecret; }
    bool Paused() const { return FPaused; }
    std::int64_t TotalTicks() const { return FTotalTicks; }
    std::int64_t ElapsedTicks() const { return FElapsedTicks; }
    int TicksPerMinute() const { return 60000 / FIntervalMs; }
    // Total, for, against, abstained, not voted (registration: total, quorum,
    // registered, not registered).
    const std::array<QString, 5>& ResultTexts() const { return FResult; }
    int Base() const { return FBase; }
    bool Passed() const { return FPassed; }
    int ResultKind() const { return FResultKind; }
    bool ShowNotVoted() const { return FShowNotVoted; }
    const TLangString& Chapter() const { return FChapter; }
    int ChapterFontSize() const { return FChapterFontSize; }
    const TLangString& Speaker() const { return FSpeaker; }
    const QImage& Photo() const { return FPhoto; }
    const QString& PhotoCaption() const { return FPhotoCaption; }

private:
    TBoardUpdate AllHide();
    void Speaker(const link::TArrayOfVariant& params, TBoardUpdate& update);
    void Run(const link::TArrayOfVariant& params);
    void Vote(const link::TArrayOfVariant& params);
    void Regist(const link::TArrayOfVariant& params);
    void ChapterText(const link::TArrayOfVariant& params);
    void CardAndPhoto(const link::TArrayOfVariant& params);
    void Video(const link::TArrayOfVariant& params, TBoardUpdate& update);
    void Log(const QString& text) const;

    int FIntervalMs;
    TLog FLog;
    int FState = bsIdle;
    int FModeSeconds = 0;
    bool FSecret = false;
    bool FPaused = false;
    std::int64_t FTotalTicks = 0;
    std::int64_t FElapsedTicks = 0;
    std::array<QString, 5> FResult;
    int FBase = 0;
    bool FPassed = false;
    int FResultKind = 0;
    bool FShowNotVoted = false;
    TLangString FChapter;
    int FChapterFontSize = kDefaultChapterFontSize;
    TLangString FSpeaker;
    QImage FPhoto;
    QString FPhotoCaption;
};

} // namespace rudivi::boardex
