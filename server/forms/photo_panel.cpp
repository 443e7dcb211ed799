/*
 * A framed panel holding a fixed-size image label, hidden until ShowPhoto fills it and brings it
 * to the front. A left-button press starts a drag that moves the panel within its parent while
 * FDragging is set, a release ends the drag, and a double click hides the panel.
 */
#include "server/forms/photo_panel.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

namespace rudivi::server {

TPhotoPanel::TPhotoPanel(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    Image1 = new QLabel(this);
    Image1->setFixedSize(kImageSize, kImageSize);
    Image1->setAlignment(Qt::AlignCenter);
    // The panel takes the mouse for the image, so a press on the picture drags it.
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(Image1);
    // The panel takes the size of the image plus its margins and frame before it is first shown.
    adjustSize();
    hide();
}

void TPhotoPanel::ShowPhoto(const QImage& photo)
{
    Image1->setPixmap(QPixmap::fromImage(photo.scaled(kImageSize, kImageSize, Qt::KeepAspectRatio,
                                                      Qt::SmoothTransformation)));
    show();
    // Raising keeps the panel above its sibling widgets.
    raise();
}

void TPhotoPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QFrame::mousePressEvent(event);
    FDragging = true;
    // The press point is kept in panel coordinates, so the point taken stays under the pointer.
    FGrab = event->position().toPoint();
}

void TPhotoPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (!FDragging)
        return QFrame::mouseMoveEvent(event);
    // Grabbed at (10,10) with the pointer at parent point (200,150), the panel's top-left moves to
    // (190,140).
    move(mapToParent(event->position().toPoint()) - FGrab);
}

void TPhotoPanel::mouseReleaseEvent(QMouseEvent* event)
{
    FDragging = false;
    QFrame::mouseReleaseEvent(event);
}

void TPhotoPanel::mouseDoubleClickEvent(QMouseEvent*)
{
    // The drag that the double click's press started is ended here because the panel is hidden.
    FDragging = false;
    hide();
}

} // namespace rudivi::server
