// The Mixer's state without widgets: the seat table as the sound operator
// sees it, the microphone and request lists, the deputy lists, the cards and
// seat colours, the hall schemas, the command queue and the reaction to every
// message of the central unit. The main form shows what is here and calls in
// for every action; everything runs on the main thread.
#pragma once

#include "link/message.h"
#include "mixer/command_queue.h"
#include "mixer/dcn.h"
#include "mixer/seat_list.h"
#include "mixer/shots.h"
#include "runtime/hallplan.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace rudivi::mixer {

using link::TArrayOfVariant;

inline constexpr int kListLimit = 15;
inline constexpr char16_t kUndefinedName[] = u"Не определен";
inline constexpr char16_t kDeputyName[] = u"Депутат";

// Seat colours ($00BBGGRR).
inline constexpr std::uint32_t kColorNotebook = 0x0000FF;  // "VIP микрофон"
inline constexpr std::uint32_t kColorSchema = 0xFF00C0;    // "Место из схемы"
inline constexpr std::uint32_t kColorCard = 0x00FF00;      // "Поднесена карта"
inline constexpr std::uint32_t kColorGuest = 0xFF8000;     // "Приглашенный"
inline constexpr std::uint32_t kColorFree = 0x0080FF;      // "Место не занято"

// What the model needs from the program around it. Every hook is optional.
struct TMixerHooks {
    std::function<void(const QString&)> systemLog; // AddSystemLog
    std::function<void(const QString&)> memo;      // AddMemo
    std::function<void(int seat)> repaintSeat;     // DrawSeatMic, radius 7
    std::function<void()> repaintPlan;
    std::function<void()> repaintLists;            // listActive, listHist
    std::function<void()> listsChanged;            // any list or label changed
    // WriteMicHistory (card, name, state).
    std::function<void(int card, const QString& name, int state)> history;
    // WaitWithMessages.
    std::function<void(int ms)> wait;
    // A request to the Server: the reply's values on "OK", nullopt otherwise.
    std::function<std::optional<TArrayOfVariant>(const QString& verb, const TArrayOfVariant& values)> ask;
    // The millisecond tick (the "on" list's sort key).
    std::function<std::uint32_t()> ticks;
};

// A card list: card texts, each with its seat.
using TCardList = TItemList;

class TMixerModel {
public:
    TMixerModel(THallPlan& plan, TMixerHooks hooks);

    THallPlan& Plan() { return FPlan; }
    TMixerHooks& Hooks() { return FHooks; }
    // The unit the operator's commands go to (none: nothing is sent).
    void SetUnit(std::function<TDCN*()> unit) { FUnitOf = std::move(unit); }
    TDCN* Unit() const { return FUnitOf ? FUnitOf() : nullptr; }
    void SetCamera(TCameraSwitch* camera) { FCamera = camera; }

    // The kept plan text (for seat names from the plan and "Сохранить").
    QStringList PlanText;
    bool Primary = false;
    bool CheckBox1 = false; // "Выкл. микрофон если время истекло"
    bool CheckBox2 = false; // "реагировать на блокнот"

    // ---- lists and labels ----
    // A seat stays selected in a microphone list whatever name it shows; a
    // deputy stays selected in a deputy list whatever card they hold.
    TItemList listRequest, listRequest2, listActive, listHist, listLostMic;
    TItemList listDeputate{TItemKey::Text}, listPresent{TItemKey::Text}, listAbsent{TItemKey::Text},
        ListLost{TItemKey::Text};
    QList<std::int32_t> Entrance;
    TCardList LastSendCards;
    QString Label1, Label2, Label14, Label15;

    // ---- seats ----
    int SeatCount() const { return FPlan.SeatCount; }
    bool ValidSeat(int seat) const { return seat >= 0 && seat < FPlan.SeatCount; }
    // The seat of a unit microphone; -1 when none. A seat without a
    // microphone (0 or -1) never matches.
    int PhisicToNum(int mic) const;
    QString SeatName(int seat) const;
    QString SeatNameOrUndefined(int seat) const;
    bool HasMic(int seat) const;
    // The plan's own name for a seat (R-n of "Места"); empty when missing.
    QString PlanSeatName(int seat) const;

    // ---- the central unit's messages ----
    void DCNMessage(std::uint8_t msgType, std::uint32_t FnId, std::uint16_t Err, const TArrayOfVariant& params);

    // ---- request and switched-on lists ----
    void ListRequestNewAndSend(bool forceUpdate);
    void ListRequestAddAndSend(int num);
    void ListRequestDeleteAndSend(int num);
    void ListActiveNewAndSend();
    void ListActiveAdd(int num) { AddToTop(listActive, num); }
    void ListHistAdd(int num) { AddToTop(listHist, num); }
    // The "on" list: names in ascending order of their switch-on Time.
    TItemList ActiveListSorted() const;
    void SendListActive();
    void SendList(const QString& nameList, const TItemList& list);

