/*
 * TDCNLink owns the current TDCN, picks its address (DCN1, DCN2 or none) and reconnects when the
 * selector is clicked. It turns unit replies into log lines and button states, and passes them to
 * the window through FHooks. Every connection gets a new generation number. Link ends from any
 * thread are posted to this object's thread and count only for the current generation while the
 * link is live, so an end from a replaced TDCN cannot mark seats absent.
 */
#include "mixer/dcn_link.h"

#include "runtime/myfuncs.h"
#include "runtime/myinifiles.h"
#include "runtime/questions.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace rudivi::mixer {

namespace {

int AsInt(const TArrayOfVariant& params, int i)
{
    // A missing value reads as -1, which no accepted mode or microphone count matches, so it is
    // logged as invalid.
    return i < params.size() ? static_cast<int>(params[i].AsInt64()) : -1;
}

} // namespace

bool TranslatorFromArguments(const QStringList& arguments)
{
    // Translator mode needs exactly one argument, compared without case; any extra argument turns
    // it off.
    return arguments.size() == 1 && arguments[0].compare(QStringLiteral("TRANSLATOR"), Qt::CaseInsensitive) == 0;
}

TDCNLink::TDCNLink(THallPlan& plan, TDCNLinkHooks hooks, TDCNTimes times)
    : FPlan(plan), FHooks(std::move(hooks)), FTimes(times)
{
}

TDCNLink::~TDCNLink()
{
    // Resetting DCN here ends it and its thread before any other member is destroyed, whatever the
    // declaration order.
    DCN.reset();
}

void TDCNLink::ReadSettings(TMyIniFile& cfg)
{
    DCN1 = cfg.ReadString(QStringLiteral("Main"), QStringLiteral("DCN"), QString::fromUtf16(kDefaultDCN1));
    DCN2 = cfg.ReadString(QStringLiteral("Main"), QStringLiteral("DCN2"), QString::fromUtf16(kDefaultDCN2));
}

void TDCNLink::Start(bool primary)
{
    DCNaddr = DCN1;
    SelectorDown = kTagDCN1;
    // A secondary link gets an empty address, so TDCN starts no thread and the standby line is
    // logged.
    if (!primary) {
        DCNaddr.clear();
        SelectorDown = kTagNone;
        ButtonsChanged();
    }
    DCNconnect();
    // LastConnectTick feeds the three-second guard in SpeedButton7Click.
    LastConnectTick = TickCount();
}

// ---- the link ----

void TDCNLink::DCNconnect()
{
    // make_unique builds the new TDCN, including its connection wait, before the assignment
    // destroys the old one and runs its shut-down.
    DCN = std::make_unique<TDCN>(DCNaddr, FTimes);
    // FLinkLive stays false until the connection is confirmed below, so an early end for an
    // unconnected link is ignored.
    const std::uint64_t generation = ++FGeneration;
    FLinkLive = false;
    DCN->SetOnMessage([this](std::uint8_t t, std::uint32_t fn, std::uint16_t err, const TArrayOfVariant& p) {
        DCNMessage(t, fn, err, p);
    });
    DCN->SetOnAlive([this] { DCNAlive(); });
    if (DCN->Connected()) {
        IconTag = kIconLinkB;
        FLinkLive = true;
    } else {
        IconTag = kIconNoLink;
        Log(DCNaddr.isEmpty() ? QStringLiteral("Режим ожидания")
                              : QStringLiteral("Нет связи с DCN (") + DCNaddr + QStringLiteral(")"));
    }
    // Set after the connection attempt, so that an end that came meanwhile
    // (passed on at once by SetOnStatus) finds the link live.
    DCN->SetOnStatus([this, generation](TDCN&, link::TSocketReason reason, const QString&) {
        // Only an Error reason ends the link. The captured generation ties the end to this TDCN.
        if (reason == link::TSocketReason::Error)
            PostLinkEnd(generation);
    });
    SetUnitPanel(DCN->IP);
    DCN->Initalize(Translator);
    ShowIcon();
}

void TDCNLink::SockStatus(link::TSocketReason Reason, const QString& Value)
{
    Q_UNUSED(Value);
    // SockStatus tags the end with the generation current at the time of the call.
    if (Reason == link::TSocketReason::Error)
        PostLinkEnd(FGeneration);
}

