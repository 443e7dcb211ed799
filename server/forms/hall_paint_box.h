#pragma once
// The plan page's hall picture (`PaintBox1`): the plan picture stretched to
// the scale, every seat outlined in its console state's colour, the selected
// seat again in red, and the hover hint that shows from the second move
// over the same seat on.
#include "runtime/hallplan.h"
#include "server/meeting/meeting_model.h"

#include <QImage>
#include <QWidget>

#include <vector>

namespace rudivi::server {

class THallPaintBox : public QWidget {
public:
    THallPaintBox(MeetingModel& model, QWidget* parent = nullptr);

    // The Server's plan and its picture (copied: the window draws its own).
    void SetPlan(const THallPlan& plan, const QImage& picture);
    // The picture's size times the scale, rounded, becomes the box's size.
    void SetScale(double scale);
    double Scale() const { return FPlan.PlanScale; }
    QSize PictureSize() const { return FPicture.size(); }
    void SetSelectedSeat(int seat);
    // Repaints the plan when a seat's colour changed since it was drawn:
    // the 1-second refresh.
    void RefreshChanged();

    // The hint for a move to `pos`: empty when it is switched off.
    QString PaintBox1MouseMove(const QPoint& pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    MeetingModel& FModel;
    THallPlan FPlan;
    QImage FPicture;
    int FSelectedSeat = -1;
    int FHintSeat = -1;
    std::vector<long long> FDrawnColors; // the seats' colours when last drawn
};

} // namespace rudivi::server
