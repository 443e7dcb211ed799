#pragma once
// Hall's state and what each push does to it, without widgets: the meeting
// title, the active speakers, the seat table with its microphone states, the
// first speaker's photo and the sound operator's message. The window only
// shows this state and redraws what each update names.
#include "displays/kit/plan_picture.h"
#include "displays/kit/push_values.h"
#include "displays/kit/seat_lists.h"
#include "runtime/hallplan.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <optional>

namespace rudivi::hall {

// Design colours ($00BBGGRR).
inline constexpr std::uint32_t kWindowColor = 0xB8DBE7;
inline constexpr std::uint32_t kFrameColor = 0xCBF2F8; // the photo's frame
inline constexpr std::uint32_t kSpeakerTextColor = 0x000040;
inline constexpr std::uint32_t kStatusBarColor = 0x94D2DA;
inline constexpr std::uint32_t kMicOnColor = 0x002762;
inline constexpr std::uint32_t kMicOffColor = 0xCBF2F8;
inline constexpr std::uint32_t kPlanFrameColor = 0x000080; // maroon
inline constexpr int kCircleRadius = 5;      // plan units
inline constexpr int kHallMargin = 20;       // plan units around the seats

// What a push changed, for the window to redraw.
struct THallUpdate {
    bool title = false;
    bool speakers = false;
    bool plan = false;     // the whole plan
    QVector<int> seats;    // single circles
    bool photo = false;
    bool message = false;
    bool operator==(const THallUpdate&) const = default;
};

class THallView {
public:
    THallView(displays::TExchange exchange, displays::TPost post);

    // The start: "SESSION" (the title, without the test flag) and
    // "LOADPLAN" (the plan text only; the hall moved to the origin); every
    // seat's microphone off.
    void LoadAtStart();
    // Scales the plan so that the hall fits the room the window leaves it
    // (as high as the room, or as wide as it for a wide hall); returns the
    // paint box's width: the hall's width at that scale.
    int FitPlan(const QSize& room);

    // A push, after the link logged it.
    THallUpdate NewMessage(const QString& verb, const link::TArrayOfVariant& params);

    // After the photo answer changed the photo (main thread).
    std::function<void()> onPhotoChanged;

    const QString& Title() const { return FTitle; }
    const QStringList& Speakers() const { return FSpeakers; }
    const THallPlan& Plan() const { return FPlan; }
    THallPlan& Plan() { return FPlan; }
    // The frame around the hall, in the paint box's pixels.
    QRect FrameRect() const { return FPlan.PlanRectToScreen(FPlan.HallBounds); }
    // Where a seat's circle lies in the paint box, for a redraw of it alone.
    QRect CircleRect(int seat) const;
    const QImage& Photo() const { return FPhoto; }
    const QString& Message() const { return FMessage; }
    // Photo requests sent so far (each non-empty "on" list sends one).
    int PhotoRequests() const { return FPhotoRequests; }

private:
    void LoadPlan(const link::TArrayOfVariant& reply);
    THallUpdate OnList(const link::TArrayOfVariant& params);
    void RequestPhoto(std::uint64_t generation, int seat);
    bool ClearPhoto();

    displays::TExchange FExchange;
    displays::TPost FPost;
    QString FTitle;
    QStringList FSpeakers{QString()};
    THallPlan FPlan;
    QImage FPhoto;
    QString FMessage;
    // Counts the "on" lists: a photo answer for an older list is dropped.
    std::uint64_t FListGeneration = 0;
    int FPhotoRequests = 0;
};

} // namespace rudivi::hall