    // ---- queue ----
    bool QueueCommand(const TCommand& command) { return FQueue.QueueCommand(command, Primary); }
    bool CheckCmd();
    TCommandQueue& Queue() { return FQueue; }
    void RunCommand(const TCommand& command);

    // ---- deputies and cards ----
    // Names and cards paired before sorting, so each name keeps its card.
    void FillDeputies(const QString& cardsText, const QString& namesText);
    QString GetFIO(int card) const;
    void GetAndUpdateCards(bool forceUpdate);
    // After the link to the Server came back (the Server may have been
    // started again meanwhile): the cards as the Server reads the consoles
    // now, a seat that shows a card the Server reports in no seat given none
    // (it was taken out while the link was away); then the request and
    // switched-on lists are sent again, so that the displays are told them.
    void RefreshAfterReconnect();
    void UpdateCards(const TCardList& list, bool forceUpdate);
    void SetZoneColor(int n);
    void UpdateListAbsentPresent();
    void UpdateListLost();
    // "TMPCARD": the deputy list item of the old card takes the new one.
    void TmpCard(int oldCard, int newCard);
    // Lines each with the packed seat list's value as object; false when the
    // list holds fewer values than lines (the rest get no seat and are logged).
    static TCardList CardListFrom(const QString& lines, const QByteArray& packedSeats, QString* problem = nullptr);

    // ---- schemas ----
    // The current seating as a schema text (lines).
    QStringList SchemaText() const;
    // SetSchema with the schema's text (already loaded); ClearSchema.
    void ApplySchema(const QStringList& text);
    void SetSchema(const QString& name);
    void ClearSchema();

    // ---- operator actions on a seat ----
    void PlanDoubleClick(int seat);
    // An absent deputy dropped on a seat: the seat takes the name and the
    // card; false (nothing changes) for a place that is no seat.
    bool DropDeputy(int seat, const QString& name, int card);
    void RequestListAction(int seat);
    void SaveState(TMyIniFile& cfg) const;
    void LoadState(TMyIniFile& cfg);
    // "В блокнот": the unit's new notebook (this seat first); empty when the
    // seat has no microphone.
    QList<std::uint16_t> NotebookWith(int seat) const;

    int SelectedSeat = -1;

private:
    // "GETENTRANCE" into the entrance list and "GETCARDS" as a card list;
    // none when the Server did not answer "GETCARDS".
    std::optional<TCardList> FetchCards();
    void Log(const QString& text) const;
    void Memo(const QString& text) const;
    void RepaintSeat(int seat) const;
    void RepaintPlan() const;
    void RepaintLists() const;
    void Changed() const;
    void History(int seat, int state) const;
    void Shot(int seat) const;
    void Unshot(int seat) const;
    std::uint32_t Now() const;
    void AddToTop(TItemList& list, int num);
    void ShowRequestCounts();
    bool IsSecondList(int seat) const;
    void AfterSeatingChanged();
    void SwitchedOnOff(std::uint32_t FnId, int mic, QString& memo);
    void NotebookMic(int mic, int switchState, int prioState, QString& memo);
    void RequestAdded(int mic, QString& memo);
    void RequestWithdrawn(int mic, QString& memo);
    void RequestList(const TArrayOfVariant& params);
    void RequestsCleared();
    void ActiveMics(const TArrayOfVariant& params);
    void AllOff();
    void NotebookList(const TArrayOfVariant& params);
    void NotebookCleared();
    void RemovedFromNotebook(int mic, QString& memo);
    void ConnectedMics(const TArrayOfVariant& params, QString& memo);
    void MicOff(int seat) const;
    void MicOn(int seat) const;

    THallPlan& FPlan;
    TMixerHooks FHooks;
    TCommandQueue FQueue;
    std::function<TDCN*()> FUnitOf;
    TCameraSwitch* FCamera = nullptr;
};

// "%d >> %.8x params=%d".
QString MemoLine(std::uint8_t msgType, std::uint32_t FnId, int count);
// The unit's error texts.
QString UnitErrorText(std::uint16_t Err, std::uint16_t activeMics);
// One line of "HistoryMic.log" without its line end.
QString MicHistoryLine(const QDateTime& when, int card, const QString& name, int state);
// Appends a line to "HistoryMic.log" in logDir (made when missing), UTF-8.
void WriteMicHistory(const QString& logDir, int card, const QString& name, int state);
// The words as 2-byte little-endian values back to back.
QByteArray PackWords(const QList<std::uint16_t>& words);

} // namespace rudivi::mixer
