#pragma once
// What the Chairman's screen shows, without its widgets: the meeting title,
// the active speakers and both request lists, the seats' microphone states
// on the hall plan, the entrance count, the sound operator's message and
// the second screen's state. Each pushed verb changes the model and says
// what the window must redraw; the window only wires.
#include "controls/second_screen.h"
#include "link/message.h"
#include "runtime/hallplan.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

namespace rudivi::chairman {

inline constexpr char kCaption[] = "Председатель";
inline constexpr char kLogin[] = "Chairman";
inline constexpr char kClaimLabel[] = "Список записавшихся депутатов:";
inline constexpr char kClaim2Label[] = "Список записавшихся приглашенных:";
inline constexpr char kEntranceText[] = "На входе зарегистрировалось";
inline constexpr char kLinkLostText[] = "Потеряна связь или неизвестное сообщение";
inline constexpr char kNoLinkText[] = "Нет связи";

// Design colours ($00BBGGRR).
inline constexpr std::uint32_t kWindowBGR = 0xB8DBE7;
inline constexpr std::uint32_t kActiveBGR = 0xCBF2F8;
inline constexpr std::uint32_t kClaimBGR = 0xCBF8F2;
inline constexpr std::uint32_t kClaimTextBGR = 0x003000;
inline constexpr std::uint32_t kClaim2BGR = 0xCBEDF8;
inline constexpr std::uint32_t kClaim2TextBGR = 0x000040;
inline constexpr std::uint32_t kStatusBGR = 0x94D2DA;
inline constexpr std::uint32_t kMicOnBGR = 0x002762;
inline constexpr std::uint32_t kMicOffBGR = 0xCBF2F8;
inline constexpr std::uint32_t kFrameBGR = 0x000080; // maroon

inline constexpr int kCircleRadius = 10;
inline constexpr int kHallMargin = 20;
inline constexpr int kPlanRightGap = 8;
inline constexpr int kTickMs = 500;

// "На входе зарегистрировалось", a line break, the count and its word; empty
// for 0 (the label is hidden).
QString EntranceText(int count);

// What the second window must do after a push.
enum class TDblAction {
    None,
    ShowAndStart, // shown, repainted, its timer started ("RUN")
    ShowStopped,  // its timer stopped, shown and repainted (results)
    Close,
};

struct TChairmanUpdate {
    bool Title = false;
    bool Active = false;
    bool Claim = false;
    bool Claim2 = false;
    bool Entrance = false;
    bool Message = false;
    bool Plan = false;  // the whole plan repainted
    QVector<int> Seats; // these seats' circles redrawn
    TDblAction Dbl = TDblAction::None;
};

class TChairmanModel {
public:
    TChairmanModel();
    TChairmanModel(const TChairmanModel&) = delete;
    TChairmanModel& operator=(const TChairmanModel&) = delete;

    // The "SESSION" values (number, extraordinary, continuation, test); the
    // reply at start does not show the test flag, a push does.
    void SetSession(const link::TArrayOfVariant& values, bool showTest);
    // The "LOADPLAN" reply [picture, plan text]: the picture (only its size
    // is used), the seat table, the hall's bounds widened by 20, every seat
    // off. A picture that does not decode leaves it empty; a plan text that
    // does not read leaves no seats and returns why (empty when it read).
    QString LoadPlan(const link::TArrayOfVariant& reply);
    // The size the plan is fitted by: the picture's, or without a picture
    // the widened hall's extent from the origin; empty when neither exists.
    QSize PlanSize() const;
    // The plan scale for a box: the smaller ratio of box to PlanSize (1 when
    // PlanSize is empty); sets it and returns the plan's width at it.
    int FitPlan(const QSize& box);
    void SetEntrance(int count);

    // A pushed verb.
    TChairmanUpdate NewMessage(const QString& verb, const link::TArrayOfVariant& params);

    // The second screen's state lives in its window; the model fills it.
    void UseScreen(controls::TChairmanScreen& screen) { FScreen = &screen; }

    THallPlan& Plan() { return FPlan; }
    const THallPlan& Plan() const { return FPlan; }
    const QImage& Picture() const { return FPicture; }
    const QString& Title() const { return FTitle; }
    const QStringList& Active() const { return FActive; }
    const QStringList& Claim() const { return FClaim; }
    const QStringList& Claim2() const { return FClaim2; }
    int Entrance() const { return FEntrance; }
    const QString& Message() const { return FMessage; }
    controls::TChairmanScreen& Screen() { return *FScreen; }
    const controls::TChairmanScreen& Screen() const { return *FScreen; }
    bool Paused() const { return FPaused; }
    bool Secret() const { return FSecret; }

private:
    TChairmanUpdate SendList(const link::TArrayOfVariant& params);
    TChairmanUpdate Run(const link::TArrayOfVariant& params);
    TChairmanUpdate Vote(const link::TArrayOfVariant& params);
    TChairmanUpdate Regist(const link::TArrayOfVariant& params);
    TChairmanUpdate Chapter(const link::TArrayOfVariant& params);

    THallPlan FPlan;
    QImage FPicture;
    QString FTitle;
    QStringList FActive, FClaim, FClaim2;
    int FEntrance = 0;
    QString FMessage;
    controls::TChairmanScreen FOwnScreen;
    controls::TChairmanScreen* FScreen = &FOwnScreen;
    bool FPaused = false;
    bool FSecret = false;
};

// The hall plan as the Chairman paints it: a maroon rounded frame around the
// widened hall and each seat's microphone circle (no outlines, no numbers).
void PaintPlan(QImage& target, const THallPlan& plan);
// The rectangle of a seat's circle on the plan (what a state change updates).
QRect SeatCircleRect(const THallPlan& plan, int seat);

} // namespace rudivi::chairman
