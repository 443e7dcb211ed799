#pragma once
// The floating photo panel (`Panel4` with `Image1`, 420 x 420): hidden at
// start, shown with a deputy's portrait; the left button drags it over the
// window, a double click hides it.
#include <QFrame>

class QLabel;

namespace rudivi::server {

class TPhotoPanel : public QFrame {
public:
    static constexpr int kImageSize = 420;

    explicit TPhotoPanel(QWidget* parent = nullptr);

    // Shows the picture scaled into the image, keeping its proportions.
    void ShowPhoto(const QImage& photo);
    QLabel* Image1 = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool FDragging = false;
    QPoint FGrab; // where the panel was taken, in its own coordinates
};

} // namespace rudivi::server
