#pragma once
// TGlassPane: a control that looks like tinted glass. When it paints it
// takes the backdrop under itself, lays a colour gradient over it with a
// transparency that may run as a gradient and carry noise, and shows the
// result. Linux gives no honest read of the screen, so the backdrop comes
// from a provider: by default the parent's own background for the pane's
// rectangle moved by DeltaX, DeltaY.
#include "displays/chairman/glass_pane_logic.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace rudivi::chairman {

class TGlassPane : public QWidget {
public:
    // The backdrop for a rectangle in the parent's coordinates.
    using TBackdrop = std::function<QImage(const QRect& rect)>;

    explicit TGlassPane(QWidget* parent = nullptr);

    // Percent 0..100; above 100, or a value whose byte equals the stored
    // one, changes nothing.
    void SetTransparentBegin(int percent);
    void SetTransparentEnd(int percent);
    int TransparentBegin() const { return ByteToPercent(FColorTransparent1); }
    int TransparentEnd() const { return ByteToPercent(FColorTransparent2); }
    std::uint8_t TransparentByte1() const { return FColorTransparent1; }
    std::uint8_t TransparentByte2() const { return FColorTransparent2; }
    // Degrees 0..360.
    void SetTransparentAngle(int angle);
    void SetColorAngle(int angle);
    int TransparentAngle() const { return FTransparentAngle; }
    int ColorAngle() const { return FColorAngle; }
    // $00BBGGRR values.
    void SetColorBegin(std::uint32_t colour);
    void SetColorEnd(std::uint32_t colour);
    std::uint32_t ColorBegin() const { return FColorBegin; }
    std::uint32_t ColorEnd() const { return FColorEnd; }
    void SetDeltaX(int dx);
    void SetDeltaY(int dy);
    // 0..100.
    void SetFluctuation(int amplitude);
    int Fluctuation() const { return FFluct; }
    // Locked keeps the last picture; unlocking repaints.
    void SetLocked(bool locked);
    bool Locked() const { return FLock; }

    std::function<void()> OnPaint;

    void SetBackdrop(TBackdrop backdrop) { FBackdrop = std::move(backdrop); }
    void SetRandom(TGlassRandom random) { FRandom = std::move(random); }
    // The last composed picture.
    const QImage& Bitmap() const { return FBitmap; }
    // The composition a paint does when not locked.
    void Rebuild();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    template <typename T> void Change(T& field, T value);
    QImage ParentBackground(const QRect& rect) const;

    std::uint8_t FColorTransparent1 = 0;
    std::uint8_t FColorTransparent2 = 255;
    int FTransparentAngle = 0;
    std::uint32_t FColorBegin = 0x00FFFF;
    std::uint32_t FColorEnd = 0x0000FF;
    int FColorAngle = 90;
    QImage FBitmap;
    bool FLock = false;
    int FX = 0;
    int FY = 0;
    int FFluct = 0;
    TBackdrop FBackdrop;
    TGlassRandom FRandom;
};

} // namespace rudivi::chairman
