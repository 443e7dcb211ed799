#pragma once
// The panel "Настройки сессии" of the settings page: meeting number,
// extraordinary, continuation, protocol number, agenda font size, the
// non-voters switch, the elected deputies, the vote time, and the menu item
// "Тестовый режим". Each control's change goes to the meeting settings; the
// panel shows what the settings hold, whichever thread changed them.
#include <QGroupBox>

#include <atomic>
#include <cstdint>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QSpinBox;

namespace rudivi::server {

class TMeetingSettings;
struct TConfiguration;

class TSessionPanel : public QGroupBox {
public:
    // `settings` must be loaded already; the panel takes its change hook and
    // keeps it for the settings' life. The vote time is read from
    // `configuration` here only. With a menu, "Тестовый режим" is added to it.
    TSessionPanel(TMeetingSettings& settings, const TConfiguration& configuration, QMenu* menu = nullptr,
                  QWidget* parent = nullptr);

    // Shows the settings' values; sets fields without running their handlers.
    // Main thread only (changes from other threads arrive here queued).
    void Refresh();
    // The whole panel and "Тестовый режим" work on the master only.
    void SetMaster(bool master);
    // The number of active deputies in the deputy grid.
    void SetElected(int count);
    // The vote time in seconds, 0 for the Operator's time; any thread.
    std::int32_t VoteTime() const { return FVoteTime.load(); }
    // Called on the main thread with the test flag whenever the shown flag
    // changes (the status bar repaints from it), and once when set.
    void SetOnTestFlag(std::function<void(bool test)> changed);

    // The handlers, as the controls call them.
    void spinSessionChange(int session);
    void cbOrdinareClick(bool ticked);
    void cbContinueClick(bool ticked);
    void spinProtocolChange(int protocol);
    void spinGarnituraChange(int size);
    void CheckBox3Click(bool ticked);
    void spinVoteTimeChange(int seconds);
    void N32Click(); // "Тестовый режим"

    QSpinBox* spinSession = nullptr;
    QCheckBox* cbOrdinare = nullptr;
    QCheckBox* cbContinue = nullptr;
    QSpinBox* spinProtocol = nullptr;
    QSpinBox* spinGarnitura = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QSpinBox* spinDeputates = nullptr;
    QSpinBox* spinVoteTime = nullptr;
    QAction* N32 = nullptr;

private:
    void BuildControls(const TConfiguration& configuration);
    void ConnectHandlers();
    void WatchSettings();
    // Runs one change of the settings; a refused one shows its error. Either
    // way the controls then show what the settings hold.
    // A change of the setting named; a refusal is reported with its name.
    void Apply(const QString& setting, const std::function<void()>& change);
    void ShowProtocolColour();

    TMeetingSettings& FSettings;
    std::atomic<std::int32_t> FVoteTime{0};
    bool FShownTest = false; // the flag the status bar was last told
    std::function<void(bool)> FOnTestFlag;
};

} // namespace rudivi::server
