// The Operator's window: the mode and preset buttons, the countdown gauge,
// the labels, the agenda and speaker lists, the status bar and the layout
// switch. It only wires its controls to the desk (operator/desk.h) and the
// workstation kit's link; every decision is the desk's.
#pragma once

#include "controls/workstation_link.h"
#include "operator/desk.h"
#include "operator/operator_settings.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;

namespace rudivi::controls {
class TGlassBtnA;
class TformZZZ;
} // namespace rudivi::controls
namespace rudivi::registration {
class TDeskStatusBar;
}

namespace operator_desk {

class TAgendaListBox;

// The gauge: green background, red progress, no text.
class TGaugeBar : public QWidget {
public:
    using QWidget::QWidget;
    void SetProgress(int progress, int maximum);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int FProgress = 0;
    int FMaximum = 1;
};

// What the program (or a test) gives the window.
struct TFormOptions {
    // Where Operator.cfg is read and written; [Main] DataPath lies under it.
    QString programDir;
    // The link's discovery, clock and log lines (the program's run log by default).
    rudivi::controls::TWorkstationOptions link;
    // Plays a sound file; by default the kit's SoundPlay on device 0.
    std::function<void(const QString& fileName)> playSound;
};

class TformMain : public QMainWindow {
public:
    static constexpr int kDesignWidth = 1280;
    static constexpr int kDesignHeight = 880;
    inline static const QString kCaption = QStringLiteral("Оператор");
    inline static const QString kLinkLostText = QStringLiteral("Потеряна связь или неизвестное сообщение");
    inline static const QString kNoLinkText = QStringLiteral("Нет связи");

    explicit TformMain(TFormOptions options, QWidget* parent = nullptr);
    ~TformMain() override;

    // The start from the discovery on: the link, "SESSION", the lists, the
    // sound output and the tick. False when the program must end (the
    // error box was shown).
    bool FormCreate();

    TOperatorDesk& Desk() { return *FDesk; }
    rudivi::controls::TWorkstationLink& Link() { return *FLink; }
    rudivi::controls::TformZZZ* LostDialog() const { return FZZZ.get(); }
    rudivi::registration::TDeskStatusBar* StatusBar1() const { return FStatusBar1; }
    TAgendaListBox* List(TListId id) const { return FLists.at(id); }
    QTabWidget* PageControl1() const { return FPageControl1; }
    QTabWidget* PageControl2() const { return FPageControl2; }
    // A control by its name ("BtnStart", "Button19", "lbGauge", ...).
    QWidget* Control(const QString& name) const;
    // Layout V2 (true) or V1, as ToggleSwitch1 sets it.
    bool LayoutV2() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Building the window.
    void MakeControls();
    void MakePanel3();
    void MakeModeButtons();
    void MakeCommandButtons();
    void MakeGauge(QWidget* client);
    void MakePages(QWidget* client);
    QWidget* MakeSearchPane(TListId id, QLineEdit*& edit);
    QPushButton* MakeButton(const QString& name, const QString& caption, QWidget* parent, bool toggle);
    void WireLink();
    void SetModeCaptions();
    void ArrangeClient();

    // The controls' handlers.
    void Button1Click(rudivi::controls::TGlassBtnA* button);
    void ReleaseModeButtons(rudivi::controls::TGlassBtnA* keep);
    void TrackBar1Change(int minutes);
    void btnSecretClick();
    void BtnStartClick();
    void btnStopClick();
    void btnPauseClick();
    void btnClearClick();
    void btnTestClick();
    void ToggleSwitch1Click();
    void PageControl1Change();
    void PageControl2Change();
    void ListMainDblClick(TAgendaListBox* list);
    void ListSpeechDblClick(TAgendaListBox* list);
    void SearchChanged(QLineEdit* edit, TListId id);
    void SearchNext(QLineEdit* edit, TListId id);
    void Timer1Timer();
    void SocketLost();
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The view from the desk's state.
    void ShowState();
    void ShowLists();
    void ShowGauge(const QString& remaining);
    void SetSlider(int minutes);
    void ActiveListRemeasure();
    TAgendaListBox* ActiveList() const;
    void Log(const QString& text) const;
    int S(int value) const;

    TFormOptions FOptions;
    TOperatorSettings FSettings;
    QString FSettingsFile;
    std::unique_ptr<TOperatorDesk> FDesk;
    std::unique_ptr<rudivi::controls::TWorkstationLink> FLink;
    std::unique_ptr<rudivi::controls::TformZZZ> FZZZ;
    bool FSoundReady = false;
    bool FStarted = false;
    bool FShownOnce = false;
    bool FSettingSlider = false;

    QWidget* FPanel3 = nullptr;
    std::map<QString, rudivi::controls::TGlassBtnA*> FModeButtons;
    std::map<TListId, TAgendaListBox*> FLists;
    QTabWidget* FPageControl1 = nullptr;
    QTabWidget* FPageControl2 = nullptr;
    QWidget* FSpeechPane = nullptr;   // Edit1 with ListSpeech
    QWidget* FPatternSPane = nullptr; // Edit2 with ListPatternS
    QLineEdit* FEdit1 = nullptr;
    QLineEdit* FEdit2 = nullptr;
    QSlider* FTrackBar1 = nullptr;
    QPushButton* FToggleSwitch1 = nullptr;
    QLabel* FLabel1 = nullptr;
    QLabel* FLabel2 = nullptr;
    QLabel* FLabel3 = nullptr;
    QLabel* FLbSpeaker = nullptr;
    QLabel* FLbGauge = nullptr;
    QLabel* FLabel5 = nullptr;
    TGaugeBar* FGauge = nullptr;
    rudivi::controls::TGlassBtnA* FBtnStart = nullptr;
    rudivi::controls::TGlassBtnA* FBtnStop = nullptr;
    QPushButton* FBtnPause = nullptr;
    QPushButton* FBtnClear = nullptr;
    QPushButton* FBtnTest = nullptr;
    QPushButton* FBtnSecret = nullptr;
    QPushButton* FBtnBell = nullptr;
    rudivi::registration::TDeskStatusBar* FStatusBar1 = nullptr;
};

} // namespace operator_desk