void TDCNLink::PostLinkEnd(std::uint64_t generation)
{
    // Off the object's thread, the end is queued, so LinkEnded and the plan and icon state it
    // changes are only touched on this thread.
    if (QThread::currentThread() == thread())
        LinkEnded(generation);
    else
        QMetaObject::invokeMethod(this, [this, generation] { LinkEnded(generation); }, Qt::QueuedConnection);
}

void TDCNLink::LinkEnded(std::uint64_t generation)
{
    // Only the end of the link in use counts, and only once.
    if (generation != FGeneration || !FLinkLive)
        return;
    FLinkLive = false;
    Log(QStringLiteral("Обмен остановлен"));
    IconTag = kIconNoLink;
    ShowIcon();
    AllSeatsAbsent();
    RepaintPlan();
}

void TDCNLink::DCNAlive()
{
    // IconTag's low bit flips on each alive, so two alives in a row bring the icon back to where
    // it started.
    IconTag ^= 1;
    ShowIcon();
}

std::uint32_t TDCNLink::SecondsSince(std::uint32_t tick)
{
    // Whole seconds, truncated: 2999 ms gives 2.
    return TicksSince(tick) / 1000;
}

// ---- the controls ----

void TDCNLink::SpeedButton7Click(int tag)
{
    // The old unit is dropped and every seat marked absent before the new address is chosen.
    DCN.reset();
    FLinkLive = false;
    AllSeatsAbsent();
    RepaintPlan();
    SetUnitPanel(QStringLiteral("Ждите..."));
    ModeDown = TModeButton::None;
    ActiveDown = 0;
    SelectorDown = tag;
    switch (tag) {
    case kTagDCN1:
        DCNaddr = DCN1;
        break;
    case kTagDCN2:
        DCNaddr = DCN2;
        break;
    default:
        // Any tag other than DCN1 or DCN2 clears the address, which selects standby.
        DCNaddr.clear();
        RepaintPlan();
        break;
    }
    ButtonsChanged();
    // Within three seconds of the last attempt, DCN stays empty until a later click.
    // LastConnectTick is not updated, so waiting three seconds is enough.
    if (SecondsSince(LastConnectTick) < 3) {
        SetUnitPanel(QString());
        MessageDlg(QStringLiteral("Повторите позже"), TMsgKind::Warning, {TMsgButton::Ok});
        return;
    }
    DCNconnect();
    ShowIcon();
    LastConnectTick = TickCount();
}

void TDCNLink::SpeedButton6Click(TModeButton clicked, bool down)
{
    if (down)
        ModeDown = clicked;
    if (!UnitConnected() || !down)
        return;
    // For example, Record30 with ActiveDown 2 sends (0,2,30), and On0 with ActiveDown 0 after a
    // reconnect sends (1,4,0).
    const std::uint16_t mode = clicked == TModeButton::Record30 ? 0 : 1;
    const std::uint16_t active = ActiveDown == 1 || ActiveDown == 2 ? static_cast<std::uint16_t>(ActiveDown) : 4;
    const std::uint16_t length = clicked == TModeButton::On0 ? 0 : 30;
    DCN->MMSetSettings(mode, active, length);
    // The settings are read back so that SettingsReported sets the buttons from what the unit
    // reports.
    DCN->MMGetSettings();
}

void TDCNLink::SpeedButton1Click(int activeDown)
{
    ActiveDown = activeDown;
    // Any other value is stored but not sent.
    if (UnitConnected() && (activeDown == 1 || activeDown == 2 || activeDown == 4))
        DCN->MMSetActiveMics(static_cast<std::uint16_t>(activeDown));
}

void TDCNLink::SpeedButton14Click()
{
    if (UnitConnected())
        DCN->MMGetSettings();
}

void TDCNLink::SpeedButton4Click()
{
    if (UnitConnected())
        DCN->GetMics();
}

void TDCNLink::SpeedButton17Click()
{
    if (UnitConnected())
        DCN->GetRequests();
}

void TDCNLink::SpeedButton3Click()
{
    if (!UnitConnected())
        return;
    DCN->MicsClear();
    if (FHooks.repaintLists)
        FHooks.repaintLists();
}

void TDCNLink::SpeedButton13Click()
{
    if (!UnitConnected())
        return;
    DCN->RequestsClear();
    if (FHooks.repaintLists)
        FHooks.repaintLists();
}

// ---- the unit's messages ----

