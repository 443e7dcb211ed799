/*
 * Keeps the Mixer's view of the hall in step with the central unit and the Server. It turns each
 * unit message into seat states, list updates and log lines, and it rebuilds the request,
 * switched-on, deputy and lost lists from the shared hall plan. The model draws, logs and talks to
 * the Server only through its hooks, each checked before use, and it reaches the unit and the
 * camera through pointers it checks for null. List sends are queued as commands and run later by
 * CheckCmd through RunCommand. Cards and schemas change seat names and colours, after which the
 * dependent lists are rebuilt in a fixed order.
 */
#include "mixer/mixer_model.h"

#include "runtime/datetime_format.h"
#include "runtime/myfuncs.h"
#include "runtime/myinifiles.h"
#include "runtime/name_order.h"
#include "runtime/str_utils.h"
#include "runtime/text_file.h"
#include "runtime/vocabulary.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <optional>

namespace rudivi::mixer {

namespace {

// These are the section and key names of the plan and schema texts, used by PlanSeatName,
// SchemaText and ApplySchema.
const QString kSeatsSection = QString::fromUtf16(kPlanSeats);
const QString kCountKey = QString::fromUtf16(kPlanCount);

// A value the message did not carry reads as 0, so a short parameter list is never indexed past
// its end.
int ValueAt(const TArrayOfVariant& params, int i)
{
    return i < params.size() ? params[i].AsInteger() : 0;
}

// The FnIds whose memo line only gets " skip".
bool SkippedFnId(std::uint32_t FnId)
{
    static const std::uint32_t skipped[] = {2,  20, 21, 22, 33, 34, 35, 38, 39, 42,  44,
                                            45, 47, 48, 49, 52, 53, 62, 71, 4132, 4133};
    return std::find(std::begin(skipped), std::end(skipped), FnId) != std::end(skipped);
}

// The FnIds the link's own handler reacts to.
bool UnitFnId(std::uint32_t FnId)
{
    static const std::uint32_t unit[] = {18, 19, 30, 31, 32, 4102, 4103};
    return std::find(std::begin(unit), std::end(unit), FnId) != std::end(unit);
}

QString Num(int n)
{
    return QString::number(n);
}

} // namespace

QString MemoLine(std::uint8_t msgType, std::uint32_t FnId, int count)
{
    // Example: type 3, FnId 14 and one value give "3 >> 0000000e params=1"; the FnId is always
    // eight lowercase hex digits.
    return QString::asprintf("%d >> %.8x params=%d", int(msgType), unsigned(FnId), count);
}

QString UnitErrorText(std::uint16_t Err, std::uint16_t activeMics)
{
    switch (Err) {
    case 6: return QStringLiteral("Ошибка. Микрофон уже активный или в записи");
    case 9: return QStringLiteral("Ошибка. Микрофон не в списке");
    case 24: return QStringLiteral("Ошибка. Нет места для записи");
    // Err 34 is the only text that needs the unit's active-microphone setting; an unknown code
    // shows its number.
    case 34: return QStringLiteral("Ошибка. Уже включено ") + Num(activeMics) + QStringLiteral(" мик.");
    default: return QStringLiteral("DCN ошибка ") + Num(Err);
    }
}

QString MicHistoryLine(const QDateTime& when, int card, const QString& name, int state)
{
    QString line = FormatDateTime(u"d mmm yyyy, hh:nn:ss, ", when);
    // The card is written as nine uppercase hex digits: card 255 gives 0000000FF.
    line += QStringLiteral("%1").arg(static_cast<std::uint32_t>(card), 9, 16, QLatin1Char('0')).toUpper();
    line += QStringLiteral(", ") + name;
    switch (state) {
    case 1: line += QStringLiteral(" - микрофон ВКЛЮЧЕН"); break;
    case 2: line += QStringLiteral(" - микрофон выключен"); break;
    case 3: line += QStringLiteral(" - запись для выступления"); break;
    case 4: line += QStringLiteral(" - отмена записи для выступления"); break;
    default: break;
    }
    return line;
}

void WriteMicHistory(const QString& logDir, int card, const QString& name, int state)
{
    // The log directory is created on each call; if the file still cannot be opened, the line is
    // dropped without a report.
    QDir().mkpath(logDir);
    QFile file(QDir(logDir).filePath(QStringLiteral("HistoryMic.log")));
    if (!file.open(QIODevice::Append))
        return;
    // Each line is appended as UTF-8 with a CR LF ending.
    file.write((MicHistoryLine(QDateTime::currentDateTime(), card, name, state) + QStringLiteral("\r\n")).toUtf8());
}

QByteArray PackWords(const QList<std::uint16_t>& words)
{
    QByteArray bytes;
    for (std::uint16_t w : words) {
        // Words are packed little-endian: 0x1234 becomes the bytes 0x34, 0x12.
        bytes.append(static_cast<char>(w & 0xFF));
        bytes.append(static_cast<char>(w >> 8));
    }
    return bytes;
}

TMixerModel::TMixerModel(THallPlan& plan, TMixerHooks hooks)
    : FPlan(plan), FHooks(std::move(hooks))
{
}

// ---- small helpers ----

void TMixerModel::Log(const QString& text) const
{
    if (FHooks.systemLog)
        FHooks.systemLog(text);
}

void TMixerModel::Memo(const QString& text) const
{
    if (FHooks.memo)
        FHooks.memo(text);
}

void TMixerModel::RepaintSeat(int seat) const
{
    // Seats outside the plan are ignored, so the hook only ever gets a valid index.
    if (FHooks.repaintSeat && ValidSeat(seat))
        FHooks.repaintSeat(seat);
}

void TMixerModel::RepaintPlan() const
{
    if (FHooks.repaintPlan)
        FHooks.repaintPlan();
}

void TMixerModel::RepaintLists() const
{
    if (FHooks.repaintLists)
        FHooks.repaintLists();
}

void TMixerModel::Changed() const
{
    if (FHooks.listsChanged)
        FHooks.listsChanged();
}

void TMixerModel::History(int seat, int state) const
{
    // Seats is indexed directly here, so callers pass a seat already found on the plan.
    if (FHooks.history)
        FHooks.history(FPlan.Seats[seat].Card, SeatName(seat), state);
}

void TMixerModel::Shot(int seat) const
{
    if (FCamera)
        FCamera->Shot(seat);
}

void TMixerModel::Unshot(int seat) const
{
    if (FCamera)
        FCamera->Unshot(seat);
}

std::uint32_t TMixerModel::Now() const
{
    // The ticks hook lets tests fix the time; without it, the system tick count is used.
    return FHooks.ticks ? FHooks.ticks() : TickCount();
}

bool TMixerModel::HasMic(int seat) const
{
    // A Mic of 0 or -1 marks a seat without a microphone.
    return ValidSeat(seat) && FPlan.Seats[seat].Mic != 0 && FPlan.Seats[seat].Mic != -1;
}

int TMixerModel::PhisicToNum(int mic) const
{
    // The first seat whose microphone matches wins. Both sides are cut to 16 bits, so the unit's
    // word values compare with the plan's ints. The result is -1 when the microphone is on no
    // seat.
    for (int i = 0; i < FPlan.SeatCount; ++i)
        if (HasMic(i) && static_cast<std::uint16_t>(FPlan.Seats[i].Mic) == static_cast<std::uint16_t>(mic))
            return i;
    return -1;
}

QString TMixerModel::SeatName(int seat) const
{
    if (!ValidSeat(seat))
        return {};
    const TZone& z = FPlan.Seats[seat];
    // A name set by a schema overrides the card's name.
    return z.SchemaRem.isEmpty() ? z.Rem : z.SchemaRem;
}

QString TMixerModel::SeatNameOrUndefined(int seat) const
{
    const QString name = SeatName(seat);
    return name.isEmpty() ? QString::fromUtf16(kUndefinedName) : name;
}

QString TMixerModel::PlanSeatName(int seat) const
{
    // The key keeps its '=', so seat 3's "R-3=" does not match the line of seat 30.
    const QString key = QStringLiteral("R-%1=").arg(seat);
    bool inSeats = false;
    for (const QString& line : PlanText) {
        // Any section header switches the search on or off; only lines inside the seats section
        // are tried.
        if (line.startsWith(QLatin1Char('['))) {
            inSeats = line.trimmed() == QLatin1Char('[') + kSeatsSection + QLatin1Char(']');
            continue;
        }
        if (inSeats && line.startsWith(key))
            return line.mid(key.size());
    }
    return {};
}

// ---- the central unit's messages ----

void TMixerModel::DCNMessage(std::uint8_t msgType, std::uint32_t FnId, std::uint16_t Err, const TArrayOfVariant& params)
{
    QString memo = MemoLine(msgType, FnId, static_cast<int>(params.size()));
    // An error reply is only logged and memoed: no seat changes, and listsChanged is not called.
    if (Err != 0) {
        Log(UnitErrorText(Err, Unit() ? Unit()->MMSettings.ActiveMics : 0));
        Memo(memo);
        return;
    }
    // Most single-value messages carry the microphone number as their first value.
    const int first = ValueAt(params, 0);
    switch (FnId) {
    case 14:
    case 15: SwitchedOnOff(FnId, first, memo); break;
    case 1: NotebookMic(first, ValueAt(params, 1), ValueAt(params, 2), memo); break;
    case 7: RequestAdded(first, memo); break;
    case 6: RequestWithdrawn(first, memo); break;
    case 4:
    case 37: RequestList(params); break;
    case 5: RequestsCleared(); break;
    case 12:
    case 46: ActiveMics(params); break;
    case 13: AllOff(); break;
    case 9:
    case 43: NotebookList(params); break;
    case 10: NotebookCleared(); break;
    case 11: RemovedFromNotebook(first, memo); break;
    case 4147: ConnectedMics(params, memo); break;
    default:
        // For unhandled FnIds, known skips get " skip" and the link handler's own FnIds keep the
        // plain memo. Any other FnId replaces the memo with a warning that names it in four
        // uppercase hex digits, e.g. 100 as 0064.
        if (SkippedFnId(FnId))
            memo += QStringLiteral(" skip");
        else if (!UnitFnId(FnId))
            memo = QStringLiteral("Внимание!! Cобытие ") + QStringLiteral("%1").arg(FnId, 4, 16, QLatin1Char('0')).toUpper() +
                   QStringLiteral("h еще не обрабатывается");
        break;
    }
    Memo(memo);
    // Every message without an error ends with listsChanged, even when its microphone is on no
    // seat.
    Changed();
}

void TMixerModel::SwitchedOnOff(std::uint32_t FnId, int mic, QString& memo)
{
    const bool on = FnId == 14;
    // Label1 and the log report the switch even when the microphone belongs to no seat.
    Label1 = QStringLiteral("Микрофон №") + Num(mic);
    memo += QLatin1Char(' ') + Num(mic);
    Log((on ? QStringLiteral("Включение микрофона ") : QStringLiteral("Выключение микрофона ")) + Num(mic));
    const int seat = PhisicToNum(mic);
    if (seat < 0)
        return;
    TZone& z = FPlan.Seats[seat];
    // A blacklisted seat is never shown as on: a switch-on is answered by a queued cmdMicOff, and
    // the seat's state stays as it was.
    if (z.BlackList) {
        if (on)
            QueueCommand(MakeCommand(cmdMicOff, {seat}));
        return;
    }
    if (on) {
        // The switch-on time orders the switched-on list sent by ActiveListSorted.
        z.MicState = msOn;
        z.Time = static_cast<int>(Now());
        ListActiveAdd(seat);
        ListHistAdd(seat);
        Shot(seat);
    } else {
        z.MicState = msOff;
        Unshot(seat);
        RepaintLists();
    }
    // Every on or off change of a known, non-blacklisted seat is recorded in the history and
    // followed by a queued cmdSendOn.
    History(seat, z.MicState);
    QueueCommand(MakeCommand(cmdSendOn));
    RepaintSeat(seat);
}

void TMixerModel::NotebookMic(int mic, int switchState, int prioState, QString& memo)
{
    const int seat = PhisicToNum(mic);
    const bool notebookSeat = seat >= 0 && FPlan.Seats[seat].Notebook;
    memo += QLatin1Char(' ') + Num(mic);
    // When a non-notebook microphone reports switchState 2, it is turned off through a queued
    // cmdMicOff instead of being recorded as off.
    if (!notebookSeat && switchState == 2) {
        Label1 = QStringLiteral("Выключение микрофона №") + Num(mic) + QStringLiteral(" кнопкой");
        if (seat >= 0)
            QueueCommand(MakeCommand(cmdMicOff, {seat}));
        return;
    }
    Label1 = QStringLiteral("Микрофон из блокнота №") + Num(mic);
    if (seat < 0)
        return;
    TZone& z = FPlan.Seats[seat];
    // switchState 1 and 2 set the state; camera shots follow them only while CheckBox2 is set.
    if (switchState == 1) {
        Log(QStringLiteral("Включение микр-блк ") + Num(mic));
        z.MicState = msOn;
        z.Time = static_cast<int>(Now());
        ListActiveAdd(seat);
        ListHistAdd(seat);
        if (CheckBox2)
            Shot(seat);
    } else if (switchState == 2) {
        Log(QStringLiteral("Выключение микр-блк ") + Num(mic));
        z.MicState = msOff;
        if (CheckBox2)
            Unshot(seat);
        RepaintLists();
    }
    // The PRIO state is only logged; it changes no seat.
    if (prioState == 1)
        Log(QStringLiteral("Включение PRIO ") + Num(mic));
    else if (prioState == 2)
        Log(QStringLiteral("Выключение PRIO ") + Num(mic));
    // switchState 3 leaves the seat as it was, so nothing is sent, recorded or repainted.
    if (switchState != 3) {
        QueueCommand(MakeCommand(cmdSendOn));
        History(seat, z.MicState);
        RepaintSeat(seat);
    }
}

void TMixerModel::RequestAdded(int mic, QString& memo)
{
    memo += QLatin1Char(' ') + Num(mic);
    const int seat = PhisicToNum(mic);
    if (seat < 0)
        return;
    // A blacklisted seat's request is withdrawn from the unit and never listed.
    if (FPlan.Seats[seat].BlackList) {
        if (Unit())
            Unit()->RemoveFromRequests(static_cast<std::uint16_t>(FPlan.Seats[seat].Mic));
        return;
    }
    FPlan.Seats[seat].MicState = msRequest;
    RepaintSeat(seat);
    ListRequestAddAndSend(seat);
    RepaintLists();
    // History states 3 and 4 are the request line and its cancel line of MicHistoryLine.
    History(seat, 3);
}

void TMixerModel::RequestWithdrawn(int mic, QString& memo)
{
    memo += QLatin1Char(' ') + Num(mic);
    const int seat = PhisicToNum(mic);
    if (seat < 0 || FPlan.Seats[seat].BlackList)
        return;
    FPlan.Seats[seat].MicState = msOff;
    ListHistAdd(seat);
    RepaintSeat(seat);
    ListRequestDeleteAndSend(seat);
    History(seat, 4);
}

void TMixerModel::RequestList(const TArrayOfVariant& params)
{
    // Only the listed seats are set to msRequest; seats already in request keep that state even
    // when this message leaves them out.
    for (const auto& value : params) {
        const int seat = PhisicToNum(value.AsInteger());
        if (seat < 0)
            continue;
        FPlan.Seats[seat].MicState = msRequest;
        RepaintSeat(seat);
    }
    // The lists are rebuilt from the seat states, and an empty list is not sent.
    ListRequestNewAndSend(false);
}

void TMixerModel::RequestsCleared()
{
    Log(QStringLiteral("Список заявок очищен"));
    for (int i = 0; i < SeatCount(); ++i)
        if (FPlan.Seats[i].MicState == msRequest) {
            FPlan.Seats[i].MicState = msOff;
            RepaintSeat(i);
        }
    // Both lists are cleared and both are sent, empty ones included, unlike
    // ListRequestNewAndSend(false).
    listRequest.Clear();
    listRequest2.Clear();
    QueueCommand(MakeCommand(cmdSendRequest));
    QueueCommand(MakeCommand(cmdSendRequest2));
    ShowRequestCounts();
}

void TMixerModel::ActiveMics(const TArrayOfVariant& params)
{
    QStringList numbers;
    for (int p = 0; p < params.size(); ++p) {
        const int mic = params[p].AsInteger();
        numbers << Num(mic);
        const int seat = PhisicToNum(mic);
        if (seat < 0)
            continue;
        FPlan.Seats[seat].MicState = msOn;
        // The position in the message becomes the seat's Time, so the rebuilt switched-on list
        // keeps the unit's order: the first microphone gets 0.
        FPlan.Seats[seat].Time = p;
        RepaintSeat(seat);
    }
    Log(QStringLiteral("Активные микрофоны (") + Num(static_cast<int>(params.size())) + QStringLiteral(") : ") +
        numbers.join(QLatin1Char(',')));
    QueueCommand(MakeCommand(cmdSendOn));
    ListActiveNewAndSend();
}

void TMixerModel::AllOff()
{
    Log(QStringLiteral("Все микрофоны выключены"));
    // The camera turns to the whole hall only while it is active.
    if (FCamera && FCamera->Active)
        FCamera->ShotWholeHall();
    if (FHooks.history)
        FHooks.history(0, QStringLiteral("Все микрофоны"), 2);
    for (int i = 0; i < SeatCount(); ++i) {
        TZone& z = FPlan.Seats[i];
        // Notebook microphones stay on; only the others are turned off.
        if (z.MicState == msOn && !z.Notebook) {
            z.MicState = msOff;
            RepaintSeat(i);
        }
    }
    listActive.Clear();
    QueueCommand(MakeCommand(cmdSendOn));
}

void TMixerModel::NotebookList(const TArrayOfVariant& params)
{
    QString numbers;
    const int pairs = static_cast<int>(params.size() / 2);
    // Values come in pairs of microphone and on-flag, and an odd last value is ignored. A
    // switched-on notebook seat gets Time p + 10, so the second pair's seat gets 12.
    for (int p = 0; p + 1 < params.size(); p += 2) {
        const int mic = params[p].AsInteger();
        numbers += Num(mic) + QLatin1Char(',');
        const int seat = PhisicToNum(mic);
        if (seat < 0)
            continue;
        // Seats are only added to the notebook here; a seat missing from the list keeps its flag
        // until NotebookCleared or RemovedFromNotebook.
        FPlan.Seats[seat].Notebook = true;
        SetZoneColor(seat);
        if (params[p + 1].AsBoolean()) {
            FPlan.Seats[seat].MicState = msOn;
            FPlan.Seats[seat].Time = p + 10;
        }
    }
    RepaintPlan();
    Log(QStringLiteral("Блокнот (") + Num(pairs) + QStringLiteral(") : ") + numbers);
}

void TMixerModel::NotebookCleared()
{
    Log(QStringLiteral("Блокнот очищен"));
    for (int i = 0; i < SeatCount(); ++i)
        if (FPlan.Seats[i].Notebook) {
            FPlan.Seats[i].Notebook = false;
            SetZoneColor(i);
        }
    RepaintPlan();
}

void TMixerModel::RemovedFromNotebook(int mic, QString& memo)
{
    memo += QLatin1Char(' ') + Num(mic);
    Log(QStringLiteral("Из блокнота ") + Num(mic));
    const int seat = PhisicToNum(mic);
    if (seat >= 0) {
        FPlan.Seats[seat].Notebook = false;
        SetZoneColor(seat);
    }
    RepaintPlan();
}

void TMixerModel::ConnectedMics(const TArrayOfVariant& params, QString& memo)
{
    QList<TListItem> lost;
    // Every seat slot, used or not, starts as msAbsent; a seat whose microphone is listed becomes
    // msOff, which also drops any earlier msOn or msRequest.
    for (int i = 0; i < kMaxSeats; ++i)
        FPlan.Seats[i].MicState = msAbsent;
    const int n = static_cast<int>(params.size() / 2);
    // A listed microphone on no seat goes to listLostMic, with its number as both text and object.
    for (int p = 0; p + 1 < params.size(); p += 2) {
        const int mic = params[p].AsInteger();
        const int seat = PhisicToNum(mic);
        if (seat >= 0)
            FPlan.Seats[seat].MicState = msOff;
        else
            lost.append({Num(mic), mic});
    }
    listLostMic.SetItems(lost);
    // The memo and labels count pairs: eight values give 8 / 2 = 4 microphones.
    memo += QLatin1Char(' ') + Num(n);
    RepaintPlan();
    Label2 = QStringLiteral("Всего ") + Num(n);
    Log(QStringLiteral("Подключено микрофонов: ") + Num(n));
}

// ---- request and switched-on lists ----

bool TMixerModel::IsSecondList(int seat) const
{
    const TZone& z = FPlan.Seats[seat];
    // Seats without a card (Card below 1) whose name differs from kDeputyName go to listRequest2.
    return z.Card < 1 && z.Rem != QString::fromUtf16(kDeputyName);
}

void TMixerModel::ShowRequestCounts()
{
    Label14 = Num(listRequest.Count());
    Label15 = Num(listRequest2.Count());
    Changed();
}

void TMixerModel::ListRequestNewAndSend(bool forceUpdate)
{
    QList<TListItem> first, second;
    // The lists are rebuilt in seat order, not in the order the requests came.
    for (int i = 0; i < SeatCount(); ++i)
        if (FPlan.Seats[i].MicState == msRequest)
            (IsSecondList(i) ? second : first).append({SeatNameOrUndefined(i), i});
    listRequest.SetItems(first);
    listRequest2.SetItems(second);
    // With forceUpdate false, an empty list is not sent.
    if (!listRequest.Empty() || forceUpdate)
        QueueCommand(MakeCommand(cmdSendRequest));
    if (!listRequest2.Empty() || forceUpdate)
        QueueCommand(MakeCommand(cmdSendRequest2));
    ShowRequestCounts();
}

void TMixerModel::ListRequestAddAndSend(int num)
{
    // Both lists are looked at: a guest's repeated request is listed once.
    if (!ValidSeat(num) || listRequest.IndexOfObject(num) >= 0 || listRequest2.IndexOfObject(num) >= 0)
        return;
    // Only the list that changed is sent.
    const bool second = IsSecondList(num);
    (second ? listRequest2 : listRequest).Add(SeatNameOrUndefined(num), num);
    QueueCommand(MakeCommand(second ? cmdSendRequest2 : cmdSendRequest));
    ShowRequestCounts();
}

void TMixerModel::ListRequestDeleteAndSend(int num)
{
    // The seat is removed from whichever list holds it, and only a list that changed is sent.
    const int first = listRequest.IndexOfObject(num);
    if (first >= 0) {
        listRequest.Delete(first);
        QueueCommand(MakeCommand(cmdSendRequest));
    }
    const int second = listRequest2.IndexOfObject(num);
    if (second >= 0) {
        listRequest2.Delete(second);
        QueueCommand(MakeCommand(cmdSendRequest2));
    }
    ShowRequestCounts();
}

void TMixerModel::ListActiveNewAndSend()
{
    QList<TListItem> on;
    for (int i = 0; i < SeatCount(); ++i)
        if (FPlan.Seats[i].MicState == msOn && !FPlan.Seats[i].Notebook)
            on.append({SeatName(i), i});
    listActive.SetItems(on);
    listActive.SelectTop();
    QueueCommand(MakeCommand(cmdSendOn));
    Changed();
}

void TMixerModel::AddToTop(TItemList& list, int num)
{
    if (!ValidSeat(num))
        return;
    const QString name = SeatName(num);
    int found = -1;
    // Seats with a card are matched by name, so a deputy already listed from another seat moves to
    // the top instead of appearing twice; other seats are matched by object.
    if (FPlan.Seats[num].Card > 0) {
        for (int i = 0; i < list.Count() && found < 0; ++i)
            if (list.Items[i].text == name)
                found = i;
    } else {
        found = list.IndexOfObject(num);
    }
    if (found < 0) {
        // When nothing matched, every earlier entry for this seat is removed before the seat is
        // inserted at the top.
        for (int i = list.IndexOfObject(num); i >= 0; i = list.IndexOfObject(num))
            list.Delete(i);
        list.Insert(0, name, num);
    } else {
        list.Move(found, 0);
    }
    // Entries past kListLimit are cut from the bottom.
    while (list.Count() > kListLimit)
        list.Delete(list.Count() - 1);
    list.SelectTop();
    RepaintLists();
    Changed();
}

TItemList TMixerModel::ActiveListSorted() const
{
    QList<TListItem> items;
    for (int i = 0; i < SeatCount(); ++i) {
        const TZone& z = FPlan.Seats[i];
        // The Time is prefixed as eight uppercase hex digits, so a text sort orders by time; the
        // prefix is stripped again after sorting. Time 10 gives the prefix 0000000A. Equal times
        // fall back to the name, compared without case.
        if (z.MicState == msOn && !z.Notebook)
            items.append({QStringLiteral("%1").arg(static_cast<std::uint32_t>(z.Time), 8, 16, QLatin1Char('0')).toUpper() +
                              SeatNameOrUndefined(i),
                          i});
    }
    std::stable_sort(items.begin(), items.end(), [](const TListItem& a, const TListItem& b) {
        return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });
    TItemList sorted;
    for (const TListItem& item : items)
        sorted.Add(item.text.mid(8), item.object);
    return sorted;
}

void TMixerModel::SendListActive()
{
    SendList(QStringLiteral("on"), ActiveListSorted());
}

void TMixerModel::SendList(const QString& nameList, const TItemList& list)
{
    QString text;
    QList<std::int32_t> seats;
    for (const TListItem& item : list.Items) {
        text += item.text + QStringLiteral("\r\n");
        // The seat numbers travel beside the text, one int per line, packed by PackInts.
        seats << item.object;
    }
    // Without the ask hook, nothing is sent.
    if (FHooks.ask)
        FHooks.ask(QStringLiteral("SENDLIST"),
                   {link::TVariant::Text(nameList), link::TVariant::Text(text), link::TVariant::Bytes(PackInts(seats))});
}

// ---- queue ----

bool TMixerModel::CheckCmd()
{
    // An exception from one command is logged with the command's number and does not leave the
    // callback.
    return FQueue.CheckCmd([this](const TCommand& command) {
        try {
            RunCommand(command);
        } catch (const std::exception& e) {
            Log(QStringLiteral("E:CheckCmd %1: %2").arg(command.front().toInt()).arg(QString::fromLocal8Bit(e.what())));
        }
    });
}

void TMixerModel::MicOff(int seat) const
{
    // The second argument is true for seats outside the notebook.
    if (Unit() && HasMic(seat))
        Unit()->MicOff(static_cast<std::uint16_t>(FPlan.Seats[seat].Mic), !FPlan.Seats[seat].Notebook);
}

void TMixerModel::MicOn(int seat) const
{
    if (Unit() && HasMic(seat))
        Unit()->MicOn(static_cast<std::uint16_t>(FPlan.Seats[seat].Mic), !FPlan.Seats[seat].Notebook);
}

void TMixerModel::RunCommand(const TCommand& command)
{
    // A missing value reads as a null QVariant, so its toInt gives 0.
    auto value = [&](int i) { return i < command.size() ? command[i] : QVariant(); };
    switch (command.front().toInt()) {
    case cmdTmpCard: {
        const int oldCard = value(1).toInt(), newCard = value(2).toInt();
        // Only the first seat holding the old card is given the new one, through a one-item
        // UpdateCards.
        for (int i = 0; i < SeatCount(); ++i)
            if (FPlan.Seats[i].Card == oldCard) {
                TCardList one;
                one.Add(CardToStr(newCard), i);
                UpdateCards(one, false);
                break;
            }
        break;
    }
    case cmdSendCards: UpdateCards(LastSendCards, false); break;
    case cmdSendOn: SendListActive(); break;
    case cmdSendRequest: SendList(QStringLiteral("request"), listRequest); break;
    case cmdSendRequest2: SendList(QStringLiteral("request2"), listRequest2); break;
    case cmdTimeOver: {
        Log(QStringLiteral("Запрос на выключение микрофонов по времени"));
        // Without CheckBox1, the request is logged and ignored.
        if (!CheckBox1)
            break;
        if (Unit())
            Unit()->MicsClear();
        // The 50-millisecond pause comes between clearing the microphones and turning off the
        // rostrum.
        if (FHooks.wait)
            FHooks.wait(50);
        const int tribune = FPlan.RostrumSeat();
        if (ValidSeat(tribune) && FPlan.Seats[tribune].MicState == msOn)
            MicOff(tribune);
        Log(QStringLiteral("Выключение микрофонов по времени"));
        break;
    }
    case cmdTribune: {
        const int tribune = FPlan.RostrumSeat();
        // The rostrum microphone is turned on only from msOff; a request or absent state is left
        // alone.
        if (ValidSeat(tribune) && FPlan.Seats[tribune].MicState == msOff)
            MicOn(tribune);
        break;
    }
    case cmdMicOff: MicOff(value(1).toInt()); break;
    case cmdSetSchema: SetSchema(value(1).toString()); break;
    case cmdClearSchema: ClearSchema(); break;
    default: break;
    }
}

// ---- deputies and cards ----

void TMixerModel::FillDeputies(const QString& cardsText, const QString& namesText)
{
    const QStringList cards = SplitLines(cardsText);
    const QStringList names = SplitLines(namesText);
    QList<TListItem> items;
    for (int i = 0; i < names.size(); ++i) {
        // A trailing empty name, left by a final line break, is dropped; empty names elsewhere are
        // kept.
        if (names[i].isEmpty() && i == names.size() - 1)
            break;
        int card = -1;
        // A missing or unreadable card becomes -1.
        if (i >= cards.size() || !TryStrToInt(Trim(cards[i]), card))
            card = -1;
        items.append({names[i], card});
    }
    // Each name is paired with its card first, then sorted as the Server
    // orders them, by surname with Ё beside Е.
    const QCollator order = RussianNameOrder();
    // stable_sort keeps equal names in their file order.
    std::stable_sort(items.begin(), items.end(), [&order](const TListItem& a, const TListItem& b) {
        return order.compare(a.text, b.text) < 0;
    });
    listDeputate.SetItems(items);
    Changed();
}

QString TMixerModel::GetFIO(int card) const
{
    const int i = listDeputate.IndexOfObject(card);
    // An unknown card gets kUndefinedName.
    return i >= 0 ? listDeputate.Items[i].text : QString::fromUtf16(kUndefinedName);
}

TCardList TMixerModel::CardListFrom(const QString& lines, const QByteArray& packedSeats, QString* problem)
{
    TCardList list;
    QStringList texts = SplitLines(lines);
    // A final line break leaves one empty line, which is not a card.
    if (!texts.isEmpty() && texts.back().isEmpty())
        texts.removeLast();
    const QList<std::int32_t> seats = UnpackInts(packedSeats);
    for (int i = 0; i < texts.size(); ++i)
        list.Add(texts[i], i < seats.size() ? seats[i] : -1);
    // Lines without a seat get -1, and the shortfall is reported: 5 lines with 3 seats give "3 ...
    // 5".
    if (problem && seats.size() < texts.size())
        *problem = QStringLiteral("E:PackedIntsToObjects %1 мест на %2 строк").arg(seats.size()).arg(texts.size());
    return list;
}

std::optional<TCardList> TMixerModel::FetchCards()
{
    // Entrance is cleared first, so a failed request leaves it empty.
    Entrance.clear();
    if (!FHooks.ask)
        return std::nullopt;
    if (auto reply = FHooks.ask(QStringLiteral("GETENTRANCE"), {}); reply && !reply->isEmpty())
        Entrance = UnpackInts(reply->front().AsBytes());
    auto reply = FHooks.ask(QStringLiteral("GETCARDS"), {});
    // The card reply needs both the text and the packed seats; anything less counts as no answer.
    if (!reply || reply->size() < 2)
        return std::nullopt;
    QString problem;
    TCardList cards = CardListFrom((*reply)[0].AsText(), (*reply)[1].AsBytes(), &problem);
    if (!problem.isEmpty())
        Log(problem);
    return cards;
}

void TMixerModel::GetAndUpdateCards(bool forceUpdate)
{
    // No answer still runs UpdateCards with an empty list, which recolours the seats and rebuilds
    // the lists.
    UpdateCards(FetchCards().value_or(TCardList()), forceUpdate);
}

void TMixerModel::RefreshAfterReconnect()
{
    if (std::optional<TCardList> cards = FetchCards()) {
        // Only a seat the Server answered for loses its card.
        for (int i = 0; i < SeatCount(); ++i)
            if (FPlan.Seats[i].Card > 0 && cards->IndexOfObject(i) < 0)
                cards->Add(QStringLiteral("-1"), i);
        UpdateCards(*cards, false);
    } else {
        // Without a Server answer, only the lost list is refreshed.
        UpdateListLost();
    }
    // The three lists are resent in either case.
    QueueCommand(MakeCommand(cmdSendOn));
    QueueCommand(MakeCommand(cmdSendRequest));
    QueueCommand(MakeCommand(cmdSendRequest2));
}

void TMixerModel::UpdateCards(const TCardList& list, bool forceUpdate)
{
    bool onChanged = false, requestsChanged = false;
    // Records which lists a seat's change affects, judged by its current microphone state.
    auto mark = [&](const TZone& z) {
        if (z.MicState == msOn)
            onChanged = true;
        else if (z.MicState == msRequest)
            requestsChanged = true;
    };
    for (int item = 0; item < list.Count(); ++item) {
        const QString& text = list.Items[item].text;
        const int b = list.Items[item].object;
        int c = 0;
        // A line whose card is not a number, or whose seat is off the plan, is logged as line
        // item+1 of the count and skipped.
        if (!TryStrToInt(Trim(text), c) || !ValidSeat(b)) {
            Log(QString::asprintf("E:UpdateCards (строка %d из %d) ", item + 1, list.Count()) + text +
                QLatin1Char('/') + Num(b));
            continue;
        }
        // Card -1 takes the seat's name from the plan text; any other card takes the deputy's
        // name, or kUndefinedName when the card is not listed.
        const QString name = c == -1 ? PlanSeatName(b) : GetFIO(c);
        if (name != FPlan.Seats[b].Rem)
            mark(FPlan.Seats[b]);
        // An empty name (a seat the plan leaves unnamed) takes nobody's card.
        if (!name.isEmpty())
            for (int i = 0; i < SeatCount(); ++i)
                if (i != b && FPlan.Seats[i].SchemaRem == name) {
                    FPlan.Seats[i].Card = -1;
                    FPlan.Seats[i].SchemaRem.clear();
                    mark(FPlan.Seats[i]);
                }
        // The seat's schema name is cleared, so the new name shows.
        FPlan.Seats[b].Card = c;
        FPlan.Seats[b].Rem = name;
        FPlan.Seats[b].SchemaRem.clear();
    }
    for (int i = 0; i < SeatCount(); ++i) {
        TZone& z = FPlan.Seats[i];
        // The colour rules run in this order: notebook, then a differing schema name, then a card.
        // A seat that had the card colour but lost its card becomes free, a name other than
        // kDeputyName is a guest, and anything else is free.
        if (z.Notebook)
            z.Color = kColorNotebook;
        else if (!z.SchemaRem.isEmpty() && z.SchemaRem != z.Rem)
            z.Color = kColorSchema;
        else if (z.Card >= 1)
            z.Color = kColorCard;
        else if (z.Color == kColorCard)
            z.Color = kColorFree;
        else if (z.Rem != QString::fromUtf16(kDeputyName))
            z.Color = kColorGuest;
        else
            z.Color = kColorFree;
    }
    RepaintPlan();
    // The wait hook pauses 100 milliseconds after repainting, before the lists are rebuilt and
    // sent.
    if (FHooks.wait)
        FHooks.wait(100);
    // A list is rebuilt only when one of its seats changed name.
    if (requestsChanged)
        ListRequestNewAndSend(forceUpdate);
    if (onChanged)
        ListActiveNewAndSend();
    UpdateListAbsentPresent();
    UpdateListLost();
}

void TMixerModel::SetZoneColor(int n)
{
    if (!ValidSeat(n))
        return;
    TZone& z = FPlan.Seats[n];
    // Unlike UpdateCards, an empty name is free before the card check, and the last case also
    // resets the name from the plan text.
    if (z.Notebook)
        z.Color = kColorNotebook;
    else if (!z.SchemaRem.isEmpty() && z.SchemaRem != z.Rem)
        z.Color = kColorSchema;
    else if (z.Rem.isEmpty())
        z.Color = kColorFree;
    else if (z.Card > 0)
        z.Color = kColorCard;
    else if (z.Color != kColorCard && z.Rem != QString::fromUtf16(kDeputyName))
        z.Color = kColorGuest;
    else {
        z.Color = kColorFree;
        z.Rem = PlanSeatName(n);
    }
}

void TMixerModel::UpdateListAbsentPresent()
{
    QList<TListItem> present, absent;
    for (const TListItem& item : listDeputate.Items) {
        bool seated = false;
        // A deputy counts as present when any seat's Rem equals the name exactly.
        for (int i = 0; i < SeatCount() && !seated; ++i)
            seated = FPlan.Seats[i].Rem == item.text;
        (seated ? present : absent).append(item);
    }
    listPresent.SetItems(present);
    listAbsent.SetItems(absent);
    Changed();
}

void TMixerModel::UpdateListLost()
{
    QList<TListItem> lost;
    // Lost deputies are absent deputies whose card is in Entrance from the last GETENTRANCE reply.
    for (const TListItem& item : listAbsent.Items)
        if (Entrance.contains(item.object))
            lost.append(item);
    ListLost.SetItems(lost);
    Changed();
}

void TMixerModel::TmpCard(int oldCard, int newCard)
{
    const int i = listDeputate.IndexOfObject(oldCard);
    // The deputy list is renumbered at once; the seat follows when the queued cmdTmpCard runs.
    if (i >= 0)
        listDeputate.Items[i].object = newCard;
    QueueCommand(MakeCommand(cmdTmpCard, {oldCard, newCard}));
}

// ---- schemas ----

QStringList TMixerModel::SchemaText() const
{
    QStringList lines;
    TMyIniFile ini(&lines);
    // Writes Count, then an R- name line and a C- card line for each seat, e.g. R-0 and C-0 for
    // seat 0; trailing empty lines are trimmed from the result.
    ini.SetFastWrite(true);
    ini.EraseSection(kSeatsSection);
    ini.WriteInteger(kSeatsSection, kCountKey, SeatCount());
    for (int i = 0; i < SeatCount(); ++i) {
        ini.WriteString(kSeatsSection, QStringLiteral("R-%1").arg(i), CleanSeatName(FPlan.Seats[i].Rem));
        ini.WriteInteger(kSeatsSection, QStringLiteral("C-%1").arg(i), FPlan.Seats[i].Card);
    }
    ini.FlushIni();
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

void TMixerModel::ApplySchema(const QStringList& text)
{
    QStringList lines = text;
    std::optional<TMyIniFile> read;
    try {
        read.emplace(&lines);
    } catch (const EMyIniFile& e) {
        // A schema whose text does not read changes nothing.
        Log(QStringLiteral("E:SetSchema ") + QString::fromUtf8(e.what()));
        return;
    }
    TMyIniFile& ini = *read;
    // Schema names are cleared on every slot before reading, so seats beyond the schema's count
    // have none.
    for (int i = 0; i < kMaxSeats; ++i)
        FPlan.Seats[i].SchemaRem.clear();
    int n = 0;
    // An unreadable count is logged and read as 0, so only the clearing and the list rebuild take
    // effect.
    try {
        n = ini.ReadInteger(kSeatsSection, kCountKey, 0);
    } catch (const EConvertError& e) {
        Log(QStringLiteral("E:SetSchema ") + QString::fromUtf8(e.what()));
    }
    for (int i = 0; i < std::min(n, SeatCount()); ++i) {
        TZone& z = FPlan.Seats[i];
        // A missing key defaults to the seat's current name and card, and a name equal to Rem does
        // not give the schema colour.
        z.SchemaRem = ini.ReadString(kSeatsSection, QStringLiteral("R-%1").arg(i), z.Rem);
        try {
            z.Card = ini.ReadInteger(kSeatsSection, QStringLiteral("C-%1").arg(i), z.Card);
        } catch (const EConvertError& e) {
            Log(QStringLiteral("E:SetSchema ") + QString::fromUtf8(e.what()));
        }
        // Notebook seats keep their colour.
        if (!z.Notebook)
            SetZoneColor(i);
    }
    AfterSeatingChanged();
}

void TMixerModel::SetSchema(const QString& name)
{
    if (!FHooks.ask)
        return;
    const auto reply = FHooks.ask(QStringLiteral("LOADTEXT"), {link::TVariant::Text(name)});
    // No reply, or an empty one, leaves the seats as they are.
    if (!reply || reply->isEmpty())
        return;
    ApplySchema(SplitLines(reply->front().AsText()));
}

void TMixerModel::ClearSchema()
{
    for (int i = 0; i < SeatCount(); ++i) {
        FPlan.Seats[i].SchemaRem.clear();
        // Every seat loses its card and schema name; a non-notebook seat that had the card colour
        // then goes back to free, with its name from the plan text.
        FPlan.Seats[i].Card = -1;
        SetZoneColor(i);
    }
    AfterSeatingChanged();
}

void TMixerModel::AfterSeatingChanged()
{
    // The order matters: the lists read names set before them, and the lost list reads listAbsent,
    // rebuilt just above it.
    RepaintPlan();
    ListRequestNewAndSend(false);
    ListActiveNewAndSend();
    UpdateListAbsentPresent();
    UpdateListLost();
}

// ---- operator actions ----

bool TMixerModel::DropDeputy(int seat, const QString& name, int card)
{
    if (!ValidSeat(seat))
        return false;
    TZone& z = FPlan.Seats[seat];
    // Only the name and card change; the colour stays until a later SetZoneColor or UpdateCards.
    z.Rem = CleanSeatName(name);
    z.Card = card;
    RepaintPlan();
    return true;
}

void TMixerModel::PlanDoubleClick(int seat)
{
    if (!Unit() || !HasMic(seat))
        return;
    const TZone& z = FPlan.Seats[seat];
    const auto mic = static_cast<std::uint16_t>(z.Mic);
    // A request is moved on by MicShift, an off microphone is turned on, and any other state, on
    // or absent, is sent a mic off.
    if (z.MicState == msRequest)
        Unit()->MicShift(mic);
    else if (z.MicState == msOff)
        Unit()->MicOn(mic, !z.Notebook);
    else
        Unit()->MicOff(mic, !z.Notebook);
}

void TMixerModel::RequestListAction(int seat)
{
    // The selection is stored before the 30-millisecond wait and the shift.
    SelectedSeat = seat;
    if (FHooks.wait)
        FHooks.wait(30);
    if (Unit() && HasMic(seat))
        Unit()->MicShift(static_cast<std::uint16_t>(FPlan.Seats[seat].Mic));
}

void TMixerModel::SaveState(TMyIniFile& cfg) const
{
    QList<int> on, request;
    for (int i = 0; i < SeatCount(); ++i) {
        const TZone& z = FPlan.Seats[i];
        // Notebook seats are not saved as on, so LoadState never switches them.
        if (z.MicState == msOn && !z.Notebook)
            on << i;
        else if (z.MicState == msRequest)
            request << i;
    }
    cfg.WriteList(QStringLiteral("State"), QStringLiteral("On"), on);
    cfg.WriteList(QStringLiteral("State"), QStringLiteral("Request"), request);
}

void TMixerModel::LoadState(TMyIniFile& cfg)
{
    QList<int> on, request;
    // If the first read fails, both lists stay empty; if the second fails, the on list is still
    // used.
    try {
        on = cfg.ReadList(QStringLiteral("State"), QStringLiteral("On"), {});
        request = cfg.ReadList(QStringLiteral("State"), QStringLiteral("Request"), {});
    } catch (const EConvertError& e) {
        Log(QStringLiteral("E:State ") + QString::fromUtf8(e.what()));
    }
    TDCN* unit = Unit();
    for (int seat : on) {
        if (!HasMic(seat)) {
            Log(QStringLiteral("E:State On ") + Num(seat));
            continue;
        }
        const TZone& z = FPlan.Seats[seat];
        // Without a unit, invalid seats are still logged, but nothing is sent.
        if (!unit)
            continue;
        // Here the seat counts as outside the notebook by its colour, not by the Notebook flag.
        if (z.MicState == msRequest)
            unit->MicShift(static_cast<std::uint16_t>(z.Mic));
        else
            unit->MicOn(static_cast<std::uint16_t>(z.Mic), z.Color != kColorNotebook);
    }
    for (int seat : request) {
        if (!HasMic(seat)) {
            Log(QStringLiteral("E:State Request ") + Num(seat));
            continue;
        }
        if (unit)
            unit->AppendToRequests(static_cast<std::uint16_t>(FPlan.Seats[seat].Mic));
    }
}

QList<std::uint16_t> TMixerModel::NotebookWith(int seat) const
{
    if (!HasMic(seat))
        return {};
    // The seat's own microphone comes first, then every other notebook microphone in seat order;
    // the list is empty when the seat has no microphone.
    QList<std::uint16_t> mics{static_cast<std::uint16_t>(FPlan.Seats[seat].Mic)};
    for (int i = 0; i < SeatCount(); ++i)
        if (FPlan.Seats[i].Notebook && HasMic(i) && i != seat)
            mics << static_cast<std::uint16_t>(FPlan.Seats[i].Mic);
    return mics;
}

} // namespace rudivi::mixer
