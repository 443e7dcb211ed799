/*
 * Runs the entrance desk's logic apart from any widgets. It caches the deputy list with a current
 * row, the state of both screens in FDisplay, and the status panels, and it reports each change
 * through the hooks. A card read goes through CardMessage, which registers a deputy via Passed,
 * remembers a tablet, or flags an unknown card. Every database write sits inside a TReopenGuard so
 * that the cached list is reloaded afterwards. When sending is on and the link is up, the
 * registered cards and the chair flag go to the Server.
 */
#include "registration/member/member_desk.h"

#include "runtime/myfuncs.h"
#include "runtime/questions.h"
#include "runtime/vocabulary.h"

namespace rudivi::member {

namespace {

// Reopens the deputies on the card however the block is left.
class TReopenGuard {
public:
    TReopenGuard(TMemberDesk& desk, int card) : FDesk(desk), FCard(card) {}
    // Reopen reloads the deputies from the database and reselects the card on every exit path,
    // before any error message that follows.
    ~TReopenGuard() { FDesk.Reopen(FCard); }
    TReopenGuard(const TReopenGuard&) = delete;
    TReopenGuard& operator=(const TReopenGuard&) = delete;

private:
    TMemberDesk& FDesk;
    int FCard;
};

} // namespace

TMemberDesk::TMemberDesk(TMemberDb& db, QString programFolder, TDeskHooks hooks)
    : FDb(db), FFolder(std::move(programFolder)), FHooks(std::move(hooks))
{
}

const TDeputy* TMemberDesk::Current() const
{
    // FCurrent is -1 when no row is chosen, and any index outside FDeputies gives null.
    if (FCurrent < 0 || FCurrent >= int(FDeputies.size()))
        return nullptr;
    return &FDeputies[FCurrent];
}

void TMemberDesk::Log(const QString& text) const
{
    if (FHooks.log)
        FHooks.log(text);
}

void TMemberDesk::Changed() const
{
    if (FHooks.changed)
        FHooks.changed();
}

void TMemberDesk::Fail(const QString& what)
{
    // It appends the database's last error, so it belongs right after the database call that
    // failed.
    const QString text = what + QStringLiteral(": ") + FDb.LastError();
    Log(text);
    ShowMessage(text, TMsgKind::Error);
}

void TMemberDesk::SetPanel(int i, const QString& text)
{
    FPanels[i] = text;
    Changed();
}

void TMemberDesk::FormShow()
{
    // Starting a new day is offered with No as the default; declining keeps the registrations
    // already stored.
    const TMsgButton answer = MessageDlg(QString::fromUtf8(kNewDayText), TMsgKind::Confirmation,
                                         {TMsgButton::Yes, TMsgButton::No}, TMsgButton::No);
    if (answer == TMsgButton::Yes && !FDb.NewDay())
        Fail(QStringLiteral("Новый день не начат"));
    const QList<std::int32_t> cards = FDb.RegisteredCards();
    // The registered cards go to the Server only when sending is on and the link is up.
    if (FSend && LinkUp())
        SendEntrance(cards);
    FDeputies = FDb.Deputies();
    // FGeneration is bumped each time FDeputies is replaced or cleared.
    ++FGeneration;
    FCurrent = FDeputies.empty() ? -1 : 0;
    ShowInfo();
    Changed();
}

int TMemberDesk::RowOf(int card) const
{
    for (int i = 0; i < int(FDeputies.size()); ++i)
        if (FDeputies[i].card == card)
            return i;
    return -1;
}

void TMemberDesk::Reopen(int card)
{
    FDeputies = FDb.Deputies();
    ++FGeneration;
    const int row = RowOf(card);
    // A card that is no longer listed, or card 0, selects the first row; an empty list selects
    // none.
    FCurrent = row >= 0 ? row : (FDeputies.empty() ? -1 : 0);
    tMemberAfterScroll();
    Changed();
}

void TMemberDesk::SelectRow(int row)
{
    // The call is ignored while frozen, for an index out of range, or for the row already current.
    if (FFrozen || row < 0 || row >= int(FDeputies.size()) || row == FCurrent)
        return;
    FCurrent = row;
    tMemberAfterScroll();
    Changed();
}

void TMemberDesk::tMemberAfterScroll()
{
    const TDeputy* d = Current();
    if (FFrozen || !d)
        return;
    FDisplay.cardText = CardToStr(d->card);
    // cardTag carries the card only for a registered deputy, and N17Click withdraws that card but
    // does nothing on 0.
    FDisplay.cardTag = d->registered ? d->card : 0;
    FDisplay.photoCard = d->card;
    FDisplay.countdown = Long;
}

bool TMemberDesk::DeputyOnDisplay() const
{
    const TDeputy* d = Current();
    // This is true only while the shown card text still belongs to the current deputy and no
    // unknown card has replaced it; a tablet card registers the deputy only then.
    return d && !FDisplay.unknownShown && FDisplay.cardText == CardToStr(d->card);
}

void TMemberDesk::CardRead(int card)
{
    FDisplay.unknownShown = false;
    Changed();
    // With a postCard hook the card goes to that hook; otherwise it is handled at once.
    if (FHooks.postCard)
        FHooks.postCard(card);
    else
        CardMessage(card);
}

void TMemberDesk::CardMessage(int card)
{
    // For a deputy's card, the display tablet is zeroed before Passed, so this pass registers
    // without a tablet.
    if (const int row = RowOf(card); row >= 0) {
        FCurrent = row;
        tMemberAfterScroll();
        FDisplay.name = NameLines(FDeputies[row].name);
        FDisplay.secondPhoto = true;
        FDisplay.tablet = 0;
        Passed();
        if (withTablet) {
            FDisplay.status = QString::fromUtf8(kTakeTabletText);
            FDisplay.statusColor = kLightYellow;
            FDisplay.countdown = Long;
        } else {
            FDisplay.status = QString::fromUtf8(kRegisteredText);
            FDisplay.statusColor = kLightGreen;
            FDisplay.cardText.clear();
            FDisplay.cardTag = 0;
            FDisplay.countdown = Short;
        }
    } else if (const std::optional<TTablet> tablet = FDb.TabletByCard(card)) {
        FTablet = tablet;
        FDisplay.tablet = tablet->number;
        if (DeputyOnDisplay()) {
            Passed();
            FDisplay.status = QString::fromUtf8(kRegisteredText);
            FDisplay.statusColor = kLightGreen;
            FDisplay.cardText.clear();
            FDisplay.cardTag = 0;
            FDisplay.countdown = Short;
        }
    } else {
        FDisplay.unknownShown = true;
        const QString text = QString::number(card);
        // ALIENCARD goes out only when this card differs from the one shown, so repeated reads of
        // one unknown card send a single request.
        if (text != FDisplay.cardText && LinkUp())
            FLink->Request(QStringLiteral("ALIENCARD"), {link::TVariant::Integer(card)});
        FDisplay.cardText = text;
        FDisplay.cardTag = 0;
        FDisplay.tablet = 0;
        FDisplay.photoCard = 0;
        FDisplay.secondPhoto = false;
        FDisplay.name.clear();
        FDisplay.status = QString::fromUtf8(kUnknownCardText);
        FDisplay.statusColor = kLightRed;
        FDisplay.countdown = Short;
        Log(QString::fromUtf8(kUnknownCardText) + QStringLiteral(" ") + text);
    }
    Changed();
}

void TMemberDesk::Passed()
{
    const TDeputy* current = Current();
    if (!current)
        return;
    // The deputy is copied because FDeputies is cleared below, which would leave the pointer
    // dangling.
    const TDeputy d = *current;
    const int number = FDisplay.tablet;
    const std::optional<TTablet> tablet = number != 0 ? FTablet : std::nullopt;
    bool stored = false;
    {
        TReopenGuard reopen(*this, d.card);
        FDeputies.clear();
        ++FGeneration;
        FCurrent = -1;
        // A tablet is stored only when FTablet's number matches the number on display. Display 7
        // with FTablet 7 registers with that tablet, display 7 with a remembered tablet 3 stores
        // nothing, and display 0 registers without a tablet.
        stored = (number == 0 || (tablet && tablet->number == number)) && FDb.Register(d.card, tablet);
    }
    if (!stored) {
        Fail(QStringLiteral("Регистрация не записана: ") + d.name);
        return;
    }
    if (tablet)
        Log(QStringLiteral("%1 (%2) / комп. %3 (%4)").arg(d.name).arg(d.card).arg(tablet->number).arg(tablet->card));
    else
        Log(QStringLiteral("%1 (%2) / без комп.").arg(d.name).arg(d.card));
    // d.registered holds the state before this pass, so a repeat pass is logged but nothing is
    // sent.
    if (d.registered)
        return;
    SendCards();
    ShowInfo();
}

void TMemberDesk::SendCards()
{
    const QList<std::int32_t> cards = FDb.RegisteredCards();
    if (FSend && LinkUp())
        SendEntrance(cards);
    else if (FSend)
        SetPanel(kPanelSent, QString::fromUtf8(kNotSentText)); // the link is down: sent after the reconnect
}

void TMemberDesk::btnRegistClick()
{
    // A known card has to be on display first.
    if (FDisplay.cardText.isEmpty() || FDisplay.unknownShown) {
        ShowMessage(QString::fromUtf8(kReadCardText), TMsgKind::Warning);
        return;
    }
    // Display tablet 0 finds the row 0 / 0 that ReplaceTablets puts first, so this button can also
    // register without a tablet; any other number must be in the tablet table.
    const std::optional<TTablet> tablet = FDb.TabletByNumber(FDisplay.tablet);
    if (!tablet) {
        ShowMessage(QString::fromUtf8(kTabletNumberText), TMsgKind::Warning);
        return;
    }
    FTablet = tablet;
    Passed();
    const TDeputy* d = Current();
    // With withTest set, the deputy's card is posted again; otherwise the display is cleared and
    // its countdown stopped.
    if (withTest && d) {
        if (FHooks.postCard)
            FHooks.postCard(d->card);
    } else {
        ClearDisplay();
        FDisplay.countdown = 0;
    }
    Changed();
}

void TMemberDesk::ClearDisplay()
{
    FDisplay.cardText.clear();
    FDisplay.cardTag = 0;
    FDisplay.photoCard = 0;
    FDisplay.secondPhoto = false;
    FDisplay.name.clear();
    FDisplay.status = QString::fromUtf8(kWaitingText);
    FDisplay.statusColor = kLightYellow;
    FDisplay.tablet = 0;
}

void TMemberDesk::N17Click()
{
    const int card = FDisplay.cardTag;
    if (card == 0)
        return;
    if (MessageDlg(QString::fromUtf8(kWithdrawText), TMsgKind::Confirmation, {TMsgButton::Yes, TMsgButton::No}) !=
        TMsgButton::Yes)
        return;
    bool stored = false;
    {
        TReopenGuard reopen(*this, card);
        stored = FDb.Withdraw(card);
    }
    if (!stored) {
        Fail(QStringLiteral("Регистрация не отменена"));
        return;
    }
    SendCards();
    ShowInfo();
}

void TMemberDesk::btnSendClick(bool down)
{
    FSend = down;
    // Turning sending off also drops the chair flag.
    if (!down) {
        FChair = false;
        Changed();
        return;
    }
    // One reconnect attempt is made before giving up.
    if (!LinkUp() && FHooks.reconnect)
        FHooks.reconnect();
    if (!LinkUp()) {
        // With still no link, sending is switched back off.
        FSend = false;
        Changed();
        return;
    }
    SendEntrance(FDb.RegisteredCards());
    ShowInfo();
    FChair = true;
    FLink->Request(QStringLiteral("CHAIRSEND"), {link::TVariant::Boolean(true)});
    Changed();
}

void TMemberDesk::btnChairClick(bool down)
{
    FChair = down;
    if (LinkUp())
        FLink->Request(QStringLiteral("CHAIRSEND"), {link::TVariant::Boolean(down)});
    else
        FChair = false;
    Changed();
}

void TMemberDesk::SendEntrance(const QList<std::int32_t>& cards)
{
    // FLink is used directly, and every caller checks LinkUp first. Only the reply OK marks the
    // cards as sent.
    const QString reply = FLink->Request(QStringLiteral("ENTRANCE"), {link::TVariant::Bytes(PackInts(cards))});
    FPanels[kPanelSent] = QString::fromUtf8(reply == QLatin1String("OK") ? kSentText : kNotSentText);
    Changed();
}

void TMemberDesk::ShowInfo()
{
    FRegistered = FDb.CountRegistered();
    FPanels[kPanelCounts] = CountsText(FDb.CountDeputies(), FDb.CountTablets(), FRegistered);
    if (!FSend)
        FPanels[kPanelSent] = QString::fromUtf8(kNotSentText);
    Changed();
}

void TMemberDesk::Tick(const QDateTime& now)
{
    FPanels[kPanelClock] = ClockText(now);
    // The countdown drops by one per tick and clears the display on the tick that reaches 0, so a
    // countdown of 3 clears on the third tick. A countdown of 0 means no timer is running.
    if (FDisplay.countdown > 0 && --FDisplay.countdown == 0) {
        const int tablet = FDisplay.tablet; // stays for a later "Зарегистрировать"
        ClearDisplay();
        FDisplay.tablet = tablet;
        FDisplay.unknownShown = false;
    }
    Changed();
}

void TMemberDesk::SessionReceived(const link::TArrayOfVariant& values)
{
    MeetingName = member::MeetingName(values);
    Changed();
}

void TMemberDesk::AskSession()
{
    if (!LinkUp())
        return;
    link::TArrayOfVariant reply;
    if (FLink->Request(QStringLiteral("SESSION"), {}, &reply) == QLatin1String("OK"))
        SessionReceived(reply);
}

void TMemberDesk::LoggedIn()
{
    AskSession();
    Relinked();
}

void TMemberDesk::Relinked()
{
    // After a reconnect, the cards and the chair flag are sent again, but only while sending is
    // on.
    if (!FSend || !LinkUp())
        return;
    SendEntrance(FDb.RegisteredCards());
    FLink->Request(QStringLiteral("CHAIRSEND"), {link::TVariant::Boolean(FChair)});
    Changed();
}

void TMemberDesk::N4Click()
{
    // With no current row, card 0 is used, and Reopen then falls back to the first row.
    const int card = Current() ? Current()->card : 0;
    TReopenGuard reopen(*this, card);
    if (!FDb.ClearReasons())
        Fail(QStringLiteral("Причины не очищены"));
}

void TMemberDesk::StoreReason(const QString& memo)
{
    const TDeputy* d = Current();
    if (!d)
        return;
    const int card = d->card;
    TReopenGuard reopen(*this, card);
    if (!FDb.SetReason(card, ReasonText(memo)))
        Fail(QStringLiteral("Причина не записана"));
}

void TMemberDesk::N14Click()
{
    if (!LinkUp())
        return;
    if (MessageDlg(QString::fromUtf8(kUpdateText), TMsgKind::Confirmation, {TMsgButton::Yes, TMsgButton::Cancel},
                   TMsgButton::Cancel) != TMsgButton::Yes)
        return;
    const int card = Current() ? Current()->card : 0;
    link::TArrayOfVariant reply;
    // The reply must hold two lists, and photos are fetched only after the merge succeeds.
    if (FLink->Request(QStringLiteral("DEPUTATES"), {}, &reply) == QLatin1String("OK") && reply.size() >= 2) {
        if (FDb.MergeDeputies(reply[0].AsText(), reply[1].AsText()))
            UpdatePhotos(reply[0].AsText());
        else
            Fail(QStringLiteral("Список депутатов не обновлен"));
    }
    reply.clear();
    // The tablets are updated whatever became of the deputies' update.
    if (FLink->Request(QStringLiteral("TABLETS"), {}, &reply) == QLatin1String("OK") && reply.size() >= 2 &&
        !FDb.ReplaceTablets(reply[0].AsText(), reply[1].AsText()))
        Fail(QStringLiteral("Список планшетов не обновлен"));
    // The deputy who was current before the update is selected again if still listed.
    Reopen(card);
    ShowInfo();
}

void TMemberDesk::UpdatePhotos(const QString& cards)
{
    for (const QString& line : ListLines(cards)) {
        const std::optional<int> card = LineToInt(line);
        if (!card)
            continue;
        link::TArrayOfVariant reply;
        const link::TArrayOfVariant param{link::TVariant::Integer(*card)};
        // The big photo is tried first and the normal one second; an OK reply from either is used.
        if (FLink->Request(QStringLiteral("LOADBIGPHOTO"), param, &reply) != QLatin1String("OK") &&
            FLink->Request(QStringLiteral("LOADPHOTO"), param, &reply) != QLatin1String("OK"))
            continue;
        if (reply.isEmpty() || reply[0].AsBytes().isEmpty())
            continue;
        QString error;
        // A photo that cannot be stored is logged, and the loop goes on with the next card.
        const std::optional<QImage> image = StorePhoto(reply[0].AsBytes(), PhotoFile(FFolder, *card), &error);
        if (!image) {
            Log(QStringLiteral("Фотография карты %1 не сохранена: %2").arg(*card).arg(error));
            continue;
        }
        if (FHooks.photoReceived)
            FHooks.photoReceived(*image);
    }
}

} // namespace rudivi::member
