#pragma once
// The entrance desk's registration logic without windows: the card path, the
// registration rules, sending, the countdown of the display, the menus that
// act on the registration and the update from the Server. The main window
// mirrors TDisplay and the status panels after each change and forwards its
// controls here.
#include "link/message.h"
#include "registration/member/member_db.h"
#include "registration/member/member_logic.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace rudivi::member {

inline constexpr char kReadCardText[] = "Cчитайте карту депутата";
inline constexpr char kTabletNumberText[] = "Задайте номер компьютера или считайте его код";
inline constexpr char kNewDayText[] = "Начать новый день?";
inline constexpr char kWithdrawText[] = "Откатить?";
inline constexpr char kUpdateText[] =
    "Данные могут обновляться длительное время.\n"
    "Проводите обновление только когда это действительно необходимо. Продолжить?";

// The link as the desk uses it.
class TDeskLink {
public:
    virtual ~TDeskLink() = default;
    virtual bool Up() const = 0;
    // One exchange: the reply's header ("" when none came) and its values.
    virtual QString Request(const QString& verb, const link::TArrayOfVariant& params,
                            link::TArrayOfVariant* reply = nullptr) = 0;
};

// What the two windows show.
struct TDisplay {
    QString cardText;          // lbCard
    int cardTag = 0;           // lbCard.Tag: the selected deputy's card when registered
    bool unknownShown = false; // Label1
    int tablet = 0;            // SpinEdit1
    int photoCard = 0;         // the main photo's card; 0: cleared
    bool secondPhoto = false;  // the second window shows the main photo
    QString name;              // the second window's name
    QString status = QString::fromUtf8(kWaitingText);
    TColor statusColor = kLightYellow;
    int countdown = 0;
};

struct TDeskHooks {
    std::function<void(const QString&)> log;
    // The display, the panels or the deputies changed.
    std::function<void()> changed;
    // A card message for later (after the running handler, in order).
    std::function<void(int card)> postCard;
    // "Проверить связь" when sending is switched on without a link.
    std::function<void()> reconnect;
    // A photo received during the update from the Server.
    std::function<void(const QImage&)> photoReceived;
};

class TMemberDesk {
public:
    TMemberDesk(TMemberDb& db, QString programFolder, TDeskHooks hooks);

    void SetLink(TDeskLink* link) { FLink = link; }
    bool LinkUp() const { return FLink && FLink->Up(); }

    // Display times, switches.
    int Long = 15;
    int Short = 5;
    bool withTablet = true;
    bool withTest = false;
    QString MeetingName;

    // The showing: the new-day question answered, the tables opened, the counts.
    void FormShow();

    // A card from the reader: Label1 hidden, the card message posted.
    void CardRead(int card);
    void CardMessage(int card);
    void btnRegistClick();
    void N17Click();
    void btnSendClick(bool down);
    void btnChairClick(bool down);
    void N14Click();
    void N4Click();
    // The reason dialog stored a text for the selected deputy.
    void StoreReason(const QString& memo);
    // The grid's row selection.
    void SelectRow(int row);
    // One second of the tick.
    void Tick(const QDateTime& now);
    // A "SESSION" answer or push.
    void SessionReceived(const link::TArrayOfVariant& values);
    // "SESSION" asked.
    void AskSession();
    // After the login at start and after "Проверить связь": "SESSION" asked,
    // then Relinked.
    void LoggedIn();
    // After every login, the lost-connection dialog's included: with sending
    // on, the whole list and the chairman's switch sent again, since a
    // Server that restarted has neither.
    void Relinked();

    // The grid's controls are frozen while a list prints: no row selection then.
    void SetFrozen(bool frozen) { FFrozen = frozen; }

    const TDisplay& Display() const { return FDisplay; }
    TDisplay& EditDisplay() { return FDisplay; }
    const std::vector<TDeputy>& Deputies() const { return FDeputies; }
    // Changes each time the deputies are read again.
    int DeputiesGeneration() const { return FGeneration; }
    int CurrentRow() const { return FCurrent; }
    const TDeputy* Current() const;
    const QString& Panel(int i) const { return FPanels[i]; }
    void SetPanel(int i, const QString& text);
    bool SendOn() const { return FSend; }
    bool ChairOn() const { return FChair; }
    int RegisteredCount() const { return FRegistered; }

    // The deputies reread and positioned on the card (the first row when it
    // is gone), then the row selection's work.
    void Reopen(int card);
    void ShowInfo();
    void SendEntrance(const QList<std::int32_t>& cards);
    void ClearDisplay();

private:
    void Passed();
    void tMemberAfterScroll();
    bool DeputyOnDisplay() const;
    int RowOf(int card) const;
    void Log(const QString& text) const;
    void Changed() const;
    void Fail(const QString& what);
    void SendCards();
    void UpdatePhotos(const QString& cards);

    TMemberDb& FDb;
    QString FFolder;
    TDeskHooks FHooks;
    TDeskLink* FLink = nullptr;
    TDisplay FDisplay;
    std::vector<TDeputy> FDeputies;
    int FCurrent = -1;
    std::optional<TTablet> FTablet;
    std::array<QString, 5> FPanels;
    bool FSend = false;
    bool FChair = false;
    bool FFrozen = false;
    int FRegistered = 0;
    int FGeneration = 0;
};

} // namespace rudivi::member
