// The Mixer's command interface to the conference central unit: one call per
// operation, the fixed start-up and shut-down sequences, and the unit's
// settings and version as it last reported them.
#pragma once

#include "mixer/dcn_thread.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace rudivi::mixer {

// The unit's enumerations. The fields that hold them are wide enough to keep
// any value the unit reports, also one outside the names below.
enum TSCSystemMode : std::uint8_t {
    DCNC_SM_DOWN,
    DCNC_SM_INIT,
    DCNC_SM_CONFIG,
    DCNC_SM_CONGRESS,
    DCNC_SM_MAINTENANCE,
    DCNC_SM_DOWNLOAD,
};

enum TMMOperatingMode : std::uint16_t {
    MM_C_OPERATOR_WITH_REQ_LIST,
    MM_C_DELEGATE_WITH_REQ_LIST,
    MM_C_DELEGATE_WITH_OVERRIDE,
    MM_C_DELEGATE_WITH_VOICE,
    MM_C_OPERATOR_WITH_COMMENT_LIST,
    MM_C_DELEGATE_WTH_PUSHTOTALK,
};

struct TMMSettings {
    TMMOperatingMode OperatingMode = MM_C_OPERATOR_WITH_REQ_LIST;
    std::uint16_t ActiveMics = 0;
    std::uint16_t MaxRequests = 0;
    bool AllowCancelRequest = false;
    bool AllowMicroOff = false;
    std::uint16_t AttentionTone = 0;
    bool AmbientMicCtrl = false;
    bool AutoMicOff = false;
    bool PrioCancelAll = false;
};

struct TVersionInfo {
    std::uint16_t OperatingMode = 0;
    TSCSystemMode SystemMode = DCNC_SM_DOWN;
    QString Version;
};

using TArrayOfWord = QList<std::uint16_t>;

class TDCN;
using TDCNStatus = std::function<void(TDCN& Sender, link::TSocketReason Reason, const QString& Value)>;

// FnIds of the calls.
namespace DCNFn {
inline constexpr std::uint32_t StartMonitoring = 30;
inline constexpr std::uint32_t StopMonitoring = 31;
inline constexpr std::uint32_t GetSettings = 32;
inline constexpr std::uint32_t SetSettings = 33;
inline constexpr std::uint32_t NotebookMic = 34;
inline constexpr std::uint32_t Shift = 35;
inline constexpr std::uint32_t GetRequests = 37;
inline constexpr std::uint32_t ClearRequests = 38;
inline constexpr std::uint32_t RemoveRequest = 39;
inline constexpr std::uint32_t SetNotebook = 42;
inline constexpr std::uint32_t GetNotebook = 43;
inline constexpr std::uint32_t ClearNotebook = 44;
inline constexpr std::uint32_t RemoveNotebook = 45;
inline constexpr std::uint32_t GetMics = 46;
inline constexpr std::uint32_t ClearMics = 47;
inline constexpr std::uint32_t SpeakerOn = 48;
inline constexpr std::uint32_t SpeakerOff = 49;
inline constexpr std::uint32_t StartUp = 52;
inline constexpr std::uint32_t SetActiveMics = 53;
inline constexpr std::uint32_t AppendRequest = 62;
inline constexpr std::uint32_t TranslatorOn = 568;
inline constexpr std::uint32_t TranslatorOff = 569;
inline constexpr std::uint32_t Version = 4102;
inline constexpr std::uint32_t StartDevice = 4103;
inline constexpr std::uint32_t StopDevice = 4104;
inline constexpr std::uint32_t ConnectedMics = 4147;
} // namespace DCNFn

class TDCN {
public:
    // With an address: starts the connection thread and waits (in steps of
    // 1 ms) until it is connected or the connection time-out has passed.
    // Without one, no thread runs and every operation does nothing.
    explicit TDCN(const QString& address = QString(), TDCNTimes times = {});
    // When connected: 569 (translator mode only), 31, 4104; then the thread
    // is told to terminate and waited for.
    ~TDCN();
    TDCN(const TDCN&) = delete;
    TDCN& operator=(const TDCN&) = delete;

    bool Connected() const { return GetConnected(); }
    bool GetConnected() const;

    // The start-up sequence (the name is spelled so): 4102, 4147 with 0,
    // 4103, 52 with 1, 32, 46, 37, 43, 30, and 568 in translator mode.
    void Initalize(bool aTranslator);

    void MMGetSettings();
    void MMSetSettings(std::uint16_t OperatingMode, std::uint16_t ActiveMics, std::uint16_t MaxRequestListLen);
    void MMSetActiveMics(std::uint16_t ActiveMics);
    // withSPK: a seat outside the notebook (48/49); a notebook seat uses 34.
    void MicOn(std::uint16_t Mic, bool withSPK);
    void MicOff(std::uint16_t Mic, bool withSPK);
    void MicsClear();
    void GetMics();
    void SetNotebook(const TArrayOfWord& Mics);
    void RemoveFromNotebook(std::uint16_t Mic);
    void NotebookClear();
    void GetNotebook();
    void AppendToRequests(std::uint16_t Mic);
    void RemoveFromRequests(std::uint16_t Mic);
    void MicShift(std::uint16_t Mic);
    void RequestsClear();
    void GetRequests();

    // OnMessage and OnAlive run on the main thread. OnStatus runs in the
    // thread where the link failed; an end that came before it was set is
    // passed on when it is set.
    void SetOnStatus(TDCNStatus hook);
    void SetOnMessage(TReadEvent hook) { FOnMessage = std::move(hook); }
    void SetOnAlive(TProc hook) { FOnAlive = std::move(hook); }
    // Complaints about malformed data from the unit (default: the Qt log).
    void SetOnReport(std::function<void(const QString&)> hook);

    TVersionInfo VersionInfo;
    TMMSettings MMSettings;
    QString IP;
    bool Translator = false;

private:
    void SendCommand(std::uint32_t FnId, const TArrayOfVariant& params = {});
    void InternalMessage(std::uint8_t msgType, std::uint32_t FnId, std::uint16_t Err, const TArrayOfVariant& params);
    void InternalAlive();
    void InternalStatus(link::TSocketReason Reason, const QString& Value);
    void CacheValues(std::uint32_t FnId, const TArrayOfVariant& params);

    std::unique_ptr<TDCNThread> FThread;
    std::mutex FStatusLock; // FOnStatus and FPendingStatus
    TDCNStatus FOnStatus;
    std::optional<std::pair<link::TSocketReason, QString>> FPendingStatus;
    TReadEvent FOnMessage;
    TProc FOnAlive;
    std::function<void(const QString&)> FOnReport;
};

} // namespace rudivi::mixer
