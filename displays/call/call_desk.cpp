/*
 * TCallDesk holds the courier-call state and reaches the Server only through FExchange, which
 * sends a verb with parameters and returns the reply status compared with "OK", and FPost, which
 * runs a follow-up later. LoadAtStart fills the plan, title and deputies. NewMessage routes
 * pushes; a new call list goes through OnCallList, which marks the calling seats and chooses a
 * sound, then posts CallsChanged, which selects the last call, loads its photo, merges the history
 * and reports through onUpdate. The window's actions each return a TCallUpdate naming what to
 * redraw.
 */
#include "displays/call/call_desk.h"

#include "displays/kit/display_texts.h"
#include "runtime/name_order.h"
#include "runtime/text_file.h"

#include <QCollator>

#include <algorithm>
#include <cmath>

namespace rudivi::call {

using displays::TSeatLine;
using displays::TSeatList;
using link::TArrayOfVariant;
using link::TVariant;

namespace {

bool SameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// More lines than shown, or a line the shown list does not hold.
bool HasNewCalls(const QVector<TSeatLine>& shown, const QVector<TSeatLine>& list)
{
    // Any growth counts as new, even when every old line is still there.
    if (list.size() > shown.size())
        return true;
    // Otherwise a line whose text matches no shown text, ignoring case, is new: shown {"A","B"}
    // and list {"a","C"} give true for "C". Lines that were only removed give false.
    return std::any_of(list.begin(), list.end(), [&](const TSeatLine& line) {
        return std::none_of(shown.begin(), shown.end(), [&](const TSeatLine& s) { return SameText(s.Text, line.Text); });
    });
}

} // namespace

std::int32_t CallCard(const QString& line)
{
    // The card prefix needs eight characters, so "1234567" gives -1.
    if (line.size() < 8)
        return -1;
    const auto hexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    // Each of the eight characters is checked, so any other character in the prefix gives -1. For
    // example, "0000001Aabc" gives card 26 and text "abc".
    if (!std::all_of(line.begin(), line.begin() + 8, hexDigit))
        return -1;
    // Eight F digits wrap to -1: the seat has no card.
    return std::int32_t(line.left(8).toUInt(nullptr, 16));
}

QString CallText(const QString& line)
{
    // A line shorter than 8 characters gives an empty text.
    return line.mid(8);
}

TCallDesk::TCallDesk(displays::TExchange exchange, displays::TPost post)
    : FExchange(std::move(exchange)), FPost(std::move(post))
{
}

void TCallDesk::LoadAtStart()
{
    TArrayOfVariant reply;
    // The three requests are independent: a failed "LOADPLAN" leaves picture and plan as they
    // were, and the later requests still run.
    if (FExchange(QStringLiteral("LOADPLAN"), {}, &reply) == QLatin1String("OK")) {
        FPicture = displays::DecodePicture(displays::PushBytes(reply, 0));
        displays::LoadPlanText(FPlan, displays::PushText(reply, 1));
    }
    // Cleared so the next decoding does not read entries left from the previous reply.
    reply.clear();
    if (FExchange(QStringLiteral("SESSION"), {}, &reply) == QLatin1String("OK"))
        FTitle = displays::MeetingTitle(reply, true);
    reply.clear();
    if (FExchange(QStringLiteral("DEPUTATES"), {}, &reply) == QLatin1String("OK")) {
        const QStringList cards = SplitLines(displays::PushText(reply, 0));
        const QStringList names = SplitLines(displays::PushText(reply, 1));
        // Names drive the loop: a name without a card line, or with a card that is not an integer,
        // gets card -1.
        for (qsizetype i = 0; i < names.size(); ++i) {
            bool ok = false;
            const std::int32_t card = i < cards.size() ? cards[i].trimmed().toInt(&ok) : -1;
            FDeputies.append({names[i], ok ? card : -1});
        }
        // A stable sort keeps the Server's order for names the collator finds equal.
        const QCollator order = RussianNameOrder();
        std::stable_sort(FDeputies.begin(), FDeputies.end(),
                         [&order](const TDeputy& a, const TDeputy& b) { return order.compare(a.Name, b.Name) < 0; });
    }
    // Whatever "LOADPLAN" gave, every seat starts outlined and with its microphone off.
    for (int i = 0; i < FPlan.SeatCount; ++i)
        FPlan.Seats[std::size_t(i)].Color = kSeatOutlineColor;
    displays::SetAllMicStates(FPlan, msOff);
    FPlan.ResetPlanScale();
    FSelectedSeat = -1;
}

std::optional<QColor> TCallDesk::WindowColor() const
{
    if (FPicture.isNull())
        return std::nullopt;
    // The bottom-right pixel of the picture gives the window colour.
    return FPicture.pixelColor(FPicture.width() - 1, FPicture.height() - 1);
}

QSize TCallDesk::FitPlan(const QSize& panel)
{
    // An empty picture gives scale 1 and a zero box, so the division below never sees a zero side.
    if (FPicture.isNull() || FPicture.width() <= 0 || FPicture.height() <= 0) {
        FPlan.PlanScale = 1.0;
        return {0, 0};
    }
    // The smaller ratio fits both sides and keeps the aspect. For example, a panel of 800x600 and
    // a picture of 1600x900 give min(0.5, 0.667) = 0.5 and a box of 800x450.
    FPlan.PlanScale = std::min(double(panel.width()) / FPicture.width(), double(panel.height()) / FPicture.height());
    // A panel with a zero side gives 0, which falls back to 1.
    if (FPlan.PlanScale <= 0)
        FPlan.PlanScale = 1.0;
    return {int(std::lround(FPicture.width() * FPlan.PlanScale)), int(std::lround(FPicture.height() * FPlan.PlanScale))};
}

TCallUpdate TCallDesk::NewMessage(const QString& verb, const TArrayOfVariant& params)
{
    TCallUpdate update;
    // Other list kinds and other verbs leave the update empty.
    if (verb == QLatin1String("SENDLIST")) {
        const TSeatList list = TSeatList::Read(params);
        if (list.Kind == QLatin1String("call")) {
            update = OnCallList(list);
        } else if (list.Kind == QLatin1String("request")) {
            FRequests = list.Lines;
            update.requests = true;
        } else if (list.Kind == QLatin1String("request2")) {
            FRequests2 = list.Lines;
            update.requests = true;
        }
    } else if (verb == QLatin1String("CHAPTER")) {
        // Chapter, clear and session change only text, and the returned update names nothing.
        FChapter = displays::PushText(params, 0);
    } else if (verb == QLatin1String("CLEAR")) {
        FChapter.clear();
    } else if (verb == QLatin1String("SESSION")) {
        FTitle = displays::MeetingTitle(params, true);
    }
    return update;
}

TCallUpdate TCallDesk::OnCallList(const TSeatList& list)
{
    // Compared before FCalls is replaced.
    const bool newCalls = HasNewCalls(FCalls, list.Lines);
    FCalls = list.Lines;
    // A new list lets the same seat be answered again.
    FLastAnswered = -1;
    // The photo, selection and history work runs through FPost, not here; its result reaches the
    // window through onUpdate, not through this return value.
    FPost([this] { CallsChanged(); });
    FSelectedSeat = -1;
    FSelectedCall = -1;
    displays::SetAllMicStates(FPlan, msOff);
    bool chairman = false;
    for (const TSeatLine& line : FCalls) {
        // A seat outside the table is listed but cannot be marked.
        if (!displays::SeatInTable(line.Seat))
            continue; // listed, but not on the plan
        FPlan.Seats[std::size_t(line.Seat)].MicState = msRequest;
        chairman = chairman || line.Seat == FPlan.Chairman;
    }
    // A sound needs both new calls and a handler. The chairman sound plays only when the chairman
    // is calling now and was not in the previous list; if the chairman keeps calling and another
    // seat is added, the plain call sound plays.
    if (newCalls && onSound)
        onSound(chairman && !FChairmanCalled ? TCallSound::Chairman : TCallSound::Call);
    // Remembered for the next list.
    FChairmanCalled = chairman;
    TCallUpdate update;
    update.calls = true;
    update.plan = true;
    return update;
}

void TCallDesk::CallsChanged()
{
    TCallUpdate update;
    update.calls = true;
    // With no calls, the photo is cleared.
    if (FCalls.isEmpty()) {
        FPhoto = QImage();
        update.photo = true;
    } else {
        // The last line of the list becomes the selected call.
        const TCallUpdate selected = SelectCall(int(FCalls.size()) - 1);
        update.photo = selected.photo;
        update.plan = selected.plan;
    }
    MergeHistory();
    update.history = true;
    if (onUpdate)
        onUpdate(update);
}

void TCallDesk::MergeHistory()
{
    // The history is keyed by seat: a new seat is prepended to the top, and a known seat's text is
    // replaced in place. Seats that leave the calls stay in the history.
    for (const TSeatLine& line : FCalls) {
        auto same = std::find_if(FHistory.begin(), FHistory.end(), [&](const TSeatLine& h) { return h.Seat == line.Seat; });
        if (same == FHistory.end())
            FHistory.prepend(line);
        else if (same->Text != line.Text)
            same->Text = line.Text;
    }
}

TCallUpdate TCallDesk::SelectCall(int index)
{
    // An index out of range returns an empty update and keeps the selection.
    if (index < 0 || index >= FCalls.size())
        return {};
    FSelectedCall = index;
    // Card -1 clears the photo without a request.
    LoadPhoto(CallCard(FCalls[index].Text));
    TCallUpdate update = Select(FCalls[index].Seat);
    // Photo and plan are forced true even when the seat did not change, since the photo was
    // reloaded.
    update.photo = true;
    update.plan = true;
    return update;
}

void TCallDesk::LoadPhoto(std::int32_t card)
{
    FPhoto = QImage();
    if (card == -1)
        return;
    TArrayOfVariant reply;
    if (FExchange(QStringLiteral("LOADPHOTO"), {TVariant::Integer(card)}, &reply) == QLatin1String("OK"))
        FPhoto = displays::DecodePicture(displays::PushBytes(reply, 0));
}

bool TCallDesk::AnswerCall(int index)
{
    if (index < 0 || index >= FCalls.size())
        return false;
    const int seat = FCalls[index].Seat;
    // Answering the same seat again is ignored until a new call list resets FLastAnswered.
    if (seat == FLastAnswered)
        return false;
    FLastAnswered = seat;
    // The reply is not read: true means the call was sent, not that it was accepted.
    FExchange(QStringLiteral("EXECCALL"), {TVariant::Integer(seat)}, nullptr);
    return true;
}

TCallUpdate TCallDesk::SelectHistory(int index)
{
    if (index < 0 || index >= FHistory.size())
        return {};
    return Select(FHistory[index].Seat);
}

TCallUpdate TCallDesk::ClearSelection()
{
    return Select(-1);
}

TCallUpdate TCallDesk::Select(int seat)
{
    TCallUpdate update;
    // The plan is redrawn only when the selected seat changes.
    update.plan = seat != FSelectedSeat;
    FSelectedSeat = seat;
    return update;
}

bool TCallDesk::FindDeputy(int index, TCallUpdate* update)
{
    if (index < 0 || index >= FDeputies.size())
        return false;
    TArrayOfVariant reply;
    const QString answer = FExchange(QStringLiteral("GETPLACE"), {TVariant::Integer(FDeputies[index].Card)}, &reply);
    // A missing entry in the reply reads as -1.
    const std::int64_t seat = displays::PushInt64(reply, 0, -1);
    // On failure, *update is left untouched.
    if (answer != QLatin1String("OK") || !displays::SeatInTable(seat))
        return false;
    const TCallUpdate selected = Select(int(seat));
    if (update)
        *update = selected;
    return true;
}

} // namespace rudivi::call
