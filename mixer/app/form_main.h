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
#include <utility>
#include <vector>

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

// A list box that acts on the sound operator's own gestures only: a left
// double-click on an item, and Enter on the item selected on screen. The
// platform's "item activated" (a single click on some desktops) is none of
// them.
class TListBox : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
    // The current item when it is selected on screen; none otherwise.
    QListWidgetItem* SelectedItem() const;
signals:
    void OnDblClick(QListWidgetItem* item);
    void OnEnter(QListWidgetItem* item);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A list box whose right button selects like the left one and whose right
// double-click has an event of its own (and is no double-click besides).
class TListBoxR : public TListBox {
    Q_OBJECT
public:
    using TListBox::TListBox;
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

    // Turned tabs share the length of their side (the page control's
    // height): tabs longer together than it lose their margins first and
    // only then their captions' length, in proportion, and each caption is
    // drawn to fit its tab (DrawTurnedTabCaption).
    void SetRoom(int length);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;

private:
    bool FTurned;
    TFill FFill;
    int FRoom = 0;
};

// A page control with owner-drawn tabs. With its tabs turned on a side they
// share the control's height, which they never enlarge: every tab stays in
// sight with its whole caption, and the window keeps the size it was given.
class TPageControl : public QTabWidget {
public:
    TPageControl(bool turned, TOwnerTabBar::TFill fill, QWidget* parent);
    TOwnerTabBar* Tabs() const { return FTabs; }
    // A caption changed: the room the tabs need is measured again.
    void SetTabText(int index, const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TOwnerTabBar* FTabs;
    bool FTurned;
};

// The absent deputies' list: an item dragged carries its name and card.
class TDragList : public TListBox {
public:
    using TListBox::TListBox;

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
    QPushButton* Label8 = nullptr;       // the red cross that takes the card away
    QSpinBox* SpinEdit3 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QSpinBox* SpinEdit2 = nullptr;
    QPushButton* SpeedButton1 = nullptr; // "Депутат"
    QPushButton* SpeedButton2 = nullptr; // "Приглашенный"
    QPushButton* SpeedButton3 = nullptr; // "Из буфера"
    QPushButton* BitBtn4 = nullptr;      // "Показать"
    QPushButton* SpeedButton5 = nullptr; // "Включить"
    QPushButton* SpeedButton6 = nullptr; // "Выключить"
    QPushButton* BitBtn6 = nullptr;      // "Запрос на вкл."
    QPushButton* SpeedButton7 = nullptr; // "В блокнот"
    QPushButton* SpeedButton8 = nullptr; // "Из блокнота"
    QPushButton* SpeedButton4 = nullptr; // "Черный список"
    QPushButton* BitBtn1 = nullptr;      // "Сохранить"
    QPushButton* BitBtn3 = nullptr;      // "На один раз"
    QPushButton* BitBtn2 = nullptr;      // "Не сохранять"

    void SpeedButton1Click(const QPushButton* sender); // "Депутат", "Приглашенный"
    void SpeedButton3Click(); // "Из буфера"
    void Label8Click();       // the card taken away
    void SpeedButton4Click(); // "Черный список"
    void BitBtn4Click();      // "Показать"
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
    // FormShow: the Russian keyboard layout, the window at the top of its
    // screen, then the program's show (the whole hall shot).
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

    // The schema tab's buttons and the schema list's double-click.
    void SpeedButton20Click(); // "Сохранить"
    void SpeedButton19Click(); // "TMP"
    void SpeedButton21Click(); // "Удалить"
    void SpeedButton12Click(); // "Список"
    void SpeedButton15Click(); // "Сбросить"
    void listHallDblClick(QListWidgetItem* item);
    // The cameras: "Старт", "Стоп", "Трб".
    void btnVideoStartClick();
    void btnVideoStopClick();
    void SpeedButton16Click();
    void SpeedButton18Click(); // "Карты в зале?"
    void SpeedButton11Click(bool down); // "Стоп": "STOPSEND"
    void BitBtn2Click();       // "Сообщение"
    void BitBtn3Click();       // "Убрать"
    void Button1Click();       // "Сохран."
    void Button2Click();       // "Загруз."

    // Controls that tests and the seat window reach.
    TPlanBox* PaintBox1 = nullptr;
    QWidget* Legend = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    TListBox* listRequest = nullptr;
    TListBox* listRequest2 = nullptr;
    TListBox* listActive = nullptr;
    TListBox* listHist = nullptr;
    TListBox* listLostMic = nullptr;
    TListBox* listHall = nullptr;
    TListBox* listDeputate = nullptr;
    TListBoxR* listPresent = nullptr;
    TDragList* listAbsent = nullptr;
    TListBox* ListLost = nullptr;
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
    QPushButton* SpeedButton14 = nullptr; // "Режим?"
    QPushButton* SpeedButton3 = nullptr;  // "Выключить все"
    QPushButton* SpeedButton4 = nullptr;  // "Список включ.?"
    QPushButton* SpeedButton13 = nullptr; // "Очистить список"
    QPushButton* SpeedButton17 = nullptr; // "Список запросов?"
    QPushButton* SpeedButton11 = nullptr; // "Стоп"
    QPushButton *SpeedButton20 = nullptr, *SpeedButton19 = nullptr, *SpeedButton21 = nullptr,
                *SpeedButton12 = nullptr, *SpeedButton15 = nullptr; // the schema tab
    QPushButton* SpeedButton16 = nullptr; // "Трб"
    QPushButton* SpeedButton18 = nullptr; // "Карты в зале?"
    QPushButton *BitBtn1 = nullptr, *BitBtn4 = nullptr; // "Список", "Зал"
    QComboBox* ComboBox2 = nullptr;
    QPushButton *BitBtn2 = nullptr, *BitBtn3 = nullptr; // "Сообщение", "Убрать"
    QPushButton *btnVideoStart = nullptr, *btnVideoStop = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr; // "Сохран.", "Загруз."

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
    // Shows a list as the program keeps it, its selected item selected;
    // the operator's selections go back into the list.
    static void ShowList(QListWidget* widget, const TItemList& list);
    // The deputy pages as wide as the longest name needs.
    void FitDeputyColumn();
    // The nine lists of the program and the widgets that show them.
    std::vector<std::pair<QListWidget*, TItemList*>> ShownLists();
    void FollowSelection(QListWidget* widget, TItemList& list);
    void ShowSchemas();
    void ShowPhoto(int card);
    // ImageUpdate: the photo of an item's card.
    void ImageUpdate(const QListWidgetItem* item);
    void LocateSeat(int seat);
    // A deputy's seat: the first whose shown name is theirs; -1 when none.
    int SeatOfDeputy(const QString& name) const;
    void LocateDeputy(const QListWidgetItem* item);
    void ListRequestAction(const QListWidgetItem* item);
    void ListActiveAction(const QListWidgetItem* item);
    // The search (app/form_search.cpp).
    bool IsFocusTarget(QObject* watched) const;
    bool FormKeyPress(QKeyEvent* event);
    bool MyFilterKeyPress(QKeyEvent* event);
    void MyFilterEnter();
    void MyFilterChar(const QString& text);
    void ListCharsClick(int row);
    TListBox* ActiveDeputyList() const;
    const TItemList& ActiveDeputyItems();
    void PopupAction(int tag);

    std::unique_ptr<TMixerProgram> FProgram;
    std::unique_ptr<controls::TLostLinkDialog> FLostDialog;
    bool FRefreshing = false;
};

} // namespace rudivi::mixer
