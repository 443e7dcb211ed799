#pragma once
// The print preview window: the pages a program drew (TPreviewPages), paged
// through with "Предыдущая" and "Следующая", printed with "Печать" on the
// printer set up with "Принтер" (kept for the program's later prints), else
// on the default printer.
#include "controls/forms/printer_choice.h"
#include "controls/preview_pages.h"

#include <QWidget>

class QPushButton;
class QFrame;

namespace rudivi::controls {

// The preview component: the current page on its paper, with a border and
// a shadow.
class TPrintPreview : public QWidget {
public:
    static constexpr QRgb kPaperBorder = 0xFF808080;
    static constexpr QRgb kPaperShadow = 0xFFA0A0A4; // the platform's medium grey
    static constexpr int kShadow = 4;
    static constexpr int kMargin = 12;

    TPrintPreview(TPreviewPages& pages, QWidget* parent);
    // Where the paper stands in the widget.
    QRect PaperRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPreviewPages& FPages;
};

class TformPreview : public QWidget {
public:
    // The client area is 896 by 1299 where the screen has the room, else
    // as much as the screen it opens on has (the page is fitted to the
    // window); Call's list pages are wider.
    static constexpr int kClientWidth = 896;
    static constexpr int kCallClientWidth = 991;
    static constexpr int kClientHeight = 1299;

    // mainWindow: the window to centre on (none: where the system puts it).
    TformPreview(TPreviewPages& pages, QWidget* mainWindow = nullptr, int clientWidth = kClientWidth);

    QPushButton* BtnBack() const { return FBtnBack; }
    QPushButton* SpeedButton2() const { return FSpeedButton2; }
    QPushButton* SpeedButton1() const { return FSpeedButton1; }
    QPushButton* BtnFwd() const { return FBtnFwd; }
    TPrintPreview* PrintPreview() const { return FPrintPreview; }
    // What "Печать" prints on: the choice kept from an earlier print of this
    // run, else the default printer.
    const TPrinterSettings& PrinterSettings() const { return FSettings; }
    // The sheet of the pages (a report's page setup), where no choice is
    // kept yet.
    void SetPageSetup(const TPrinterSettings& pageSetup);
    // The print job's title ("Печать списка записавшихся" unless set).
    void SetJobTitle(const QString& title);
    const QString& JobTitle() const { return FJobTitle; }

    void BtnBackClick();
    void BtnFwdClick();
    // "Печать": every page, when the preview is ready, as one job on a
    // printer of its own. Without a printer the user is told so and offered
    // a PDF file; a print that cannot start is told to the user.
    void SpeedButton1Click();
    // "Принтер": the printer set-up question over the current settings; the
    // confirmed settings are the ones "Печать" prints with, here and in the
    // program's later prints. A cancelled question changes nothing.
    void SpeedButton2Click();
    // The page buttons' states (also on every showing).
    void UpdateButtons();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TPreviewPages& FPages;
    QWidget* FMainWindow;
    TPrinterSettings FSettings;
    QString FJobTitle = QString::fromUtf8(kPrintJobTitle);
    QFrame* FPanel1 = nullptr;
    QPushButton* FBtnBack = nullptr;
    QPushButton* FSpeedButton2 = nullptr;
    QPushButton* FSpeedButton1 = nullptr;
    QPushButton* FBtnFwd = nullptr;
    TPrintPreview* FPrintPreview = nullptr;
};

} // namespace rudivi::controls
