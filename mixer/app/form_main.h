#pragma once
// The sound operator's window (`TformMain`, "Звукооператор") and the seat
// parameter window (`TformParam`). They only wire controls to the program
// (mixer/mixer_program.h) and show its state.
#include "controls/preview_pages.h"
#include "mixer/mixer_program.h"

#include <QDialog>
#include <QListWidget>
#include <QMainWindow>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QMimeData;

namespace rudivi::controls {
class TLostLinkDialog;
}
namespace rudivi::registration {
class TDeskStatusBar;
}

namespace rudivi::mixer {

// A list box whose right button selects like the left one and whose right
// double-click has an event of its own.
class TListBoxR : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
signals:
    void OnRDblClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Paints the items of a seat list (listRequest, listRequest2, listActive,
// listHist) by their seats' states; an item it cannot paint so is logged
// with the list's object name and drawn grey.
class TSeatItemDelegate : public QStyledItemDelegate {
public:
    TSeatItemDelegate(const THallPlan& plan, std::function<void(const QString&)> log, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const THallPlan& FPlan;
    std::function<void(const QString&)> FLog;
};

// A tab bar whose tabs are painted by the window: each tab's fill (none: the
// control's own face) and its caption, level or turned by 90 degrees.
class TOwnerTabBar : public QTabBar {
public:
    using TFill = std::function<std::optional<QColor>(int index, bool active)>;
    TOwnerTabBar(bool turned, TFill fill, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool FTurned;
    TFill FFill;
};

// A page control with owner-drawn tabs.
class TPageControl : public QTabWidget {
public:
    TPageControl(bool turned, TOwnerTabBar::TFill fill, QWidget* parent);
    TOwnerTabBar* Tabs() const { return FTabs; }

private:
    TOwnerTabBar* FTabs;
};

// The absent deputies' list: an item dragged carries its name and card.
class TDragList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
};

// The plan's paint box: the picture and the seats, drawn by the hall plan.
class TPlanBox : public QWidget {
    Q_OBJECT
public:
    TPlanBox(TMixerProgram& program, QWidget* parent);
    // The plan as it is painted now (for the screen and for tests).
    QImage Render() const;
    // The seat under the mouse at the last move.
    int HintSeat = -1;
    // A located seat, outlined in red until the mouse moves on the plan.
    int Located = -1;
signals:
    void SeatDoubleClicked(int seat);
    void SeatRightReleased(int seat);
    void DeputyDropped(int seat, const QString& name, int card);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString SeatHint(int seat) const;
    TMixerProgram& FProgram;
};

class TformMain;

class TformParam : public QDialog {
public:
    TformParam(TformMain& main, int seat);
    void FormShow();

    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLabel* Label7 = nullptr;
    QSpinBox* SpinEdit3 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QSpinBox* SpinEdit2 = nullptr;
    QPushButton* SpeedButton4 = nullptr; // "Черный список"
    QPushButton* BitBtn6 = nullptr;      // "Запрос на вкл."
    QPushButton* SpeedButton7 = nullptr; // "В блокнот"
    QPushButton* SpeedButton8 = nullptr; // "Из блокнота"

    void SpeedButton5Click(); // "Включить"
    void SpeedButton6Click(); // "Выключить"
    void BitBtn6Click();      // "Запрос на вкл."
    void SpeedButton7Click(); // "В блокнот"
    void SpeedButton8Click(); // "Из блокнота"
    void BitBtn3Click();      // "На один раз"
    void BitBtn1Click();      // "Сохранить"

private:
    TZone& Seat();
    bool NotebookSeat();
    TDCN* Unit();
    TformMain& FMain;
    int FSeat;
    int FShownMic = 0; // what the microphone field showed at opening
};

class TformMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TformMain(TMixerOptions options);
    ~TformMain() override;

    bool FormCreate();
    // FormShow: the window at the top of its screen, then the program's show.
    void FormShow();
    void FormDestroy();
    TMixerProgram& Program() { return *FProgram; }

    // Shows the whole state again (lists, labels, buttons, tab captions).
    void RefreshAll();
    // The printouts: the current list ("Список") and the hall ("Зал").
    void PrintList(controls::TPreviewPages& pages);
    void PrintHall(controls::TPreviewPages& pages);
    void BitBtn1Click();
    void BitBtn4Click();

    // Controls that tests and the seat window reach.
    TPlanBox* PaintBox1 = nullptr;
    QWidget* Legend = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QListWidget* listRequest = nullptr;
    QListWidget* listRequest2 = nullptr;
    QListWidget* listActive = nullptr;
    QListWidget* listHist = nullptr;
    QListWidget* listLostMic = nullptr;
    QListWidget* listHall = nullptr;
    QListWidget* listDeputate = nullptr;
    TListBoxR* listPresent = nullptr;
    QListWidget* listAbsent = nullptr;
    QListWidget* ListLost = nullptr;
    QListWidget* listChars = nullptr;
    QLineEdit* MyFilter = nullptr;
    TPageControl* PageControl1 = nullptr;
    TPageControl* PageControl2 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* imgDCN = nullptr;
    QLabel* imgServer = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label14 = nullptr, *Label15 = nullptr, *Label16 = nullptr;
    registration::TDeskStatusBar* StatusBar1 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
    // The unit selector, the operating modes and the active microphones.
    QPushButton *SpeedButton7 = nullptr, *SpeedButton9 = nullptr, *SpeedButton10 = nullptr;
    QPushButton *SpeedButton6 = nullptr, *SpeedButton8 = nullptr, *SpeedButton22 = nullptr;
    QPushButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton5 = nullptr;
    QPushButton* SpeedButton11 = nullptr; // "Стоп"
    QComboBox* ComboBox2 = nullptr;
    QPushButton *btnVideoStart = nullptr, *btnVideoStop = nullptr;

    // The window's key preview: on while the search field has no focus.
    bool KeyPreview = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    void BuildStatusBar();
    void ShowUnitButtons();
    QWidget* BuildLeft();
    QWidget* BuildRight();
    QWidget* BuildBottom();
    QWidget* BuildLegend();
    TMixerView MakeView();
    static void ShowList(QListWidget* widget, const TItemList& list);
    void ShowPhoto(int card);
    void LocateSeat(int seat);
    void ListActiveAction(QListWidget* widget);
    // The search (app/form_search.cpp).
    bool IsFocusTarget(QObject* watched) const;
    bool FormKeyPress(QKeyEvent* event);
    bool MyFilterKeyPress(QKeyEvent* event);
    void MyFilterEnter();
    void MyFilterChar(const QString& text);
    void ListCharsClick(int row);
    QListWidget* ActiveDeputyList() const;
    const TItemList& ActiveDeputyItems();
    void SchemaSaveClick();
    void PopupAction(int tag);

    std::unique_ptr<TMixerProgram> FProgram;
    std::unique_ptr<controls::TLostLinkDialog> FLostDialog;
    bool FRefreshing = false;
};

} // namespace rudivi::mixer
