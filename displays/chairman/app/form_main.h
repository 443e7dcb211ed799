#pragma once
// The Chairman's window "Председатель": the controls of its design, wired to
// the screen's model (displays/chairman/chairman_model.h) and to the
// workstation link. It draws the plan and the clock only in paint handlers.
#include "controls/workstation_link.h"
#include "displays/chairman/chairman_model.h"
#include "displays/chairman/clock.h"
#include "runtime/forms/form_kit.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;

namespace rudivi::registration {
class TDeskStatusBar;
} // namespace rudivi::registration

namespace rudivi::controls {
class TChairmanDbl;
class TformMsg;
class TformZZZtiny;
} // namespace rudivi::controls

namespace rudivi::chairman {

class TGlassPane;
class TformMain;

// PaintBox1: the hall plan, painted from the model.
class TPlanBox : public QWidget {
public:
    TPlanBox(const TChairmanModel& model, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TChairmanModel& FModel;
};

struct TChairmanOptions {
    controls::TWorkstationOptions link;
    QString clockFolder;  // empty: "clock" beside the program
    int monitor = 0;      // the monitor the window fills
    // The local time the clock shows; by default the system's.
    std::function<QTime()> now;
};

class TformMain : public QWidget {
public:
    static constexpr int kDesignWidth = 1280;
    static constexpr int kDesignHeight = 1024;

    TformMain(controls::TWorkstationSettings settings, TChairmanOptions options = {});
    ~TformMain() override;

    // The start: scale, clock, link and login, the meeting, the plan and the
    // entrance count. False when the program must end (login refused).
    bool FormCreate();
    // The start's first steps, without the link: the window fitted to its
    // monitor, the message window, the clock.
    void PrepareScreen();
    // The end: clock and timer stopped, the link closed, "Остановка модуля".
    void FormDestroy();

    // A push, on the main thread.
    void NewMessage(const QString& verb, const link::TArrayOfVariant& params);
    // The clock's work of the 500 ms tick.
    void Timer1BeforeTimer();

    TChairmanModel& Model() { return FModel; }
    controls::TWorkstationLink& Link() { return *FLink; }
    const TAnalogClock* Clock() const { return FClock.get(); }
    QPoint ClockPosition() const;
    double ScreenScale() const { return FScale; }

    QLabel* Label3 = nullptr;
    QListWidget* listActive = nullptr;
    TGlassPane* GlassPane1 = nullptr;
    TGlassPane* GlassPane2 = nullptr;
    QLabel* Label1 = nullptr;
    QListWidget* ListClaim = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* listClaim2 = nullptr;
    QLabel* Label5 = nullptr;
    TPlanBox* PaintBox1 = nullptr;
    QLabel* lbEntrance = nullptr;
    // Panels: 0 the version, 1 the Server's address or "Нет связи", 2 the
    // local address; a double click asks to end, the left button drags.
    registration::TDeskStatusBar* StatusBar1 = nullptr;
    forms::TStatusBarCloseOrDrag StatusBar1Mouse{this};
    std::unique_ptr<controls::TChairmanDbl> formDbl;
    std::unique_ptr<controls::TformMsg> formMsg;
    std::unique_ptr<controls::TformZZZtiny> formZZZtiny;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MakeControls();
    void WireLink();
    void LoadSession();
    void LoadPlan();
    void LoadEntrance();
    void ShowEntrance();
    void ShowMessageText();
    void Apply(const TChairmanUpdate& update);
    void ApplyDbl(TDblAction action);
    void ClientConnect();
    void ShowLostDialog();
    QTime Now() const;
    void Log(const QString& text) const;

    TChairmanModel FModel;
    TChairmanOptions FOptions;
    std::unique_ptr<controls::TWorkstationLink> FLink;
    std::unique_ptr<TAnalogClock> FClock;
    double FScale = 1.0;
    int FItemHeight = 56;
    bool FStopped = false;
};

} // namespace rudivi::chairman
