// The main form's side of the central unit link, without widgets: choosing
// one of the two configured units or none, connecting, the link icon, the
// reaction to a lost link, the operating-mode and active-microphone buttons,
// the query buttons, and the handling of the unit's settings, version and
// status messages. The form wires its controls to the hooks and the state.
#pragma once

#include "mixer/dcn.h"
#include "runtime/hallplan.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace rudivi {
class TMyIniFile;
}

namespace rudivi::mixer {

// The link icon's indexes into the form's image list.
inline constexpr int kIconNoLink = 3;
inline constexpr int kIconLinkA = 4;
inline constexpr int kIconLinkB = 5;

// The settings keys of the two units, with their defaults.
inline constexpr char16_t kDefaultDCN1[] = u"192.168.0.101";
inline constexpr char16_t kDefaultDCN2[] = u"192.168.0.102";

// The operating-mode group: which button is down.
enum class TModeButton {
    None,
    Record30, // SpeedButton6 "0: С записью -30"
    On30,     // SpeedButton8 "1: С включен.-30"
    On0,      // SpeedButton22 "1: С включен.-0"
};

// The unit selector's tags.
enum TUnitTag { kTagNone = 0, kTagDCN1 = 1, kTagDCN2 = 2 };

struct TDCNLinkHooks {
    std::function<void(const QString&)> systemLog; // AddSystemLog
    std::function<void(int tag)> showIcon;         // imgDCN: the picture at the tag, repainted
    std::function<void(const QString&)> unitPanel; // the third status panel
    std::function<void()> repaintPlan;
    std::function<void()> buttonsChanged;          // ModeDown, ActiveDown or SelectorDown changed
    std::function<void()> repaintLists;            // listActive and listHist
    // The rest of the form's handling of every message (microphones,
    // requests, notebook, the memo line); runs after the reactions here.
    TReadEvent message;
};

// True for exactly one argument equal to "TRANSLATOR" in any case
// (`arguments` without the program's name).
bool TranslatorFromArguments(const QStringList& arguments);

class TDCNLink : public QObject {
    Q_OBJECT
public:
    TDCNLink(THallPlan& plan, TDCNLinkHooks hooks, TDCNTimes times = {});
    // Frees the unit object: the shut-down sequence when connected.
    ~TDCNLink() override;

    // [Main] DCN and DCN2 of the settings file.
    void ReadSettings(TMyIniFile& cfg);
    // At start: DCNaddr := DCN1, or empty with "Нет" down for a Mixer that is
    // not primary; then DCNconnect, and the last connect tick is set.
    void Start(bool primary);

    void DCNconnect();
    void DCNAlive();
    // The socket layer's status, from any thread: an error that ends the
    // current live link gets its reaction once, on the main thread.
    void SockStatus(link::TSocketReason Reason, const QString& Value);
    // The unit selector ("DCN1" 1, "DCN2" 2, "Нет" 0).
    void SpeedButton7Click(int tag);
    // A mode button clicked, `down` its state after the click.
    void SpeedButton6Click(TModeButton clicked, bool down);
    // An active-microphone button clicked: 1, 2 or 4 for the one now down.
    void SpeedButton1Click(int activeDown);
    void SpeedButton14Click(); // "Режим?"
    void SpeedButton4Click();  // "Список включ.?"
    void SpeedButton17Click(); // "Список запросов?"
    void SpeedButton3Click();  // "Выключить все"
    void SpeedButton13Click(); // "Очистить список"

    // The unit's messages: the reactions below for Err 0, then hooks.message.
    void DCNMessage(std::uint8_t msgType, std::uint32_t FnId, std::uint16_t Err, const TArrayOfVariant& params);
    // The reactions to the messages about the unit itself (18, 19, 30, 31,
    // 32, 4102, 4103; 21, 33 and 53 need none); false for any other FnId.
    bool UnitMessage(std::uint32_t FnId, const TArrayOfVariant& params);

    // Whole seconds since a tick.
    static std::uint32_t SecondsSince(std::uint32_t tick);

    bool UnitConnected() const { return DCN && DCN->Connected(); }

    std::unique_ptr<TDCN> DCN;
    QString DCNaddr;
    QString DCN1 = QString::fromUtf16(kDefaultDCN1);
    QString DCN2 = QString::fromUtf16(kDefaultDCN2);
    bool Translator = false;
    std::uint32_t LastConnectTick = 0;

    int IconTag = kIconNoLink;
    TModeButton ModeDown = TModeButton::None;
    int ActiveDown = 0;          // 1, 2, 4, or 0 for none
    int SelectorDown = kTagDCN1; // the selector button that is down
    QString UnitPanelText;

private:
    void Log(const QString& text) const;
    void ShowIcon() const;
    void SetUnitPanel(const QString& text);
    void AllSeatsAbsent();
    void RepaintPlan() const;
    void ButtonsChanged() const;
    void PostLinkEnd(std::uint64_t generation);
    void LinkEnded(std::uint64_t generation);
    void SettingsReported();

    THallPlan& FPlan;
    TDCNLinkHooks FHooks;
    TDCNTimes FTimes;
    std::atomic<std::uint64_t> FGeneration{0}; // counts the links made
    bool FLinkLive = false;        // the current link came up and its end is not yet handled
};

} // namespace rudivi::mixer
