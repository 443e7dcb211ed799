#pragma once
// The lost-connection dialogs: TformZZZ, a dialog with its text, and
// TformZZZtiny, a small borderless window for the display programs. Both run
// the same reconnect cycle (controls/reconnect_cycle.h) and are shown modeless
// by the program when its link is lost.
#include "controls/reconnect_cycle.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace rudivi::controls {

// The common part of both forms: the cycle, the refused close, the minimise
// handler on the main window.
class TLostLinkDialog : public QWidget {
public:
    // The background of both forms, BGR 14745086.
    static constexpr std::uint32_t kBackgroundBGR = 14745086;

    TLostLinkDialog(TReconnectHost host, QWidget* mainWindow, Qt::WindowFlags flags);
    ~TLostLinkDialog() override;

    TReconnectCycle& Cycle() { return FCycle; }
    QProgressBar* ProgressBar1() const { return FProgressBar1; }
    QPushButton* Button1() const { return FButton1; }
    QPushButton* Button2() const { return FButton2; }

    // "Прервать и выйти": the program ends through its normal end.
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Made by the form that derives, before the first showing.
    void MakeControls(const QString& tryText, const QString& endText);
    QWidget* MainWindow() const { return FMainWindow; }

private:
    void OnMinimise();
    void ShowRestored();

    TReconnectCycle FCycle;
    QPointer<QWidget> FMainWindow;
    QProgressBar* FProgressBar1 = nullptr;
    QPushButton* FButton1 = nullptr;
    QPushButton* FButton2 = nullptr;
    bool FWatching = false;
    bool FMainHidden = false; // the minimise handler hid the main window
};

class TformZZZ : public TLostLinkDialog {
public:
    TformZZZ(TReconnectHost host, QWidget* mainWindow);
    QLabel* Label1() const { return FLabel1; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* FLabel1 = nullptr;
};

class TformZZZtiny : public TLostLinkDialog {
public:
    static constexpr int kDesignedLeft = 227;
    static constexpr int kDesignedTop = 259;
    TformZZZtiny(TReconnectHost host, QWidget* mainWindow);
};

} // namespace rudivi::controls
