#pragma once
// Call's state and behaviour without widgets: the open courier calls and
// their history, the sound a new call plays, the selected caller's photo and
// seat, answering a call, the two request lists, the deputies with their
// cards, finding a deputy's seat, and the printed request lists. The window
// wires its controls to these calls and redraws what each update names.
#include "displays/kit/plan_picture.h"
#include "displays/kit/push_values.h"
#include "displays/kit/seat_lists.h"
#include "runtime/hallplan.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVector>

#include <cstdint>
#include <optional>

namespace rudivi::call {

inline constexpr std::uint32_t kSeatOutlineColor = 0x000080;
inline constexpr std::uint32_t kSelectedColor = 0x0000FF; // red
inline constexpr int kCircleRadius = 7;
inline constexpr int kSelectedRadius = 4;
inline constexpr char kCallSound[] = "Call.wav";
inline constexpr char kChairmanCallSound[] = "CallChair.wav";
inline constexpr char kNotFoundText[] = "Депутат не найден";

enum class TCallSound { None, Call, Chairman };

// What a push or an action changed, for the window to redraw.
struct TCallUpdate {
    bool calls = false;    // ListCall
    bool history = false;  // listHistory
    bool requests = false; // listRequest, listRequest2
    bool plan = false;
    bool photo = false;
    bool operator==(const TCallUpdate&) const = default;
};

// A deputy of "DEPUTATES": the full name and the card.
struct TDeputy {
    QString Name;
    std::int32_t Card = -1;
    bool operator==(const TDeputy&) const = default;
};


// The card a call line starts with: its first 8 characters as a hexadecimal
// number; -1 for a shorter line, other characters, or eight F digits.
std::int32_t CallCard(const QString& line);
// What a call line shows: the text from its 9th character on.
QString CallText(const QString& line);

class TCallDesk {
public:
    TCallDesk(displays::TExchange exchange, displays::TPost post);

    // The start: "LOADPLAN" (picture and seats), "SESSION" (the title with
    // the test flag), "DEPUTATES"; every seat outlined $000080, its
    // microphone off; plan scale 1; no seat selected.
    void LoadAtStart();

    // A push, after the link logged it.
    TCallUpdate NewMessage(const QString& verb, const link::TArrayOfVariant& params);

    // ListCall clicked: the photo of the line's card and its seat selected.
    TCallUpdate SelectCall(int index);
    // ListCall double-clicked or Enter: "EXECCALL" [seat] unless that seat
    // was the last one answered; true when it was sent.
    bool AnswerCall(int index);
    // listHistory double-clicked: its seat selected.
    TCallUpdate SelectHistory(int index);
    // Esc: no seat selected.
    TCallUpdate ClearSelection();
    // listDeputate double-clicked (index into Deputies()): "GETPLACE" [card];
    // false when the Server knows no seat for the card (the window then
    // shows kNotFoundText for 2 seconds).
    bool FindDeputy(int index, TCallUpdate* update = nullptr);

    // The sound a new call plays (the window plays it from Data/).
    std::function<void(TCallSound)> onSound;
    // After the posted follow-up of a call list changed the window.
    std::function<void(const TCallUpdate&)> onUpdate;

    const QVector<displays::TSeatLine>& Calls() const { return FCalls; }
    const QVector<displays::TSeatLine>& History() const { return FHistory; }
    const QVector<displays::TSeatLine>& Requests() const { return FRequests; }
    const QVector<displays::TSeatLine>& Requests2() const { return FRequests2; }
    const QVector<TDeputy>& Deputies() const { return FDeputies; }
    const QString& Title() const { return FTitle; }
    const QString& Chapter() const { return FChapter; }
    int SelectedSeat() const { return FSelectedSeat; }
    // The line of ListCall that is selected, -1 none.
    int SelectedCall() const { return FSelectedCall; }
    const QImage& Photo() const { return FPhoto; }
    const QImage& Picture() const { return FPicture; }
    const THallPlan& Plan() const { return FPlan; }
    THallPlan& Plan() { return FPlan; }
    // The window's colour: the plan picture's bottom-right pixel; none for
    // an empty picture (the window keeps its default colour).
    std::optional<QColor> WindowColor() const;

    // On resize: the plan scale that fits the picture into the panel, and
    // the paint box's size (the picture's size times it, rounded).
    QSize FitPlan(const QSize& panel);

private:
    TCallUpdate OnCallList(const displays::TSeatList& list);
    void CallsChanged();
    void MergeHistory();
    void LoadPhoto(std::int32_t card);
    TCallUpdate Select(int seat);

    displays::TExchange FExchange;
    displays::TPost FPost;
    QVector<displays::TSeatLine> FCalls, FHistory, FRequests, FRequests2;
    QVector<TDeputy> FDeputies;
    QString FTitle, FChapter;
    int FSelectedSeat = -1;
    int FSelectedCall = -1;
    int FLastAnswered = -1;
    bool FChairmanCalled = false;
    QImage FPhoto;
    QImage FPicture;
    THallPlan FPlan;
};

} // namespace rudivi::call
