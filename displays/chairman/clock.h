#pragma once
// The analog clock of the Chairman's window: hour and minute hands over a
// face, each hand and the pin with a soft shadow. The pictures and their
// settings lie in the folder "clock" beside the program. Each new minute
// composes one image, which the window's paint handler draws, so a repaint
// never loses the clock.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>

#include <cstdint>

namespace rudivi::chairman {

inline constexpr char kClockNotFoundText[] = "Часы не найдены";
inline constexpr int kShadowMargin = 3;

// [Clock] of clock.ini, in face pixels.
struct TClockSettings {
    double ArrowH = 0;  // top of the hour hand picture below the face's top
    double ArrowM = 0;  // the same for the minute hand
    double CenterX = 0; // the centre of rotation left of the face's middle
    double CenterY = 0; // ... and above it
    double Opacity = 0.9999;
};
// A missing file or key gives the defaults.
TClockSettings ReadClockSettings(const QString& iniFile);

// The hands' angles in degrees for a local time: minute 6 x minutes, hour
// 30 x hours (0..23) + minutes / 2.
struct THandAngles {
    double Hour = 0;
    double Minute = 0;
};
THandAngles HandAngles(int hours, int minutes);
// The minute of the day, 0..1439.
int MinuteOfDay(int hours, int minutes);

// The clock's scale: the caller's scale, or less when the window is
// narrower or lower than the face at that scale.
double ClockScale(const QSize& face, double scale, const QSize& window);

// The folder beside the running program.
QString ClockFolder();

class TAnalogClock {
public:
    // Loads the pictures and clock.ini from folder and makes the shadows.
    // background: the window's colour; scale: the screen scale; window: the
    // window's size. Without the face the clock is not made (Valid false).
    TAnalogClock(const QString& folder, const QColor& background, double scale, const QSize& window);

    bool Valid() const { return !FFace.isNull(); }
    double Scale() const { return FScale; }
    QSize CanvasSize() const { return FCanvas.size(); }

    // A new minute of the day composes the image again; true then. The
    // first call always composes.
    bool ClockTick(int hours, int minutes);
    // Composes the image for a time.
    void Compose(int hours, int minutes);
    // The last composed image (null before the first, or without a face).
    const QImage& Image() const { return FCanvas; }

    const QImage& HourShadow() const { return FHourShadow; }
    const QImage& MinuteShadow() const { return FMinuteShadow; }
    const QImage& PinShadow() const { return FPinShadow; }
    QPointF Centre() const { return FCentre; }

private:
    void DrawHand(class QPainter& painter, const QImage& hand, const QImage& shadow, QPointF position,
                  double angle, QPointF shadowOffset) const;

    QImage FFace, FHourHand, FMinuteHand, FPin;
    QImage FHourShadow, FMinuteShadow, FPinShadow;
    TClockSettings FSettings;
    QColor FBackground;
    double FScale = 1;
    QPointF FCentre;
    QImage FCanvas;
    int FLastMinute = -1;
};

} // namespace rudivi::chairman
