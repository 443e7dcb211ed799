// Editor's windows: the main window with the drawing area and its pop-up
// menu, the seat parameters and the hall parameters. They only wire controls
// to the plan editor of the logic library.
#pragma once

#include "tools/editor/plan_editor.h"

#include <QDialog>
#include <QImage>
#include <QRegion>
#include <QMainWindow>
#include <QWidget>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QSpinBox;

namespace rudivi::editor {

// The drawing area; its cursor tells the mode. It keeps what it shows: a
// paint draws the plan afresh only where the area was invalidated (or the
// system asks for it), and the seat being dragged is drawn over the shown
// picture at once, as a direct drawing on the screen would be.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(TPlanEditor& editor, QWidget* parent = nullptr);
    // The whole area drawn afresh.
    void Repaint();
    // Only region drawn afresh.
    void Invalidate(const QRegion& region);
    const QImage& Shown() const { return FShown; }

signals:
    void DoubleClicked();
    void SeatRefused();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ShowAtOnce(const QRect& rect);

    TPlanEditor& FEditor;
    QImage FShown;
    QImage FPlan;       // the plan drawn afresh, kept for the next paint
    QRegion FStale;     // to be drawn afresh
    QRegion FShownOnly; // to be brought to the screen as FShown holds it
};

// A borderless dialog that stays on top and moves by its top panel.
class TDragDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDragDialog(QWidget* parent);

protected:
    QWidget* TopPanel() const { return FTop; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FTop;
    QPoint FGrab;
};

class TformParam : public TDragDialog {
    Q_OBJECT
public:
    explicit TformParam(QWidget* parent = nullptr);
    void Fill(int seat, const TSeatParams& params);
    TSeatParams Values() const;
    // "Сгенерировать IP адрес"; the prefix is asked once and kept in prefix.
    void GenerateAddress(QString& prefix);

    QLabel* Label3;
    QLineEdit* Edit1;
    QCheckBox* CheckBox1;
    QSpinBox* SpinEdit4;
    QLineEdit* Edit2;
    QAction* GenerateAction;

private:
    int FSeat = -1;
};

class TformCommonParam : public TDragDialog {
    Q_OBJECT
public:
    TformCommonParam(int rostrum, int chairman, QWidget* parent = nullptr);
    QSpinBox* SpinEdit1;
    QSpinBox* SpinEdit2;
};

class TformMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TformMain(const QString& programDir, QWidget* parent = nullptr);

    TPlanEditor& Editor() { return FEditor; }
    TPaintBox* PaintBox1() const { return FPaintBox; }
    TformParam* ParamForm() const { return FParam; }
    QMenu* PopupMenu() const { return FMenu; }
    // The menu item by its text.
    QAction* Item(const QString& text) const;

    void SetScale(double scale);
    void OpenParams();
    void HallParams();
    void AssignAddresses();
    // True when saved; a failure is shown with its reason.
    bool SavePlan();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    void UpdateCursor();
    void ResizePaintBox();

    TPlanEditor FEditor;
    QScrollArea* FScroll;
    TPaintBox* FPaintBox;
    TformParam* FParam;
    QMenu* FMenu;
    QAction* FEditorItem = nullptr;
    QAction* FDoubleItem = nullptr;
};

} // namespace rudivi::editor
