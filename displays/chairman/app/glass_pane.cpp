/*
 * Implements the tinted-glass pane. Each setter checks its range and stores through Change, which
 * repaints only when the value really differs. A paint composes a new picture from a backdrop
 * unless the pane is locked and already holds one, then draws it and calls OnPaint. The backdrop
 * comes from the installed provider or, without one, from the parent's window background under the
 * pane's rectangle shifted by the deltas.
 */
#include "displays/chairman/app/glass_pane.h"

#include <QPainter>

namespace rudivi::chairman {

TGlassPane::TGlassPane(QWidget* parent)
    : QWidget(parent)
    , FRandom(DefaultGlassRandom())
{
    resize(160, 120);
}

// Shared by every setter: an equal value returns before update(), so setting the same value twice
// schedules no repaint.
template <typename T> void TGlassPane::Change(T& field, T value)
{
    if (field == value)
        return;
    field = value;
    update();
}

// An out-of-range percent is dropped without any signal to the caller.
void TGlassPane::SetTransparentBegin(int percent)
{
    if (percent >= 0 && percent <= 100)
        Change(FColorTransparent1, PercentToByte(percent));
}

void TGlassPane::SetTransparentEnd(int percent)
{
    if (percent >= 0 && percent <= 100)
        Change(FColorTransparent2, PercentToByte(percent));
}

void TGlassPane::SetTransparentAngle(int angle)
{
    if (angle >= 0 && angle <= 360)
        Change(FTransparentAngle, angle);
}

void TGlassPane::SetColorAngle(int angle)
{
    if (angle >= 0 && angle <= 360)
        Change(FColorAngle, angle);
}

void TGlassPane::SetColorBegin(std::uint32_t colour) { Change(FColorBegin, colour); }
void TGlassPane::SetColorEnd(std::uint32_t colour) { Change(FColorEnd, colour); }
void TGlassPane::SetDeltaX(int dx) { Change(FX, dx); }
void TGlassPane::SetDeltaY(int dy) { Change(FY, dy); }

void TGlassPane::SetFluctuation(int amplitude)
{
    if (amplitude >= 0 && amplitude <= 100)
        Change(FFluct, amplitude);
}

// Locking only sets the flag, and the next paint reuses FBitmap; unlocking schedules a repaint so
// the picture is composed again.
void TGlassPane::SetLocked(bool locked)
{
    FLock = locked;
    if (!locked)
        update();
}

QImage TGlassPane::ParentBackground(const QRect& rect) const
{
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(palette().window().color());
    QWidget* parent = parentWidget();
    if (!parent)
        return image;
    // Only the parent's own background: its children (this pane among them)
    // are not drawn, so the pane never sees itself.
    parent->render(&image, QPoint(), QRegion(rect), QWidget::DrawWindowBackground);
    return image;
}

void TGlassPane::Rebuild()
{
    // The pane's geometry is in parent coordinates, moved by the deltas: geometry (10,20,160x120)
    // with FX=5 gives the source (15,20,160x120).
    const QRect source = geometry().translated(FX, FY);
    if (source.isEmpty()) {
        FBitmap = QImage();
        return;
    }
    // A provider image of another size is scaled first, so RebuildGlass always gets a backdrop of
    // the source's size.
    const QImage backdrop = FBackdrop ? FBackdrop(source) : ParentBackground(source);
    const TGlassParams params{FColorTransparent1, FColorTransparent2, FTransparentAngle, FColorBegin, FColorEnd,
                              FColorAngle, FFluct};
    FBitmap = RebuildGlass(backdrop.size() == source.size() ? backdrop : backdrop.scaled(source.size()), params,
                           FRandom);
}

void TGlassPane::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    // An unlocked pane composes on every paint; a locked pane with no picture yet still composes
    // once.
    if (!FLock || FBitmap.isNull())
        Rebuild();
    if (!FBitmap.isNull()) {
        QPainter painter(this);
        painter.drawImage(0, 0, FBitmap);
    }
    if (OnPaint)
        OnPaint();
}

} // namespace rudivi::chairman
