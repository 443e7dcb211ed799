// The Operator's window: the mode and preset buttons, the countdown gauge,
// the labels, the agenda and speaker lists, the status bar and the layout
// switch. It only wires its controls to the desk (operator/desk.h) and the
// workstation kit's link; every decision is the desk's.
#pragma once

#include "controls/workstation_link.h"
#include "operator/desk.h"
#include "operator/operator_settings.h"

#include <QMainWindow>
#include <QStyle>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;

namespace rudivi::controls {
class TGlassBtnA;
class TformZZZ;
struct TGlassStyle;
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
    void SetProgress(std::int64_t progress, std::int64_t maximum);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t FProgress = 0;
    std::int64_t FMaximum = 1;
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
    // The sound checks' symbols, drawn in a font that has them: a note with
    // a cross ("StopSpeech.wav") and a note ("Speech-15.wav").
    inline static const QString kSoundCheckEndSymbols = QStringLiteral("\u266A\u2715");
    inline static const QString kSoundCheckWarningSymbols = QStringLiteral("\u266A");
    static constexpr char kSoundCheckFont[] = "DejaVu Sans";
    // Animation steps of the mode and preset buttons and of "Старт", "Стоп".
    static constexpr int kModeButtonDelayMs = 20;
    static constexpr int kCommandButtonDelayMs = 30;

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
    void MakePanel3(QWidget* client);
    void MakeModeButtons();
    void MakeCommandButtons();
    void MakeGauge(QWidget* client);
    void MakePages(QWidget* client);
    QWidget* MakeSearchPane(TListId id, QLineEdit*& edit);
    QPushButton* MakeButton(const QString& name, const QString& caption, QWidget* parent, bool toggle);
    // The toggles ("пауза", "тест", "тайное", "сигнал") each form a glass
    // group of their own, apart from the mode (2) and preset (1) groups.
    enum class TToggleGroup { Pause = 3, Test = 4, Secret = 5, Bell = 6 };
    rudivi::controls::TGlassBtnA* MakeGlass(const QString& name, const QString& caption,
                                            const rudivi::controls::TGlassStyle& style, int points);
    rudivi::controls::TGlassBtnA* MakeToggle(const QString& name, const QString& caption, TToggleGroup group);
    QToolButton* MakeCornerButton(const QString& name, const QString& text, QStyle::StandardPixmap picture,
                                  QWidget* parent);
    void FitPageTabs();
    void WireLink();
    void SetModeCaptions();
    // Every glass caption whole in its button at the button's present size.
    void FitGlassCaptions();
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
    rudivi::controls::TGlassBtnA* FBtnPause = nullptr;
    rudivi::controls::TGlassBtnA* FBtnClear = nullptr;
    rudivi::controls::TGlassBtnA* FBtnTest = nullptr;
    rudivi::controls::TGlassBtnA* FBtnSecret = nullptr;
    rudivi::controls::TGlassBtnA* FBtnBell = nullptr;
    rudivi::registration::TDeskStatusBar* FStatusBar1 = nullptr;
};

} // namespace operator_desk
