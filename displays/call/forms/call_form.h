#pragma once
// Call's window: the open calls and their history, the caller's photo, the
// hall plan with the calling seats and the selected one, the two request
// lists, the deputies, the print button and the status bar. It wires its
// controls to a TCallDesk and redraws what each update names.
#include "controls/preview_pages.h"
#include "displays/call/call_desk.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class QDialog;

namespace rudivi::registration {
class TDeskStatusBar;
}

namespace rudivi::call {

// The window's caption, before the version.
inline constexpr char kCaption[] = "Call";

// The plan's paint box: the picture stretched to the plan scale, the seats,
// the selected seat in red; drawn in the paint handler only.
class TCallPlanBox : public QWidget {
public:
    TCallPlanBox(const TCallDesk& desk, QWidget* parent);
    const QImage& LastImage() const { return FImage; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TCallDesk& FDesk;
    QImage FImage;
};

// Draws the plan as the paint box does, into an image of the box's size.
void DrawCallPlan(QImage& image, const TCallDesk& desk);

class TCallForm : public QWidget {
public:
    TCallForm(TCallDesk& desk, int fontSize, QWidget* parent = nullptr);

    // After the start's requests: colours, lists, title.
    void ShowState();
    void Apply(const TCallUpdate& update);
    // The print preview of the two request lists, shown modally; tests take
    // the pages instead through onPreview.
    void PrintClick();
    std::function<void(controls::TPreviewPages&)> onPreview;

    QListWidget* ListCall() const { return FListCall; }
    QListWidget* ListHistory() const { return FListHistory; }
    QListWidget* ListRequest() const { return FListRequest; }
    QListWidget* ListRequest2() const { return FListRequest2; }
    QListWidget* ListDeputate() const { return FListDeputate; }
    QLabel* Image1() const { return FImage1; }
    QWidget* Panel1() const { return FPanel1; }
    TCallPlanBox* PaintBox1() const { return FPaintBox1; }
    QPushButton* PrintButton() const { return FPrintButton; }
    registration::TDeskStatusBar* StatusBar1() const { return FStatusBar1; }
    // The "Депутат не найден" window while it is shown.
    QDialog* MessageWindow() const { return FMessage; }

    void ListCallClick(int row);
    void ListCallDblClick(int row);
    void ListHistoryDblClick(int row);
    void ListDeputateDblClick(int row);
    void FormResize();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MakeControls(int fontSize);
    void FillLines(QListWidget* list, const QVector<displays::TSeatLine>& lines, bool callText);
    void ShowPhoto();
    void ShowNotFound();

    TCallDesk& FDesk;
    QListWidget* FListCall = nullptr;
    QListWidget* FListHistory = nullptr;
    QWidget* FShape1 = nullptr;
    QLabel* FImage1 = nullptr;
    QWidget* FPanel1 = nullptr;
    TCallPlanBox* FPaintBox1 = nullptr;
    QListWidget* FListRequest = nullptr;
    QListWidget* FListRequest2 = nullptr;
    QListWidget* FListDeputate = nullptr;
    QPushButton* FPrintButton = nullptr;
    registration::TDeskStatusBar* FStatusBar1 = nullptr;
    QDialog* FMessage = nullptr;
};

} // namespace rudivi::call