void TDCNLink::DCNMessage(std::uint8_t msgType, std::uint32_t FnId, std::uint16_t Err, const TArrayOfVariant& params)
{
    // As in TDCN, only error-free replies change state; the hook receives every reply.
    if (Err == 0)
        UnitMessage(FnId, params);
    if (FHooks.message)
        FHooks.message(msgType, FnId, Err, params);
}

// The result tells whether FnId is recognised; 21, 33 and 53 are accepted without a log line.
bool TDCNLink::UnitMessage(std::uint32_t FnId, const TArrayOfVariant& params)
{
    switch (FnId) {
    case 18: {
        Log(QStringLiteral("Режим установлен"));
        const int mode = AsInt(params, 0);
        // Any other mode is logged and ModeDown is left unchanged, but the buttons are still
        // refreshed.
        if (mode == 1)
            ModeDown = TModeButton::On30;
        else if (mode == 0)
            ModeDown = TModeButton::Record30;
        else
            Log(QStringLiteral("Внимание! Недопустимый режим"));
        ButtonsChanged();
        return true;
    }
    case 19: {
        Log(QStringLiteral("Кол-во активных микрофонов установлено"));
        const int active = AsInt(params, 0);
        if (active == 1 || active == 2 || active == 4)
            ActiveDown = active;
        else
            Log(QStringLiteral("Внимание! Недопустимое кол-во активных микрофонов"));
        ButtonsChanged();
        return true;
    }
    case 30:
        Log(QStringLiteral("Старт мониторинга"));
        return true;
    case 31:
        Log(QStringLiteral("Стоп мониторинга"));
        return true;
    case 32:
        SettingsReported();
        return true;
    case 4102:
        // TDCN caches the version before calling this hook, so VersionInfo already holds the
        // reported text.
        Log(QStringLiteral("Версия DCN: ") + (DCN ? DCN->VersionInfo.Version : QString()));
        return true;
    case 4103:
        Log(QStringLiteral("Старт устройства"));
        return true;
    case 21:
    case 33:
    case 53:
        return true;
    default:
        return false;
    }
}

void TDCNLink::SettingsReported()
{
    if (!DCN)
        return;
    const TMMSettings& s = DCN->MMSettings;
    Log(QStringLiteral("Режим №%1, Актив. микрофонов %2, Список для записи на %3 мест %4 %5 %6 %7 %8 %9")
            .arg(static_cast<int>(s.OperatingMode))
            .arg(s.ActiveMics)
            .arg(s.MaxRequests)
            .arg(s.AllowCancelRequest ? 1 : 0)
            .arg(s.AllowMicroOff ? 1 : 0)
            .arg(s.AttentionTone)
            .arg(s.AmbientMicCtrl ? 1 : 0)
            .arg(s.AutoMicOff ? 1 : 0)
            .arg(s.PrioCancelAll ? 1 : 0));
    // A count other than 1, 2 or 4 leaves ActiveDown as it was.
    if (s.ActiveMics == 1 || s.ActiveMics == 2 || s.ActiveMics == 4)
        ActiveDown = s.ActiveMics;
    // Mode 0 maps to Record30. Otherwise a list length of exactly 30 maps to On30 and any other
    // length to On0, matching the lengths SpeedButton6Click sends.
    if (s.OperatingMode == 0)
        ModeDown = TModeButton::Record30;
    else
        ModeDown = s.MaxRequests == 30 ? TModeButton::On30 : TModeButton::On0;
    ButtonsChanged();
}

// ---- helpers ----

void TDCNLink::Log(const QString& text) const
{
    if (FHooks.systemLog)
        FHooks.systemLog(text);
}

void TDCNLink::ShowIcon() const
{
    if (FHooks.showIcon)
        FHooks.showIcon(IconTag);
}

void TDCNLink::SetUnitPanel(const QString& text)
{
    UnitPanelText = text;
    if (FHooks.unitPanel)
        FHooks.unitPanel(text);
}

void TDCNLink::AllSeatsAbsent()
{
    // This only marks the seats; callers repaint the plan themselves.
    for (TZone& seat : FPlan.Seats)
        seat.MicState = msAbsent;
}

void TDCNLink::RepaintPlan() const
{
    if (FHooks.repaintPlan)
        FHooks.repaintPlan();
}

void TDCNLink::ButtonsChanged() const
{
    if (FHooks.buttonsChanged)
        FHooks.buttonsChanged();
}

} // namespace rudivi::mixer
