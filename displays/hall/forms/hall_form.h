#pragma once
// Hall's window: the title, the first speaker's photo in its frame, the
// active speakers, the hall plan and the status bar. It shows a THallView
// and redraws what each update names; it sends nothing itself.
#include "displays/hall/hall_view.h"
#include "runtime/forms/form_kit.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <memory>

class QLabel;
class QListWidget;

namespace rudivi::registration {
class TDeskStatusBar;
}
namespace rudivi::controls {
class TformMsg;
}

namespace rudivi::hall {

// The plan's paint box: the plan is drawn in the paint handler only.
class THallPlanBox : public QWidget {
public:
    THallPlanBox(const THallView& view, QWidget* parent);
    // The image the last paint drew (for tests and the run command).
    const QImage& LastImage() const { return FImage; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const THallView& FView;
    QImage FImage;
};

class THallForm : public QWidget {
public:
    // Designed at this size, then fitted to its monitor.
    static constexpr int kDesignWidth = 1280;
    static constexpr int kDesignHeight = 1024;
    static constexpr int kItemHeight = 140;

    THallForm(THallView& view, QWidget* parent = nullptr);
    ~THallForm() override;

    // Fits the window to monitor 0, the message window's text to the same
    // scale, and the plan to the room beside the photo and the speakers.
    void ScaleToMonitor();
    // After the start's requests: title, plan and lists as the view holds them.
    void ShowState();
    // A push's update.
    void Apply(const THallUpdate& update);
    // The photo as the view holds it.
    void ShowPhoto();
    // Status panels: 1 the Server's address or "Нет связи", 2 the local address.
    void SetLinkPanels(const QString& server, const QString& local);

    QLabel* Label3() const { return FLabel3; }
    QLabel* Image1() const { return FImage1; }
    QListWidget* ListActive() const { return FListActive; }
    THallPlanBox* PaintBox1() const { return FPaintBox1; }
    registration::TDeskStatusBar* StatusBar1() const { return FStatusBar1; }
    controls::TformMsg* FormMsg() const { return FFormMsg.get(); }
    // The room the plan may take: right of the photo and the speakers, below
    // the title, 24 pixels from the right edge.
    QRect PlanRoom() const { return FPlanRoom; }
    // The screen scale factor (the smaller ratio of ScaleToMonitor; 1 before).
    double ScreenScale() const { return FScale; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MakeControls();
    void FitPlanBox();
    QRect MonitorRect() const;
    void FillSpeakers();

    THallView& FView;
    QLabel* FLabel3 = nullptr;
    QWidget* FShape1 = nullptr;
    QLabel* FImage1 = nullptr;
    QListWidget* FListActive = nullptr;
    THallPlanBox* FPaintBox1 = nullptr;
    registration::TDeskStatusBar* FStatusBar1 = nullptr;
    // A double click asks to end, the left button drags.
    forms::TStatusBarCloseOrDrag FStatusBar1Mouse{this};
    std::unique_ptr<controls::TformMsg> FFormMsg;
    QRect FPlanRoom;
    double FScale = 1.0;
    int FItemHeight = kItemHeight;
};

} // namespace rudivi::hall
