/*
 * TDCN wraps a TDCNThread. The constructor points the thread's callbacks at private handlers,
 * starts the thread and waits for a connection. Each operation is one SendCommand, which drops the
 * call unless connected. Error-free replies update VersionInfo and MMSettings before the owner's
 * message hook sees them. Status ends may arrive from the thread, so they go through FStatusLock;
 * an end that arrives before a hook is set is held until SetOnStatus.
 */
#include "mixer/dcn.h"

#include "runtime/myfuncs.h"

#include <QDebug>

#include <chrono>
#include <thread>

namespace rudivi::mixer {

namespace {

// W and B wrap values as the word and boolean variants that call parameters carry.
TVariant W(std::uint16_t v)
{
    return TVariant::Word(v);
}

TVariant B(bool v)
{
    return TVariant::Boolean(v);
}

// kNoPosition is sent as the second value of the 62, 39 and 35 calls, and kNotebookEntry after
// each microphone in SetNotebook.
constexpr std::uint16_t kNoPosition = 0xFFFF;
constexpr std::uint16_t kNotebookEntry = 2;

} // namespace

TDCN::TDCN(const QString& address, TDCNTimes times) : IP(address)
{
    FThread = std::make_unique<TDCNThread>(address, times);
    FThread->SetOnStatus([this](link::TSocketReason r, const QString& v) { InternalStatus(r, v); });
    FThread->SetOnMessage([this](std::uint8_t t, std::uint32_t fn, std::uint16_t err, const TArrayOfVariant& p) {
        InternalMessage(t, fn, err, p);
    });
    FThread->SetOnAlive([this] { InternalAlive(); });
    // The report hook is read under FStatusLock, so a concurrent SetOnReport cannot replace it
    // mid-call. Without a hook the text goes to qWarning.
    FThread->SetOnReport([this](const QString& text) {
        std::lock_guard<std::mutex> hold(FStatusLock);
        if (FOnReport)
            FOnReport(text);
        else
            qWarning().noquote() << text;
    });
    // With no address the thread is never started, so Connected stays false and every operation is
    // dropped.
    if (IP.isEmpty())
        return;
    FThread->Start();
    const std::uint32_t start = TickCount();
    // The calling thread blocks here. With times.connect at 3000, the constructor returns after
    // about 3 s at most, possibly still unconnected.
    while (!FThread->Connected() && TicksSince(start) < static_cast<std::uint32_t>(times.connect))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TDCN::~TDCN()
{
    // The shut-down calls go out only over a live link, and before Terminate, because SendCommand
    // drops them once unconnected.
    if (FThread && FThread->Connected()) {
        if (Translator)
            SendCommand(DCNFn::TranslatorOff);
        SendCommand(DCNFn::StopMonitoring);
        SendCommand(DCNFn::StopDevice);
        FThread->Terminate();
        FThread->WaitFor();
    }
    FThread.reset();
}

bool TDCN::GetConnected() const
{
    return FThread && FThread->Connected();
}

void TDCN::SetOnStatus(TDCNStatus hook)
{
    // The pending end is taken under the lock but delivered outside it. This lets the hook call
    // back into TDCN without deadlocking the non-recursive mutex. A held end is delivered once, or
    // dropped if the new hook is empty.
    std::optional<std::pair<link::TSocketReason, QString>> pending;
    {
        std::lock_guard<std::mutex> hold(FStatusLock);
        FOnStatus = hook;
        pending.swap(FPendingStatus);
    }
    if (pending && hook)
        hook(*this, pending->first, pending->second);
}

void TDCN::SetOnReport(std::function<void(const QString&)> hook)
{
    std::lock_guard<std::mutex> hold(FStatusLock);
    FOnReport = std::move(hook);
}

void TDCN::SendCommand(std::uint32_t FnId, const TArrayOfVariant& params)
{
    if (GetConnected())
        FThread->SendCall(FnId, params);
}

void TDCN::Initalize(bool aTranslator)
{
    // When not connected, Translator keeps its old value, so the destructor's 569 depends only on
    // a sequence that was actually sent.
    if (!GetConnected())
        return;
    SendCommand(DCNFn::Version);
    SendCommand(DCNFn::ConnectedMics, {W(0)});
    SendCommand(DCNFn::StartDevice);
    SendCommand(DCNFn::StartUp, {TVariant::Byte(1)});
    SendCommand(DCNFn::GetSettings);
    SendCommand(DCNFn::GetMics);
    SendCommand(DCNFn::GetRequests);
    SendCommand(DCNFn::GetNotebook);
    SendCommand(DCNFn::StartMonitoring);
    Translator = aTranslator;
    if (Translator)
        SendCommand(DCNFn::TranslatorOn);
}

// ---- the operations ----

void TDCN::MMGetSettings() { SendCommand(DCNFn::GetSettings); }

void TDCN::MMSetSettings(std::uint16_t OperatingMode, std::uint16_t ActiveMics, std::uint16_t MaxRequestListLen)
{
    // The nine values sit in the same positions that CacheValues reads from a 32 reply. After the
    // three arguments, this sends AllowCancelRequest and AllowMicroOff true, attention tone 1, and
    // the last three flags false.
    SendCommand(DCNFn::SetSettings, {W(OperatingMode), W(ActiveMics), W(MaxRequestListLen), B(true), B(true),
                                     TVariant::Byte(1), B(false), B(false), B(false)});
}

void TDCN::MMSetActiveMics(std::uint16_t ActiveMics) { SendCommand(DCNFn::SetActiveMics, {W(ActiveMics)}); }

void TDCN::MicOn(std::uint16_t Mic, bool withSPK)
{
    if (withSPK)
        SendCommand(DCNFn::SpeakerOn, {W(Mic)});
    else
        SendCommand(DCNFn::NotebookMic, {W(Mic), B(true)});
}

void TDCN::MicOff(std::uint16_t Mic, bool withSPK)
{
    if (withSPK)
        SendCommand(DCNFn::SpeakerOff, {W(Mic)});
    else
        SendCommand(DCNFn::NotebookMic, {W(Mic), B(false)});
}

void TDCN::MicsClear() { SendCommand(DCNFn::ClearMics); }
void TDCN::GetMics() { SendCommand(DCNFn::GetMics); }

void TDCN::SetNotebook(const TArrayOfWord& Mics)
{
    // The count comes first, then a pair for each microphone. For example, Mics {3,7} sends [2,
    // 3,2, 7,2].
    TArrayOfVariant params{W(static_cast<std::uint16_t>(Mics.size()))};
    for (std::uint16_t mic : Mics) {
        params.append(W(mic));
        params.append(W(kNotebookEntry));
    }
    SendCommand(DCNFn::SetNotebook, params);
}

void TDCN::RemoveFromNotebook(std::uint16_t Mic) { SendCommand(DCNFn::RemoveNotebook, {W(Mic)}); }
void TDCN::NotebookClear() { SendCommand(DCNFn::ClearNotebook); }
void TDCN::GetNotebook() { SendCommand(DCNFn::GetNotebook); }
void TDCN::AppendToRequests(std::uint16_t Mic) { SendCommand(DCNFn::AppendRequest, {W(Mic), W(kNoPosition)}); }
void TDCN::RemoveFromRequests(std::uint16_t Mic) { SendCommand(DCNFn::RemoveRequest, {W(Mic), W(kNoPosition)}); }
void TDCN::MicShift(std::uint16_t Mic) { SendCommand(DCNFn::Shift, {W(Mic), W(kNoPosition)}); }
void TDCN::RequestsClear() { SendCommand(DCNFn::ClearRequests); }
void TDCN::GetRequests() { SendCommand(DCNFn::GetRequests); }

// ---- what the unit reports ----

void TDCN::CacheValues(std::uint32_t FnId, const TArrayOfVariant& params)
{
    // QList::value yields a default-constructed variant for an index past the end. For 32 and
    // 4102, the length checks below keep reads in range.
    auto word = [&](int i) { return static_cast<std::uint16_t>(params.value(i).AsInt64()); };
    auto flag = [&](int i) { return params.value(i).AsBoolean(); };
    switch (FnId) {
    // For 18 and 19 only the first value is used; an empty reply changes nothing.
    case 18:
        if (!params.isEmpty())
            MMSettings.OperatingMode = static_cast<TMMOperatingMode>(word(0));
        break;
    case 19:
        if (!params.isEmpty())
            MMSettings.ActiveMics = word(0);
        break;
    case 32:
        // A reply shorter than the layout leaves every cached setting unchanged.
        if (params.size() < static_cast<qsizetype>(kSettingsLayout.size()))
            break;
        MMSettings.OperatingMode = static_cast<TMMOperatingMode>(word(0));
        MMSettings.ActiveMics = word(1);
        MMSettings.MaxRequests = word(2);
        MMSettings.AllowCancelRequest = flag(3);
        MMSettings.AllowMicroOff = flag(4);
        MMSettings.AttentionTone = word(5);
        MMSettings.AmbientMicCtrl = flag(6);
        MMSettings.AutoMicOff = flag(7);
        MMSettings.PrioCancelAll = flag(8);
        break;
    case 4102:
        if (params.size() < static_cast<qsizetype>(kVersionLayout.size()))
            break;
        VersionInfo.OperatingMode = word(0);
        // Only the low byte of value 4 is kept. The direct indexing here relies on the length
        // check above.
        VersionInfo.SystemMode = static_cast<TSCSystemMode>(params[4].AsInt64() & 0xFF);
        VersionInfo.Version = params[9].AsText();
        break;
    default:
        break;
    }
}

void TDCN::InternalMessage(std::uint8_t msgType, std::uint32_t FnId, std::uint16_t Err, const TArrayOfVariant& params)
{
    // Failed replies update no cached values, but the hook still sees them with their error code.
    if (Err == 0)
        CacheValues(FnId, params);
    if (FOnMessage)
        FOnMessage(msgType, FnId, Err, params);
}

void TDCN::InternalAlive()
{
    if (FOnAlive)
        FOnAlive();
}

void TDCN::InternalStatus(link::TSocketReason Reason, const QString& Value)
{
    TDCNStatus hook;
    {
        std::lock_guard<std::mutex> hold(FStatusLock);
        // With no hook set, the end is held; a later end replaces an earlier one. SetOnStatus
        // delivers the held end.
        if (!FOnStatus) {
            FPendingStatus.emplace(Reason, Value);
            return;
        }
        hook = FOnStatus;
    }
    // The hook is called outside the lock so it may set or replace hooks itself.
    hook(*this, Reason, Value);
}

} // namespace rudivi::mixer
