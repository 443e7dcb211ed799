#pragma once
// The template designer: the template's text in an editor beside a live
// preview of the current data, redrawn after a pause in typing. An error
// shows its line and column while the last good pages stay. "Сохранить"
// replaces the template file through QSaveFile.
#include "controls/reportlayer/report_designer.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace rudivi::report::forms {

class TReportPageView;

class TformReportDesigner : public QDialog {
    Q_OBJECT
public:
    // The pause after the last key before the preview is redrawn.
    static constexpr int kRedrawPause = 400;

    TformReportDesigner(TReport& report, QString fileName, QWidget* parent = nullptr);

    QPlainTextEdit* Editor() const { return FEditor; }
    TReportPageView* Preview() const { return FPreview; }
    QLabel* Status() const { return FStatus; }
    // The functions the program registered, with their categories and descriptions.
    QLabel* Functions() const { return FFunctions; }
    QPushButton* SaveButton() const { return FSave; }
    const TDesignerModel& Model() const { return FModel; }
    // Redraws at once (what the pause's end does).
    void RedrawNow();
    bool Save();

private:
    void ShowState();

    TReport& FReport;
    QString FFileName;
    TDesignerModel FModel;
    QPlainTextEdit* FEditor;
    TReportPageView* FPreview;
    QScrollArea* FScroll;
    QLabel* FStatus;
    QLabel* FFunctions;
    QPushButton* FSave;
    QTimer FRedraw;
};

} // namespace rudivi::report::forms
