/*
 * Loads a face, two hands and a pin from a folder with their clock.ini settings, makes each moving
 * part's shadow once in the constructor, and paints the whole clock into one canvas image. A timer
 * calls ClockTick, which composes only when the minute of the day differs from FLastMinute, so
 * that field and FCanvas carry the state between ticks. Compose paints the background and face,
 * then each hand through DrawHand, which turns it about FCentre, then the pin. Without a face
 * picture nothing is composed.
 */
#include "displays/chairman/clock.h"

#include "displays/chairman/clock_shadow.h"
#include "runtime/datetime_format.h"
#include "runtime/myinifiles.h"
#include "runtime/program.h"

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace rudivi::chairman {

namespace {

// A value that cannot be read as a number (EConvertError) falls back to def, as a missing key
// does.
double ReadKey(TMyIniFile& ini, const char* key, double def)
{
    try {
        return ini.ReadFloat(QStringLiteral("Clock"), QString::fromLatin1(key), def);
    } catch (const EConvertError&) {
        return def;
    }
}

QImage LoadPicture(const QString& file)
{
    QImage image(file);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TClockSettings ReadClockSettings(const QString& iniFile)
{
    TClockSettings s;
    if (!QFile::exists(iniFile))
        return s;
    TMyIniFile ini(iniFile);
    s.ArrowH = ReadKey(ini, "ArrowH", s.ArrowH);
    s.ArrowM = ReadKey(ini, "ArrowM", s.ArrowM);
    s.CenterX = ReadKey(ini, "CenterX", s.CenterX);
    s.CenterY = ReadKey(ini, "CenterY", s.CenterY);
    s.Opacity = ReadKey(ini, "Opacity", s.Opacity);
    return s;
}

THandAngles HandAngles(int hours, int minutes)
{
    // Example: 15:30 gives the hour hand 450 + 15 = 465 degrees, one full turn past 105, and the
    // minute hand 180.
    return {30.0 * hours + minutes / 2.0, 6.0 * minutes};
}

int MinuteOfDay(int hours, int minutes)
{
    return hours * 60 + minutes;
}

double ClockScale(const QSize& face, double scale, const QSize& window)
{
    if (face.isEmpty())
        return scale;
    double byWidth = scale, byHeight = scale;
    // Example: a 220 x 220 face at scale 2 in a 300 x 500 window: 300 < 440 gives 300 / 220 ≈
    // 1.36, the height keeps 2, and 1.36 is returned.
    if (window.width() < face.width() * scale)
        byWidth = double(window.width()) / face.width();
    if (window.height() < face.height() * scale)
        byHeight = double(window.height()) / face.height();
    return std::min(byWidth, byHeight);
}

QString ClockFolder()
{
    return ExecutableFolder() + QStringLiteral("clock/");
}

TAnalogClock::TAnalogClock(const QString& folder, const QColor& background, double scale, const QSize& window)
    : FBackground(background)
{
    const QString dir = folder.endsWith(u'/') ? folder : folder + u'/';
    FFace = LoadPicture(dir + QStringLiteral("background.png"));
    // Without a face the hands, pin, shadows and settings stay empty and FScale stays 1.
    if (FFace.isNull())
        return;
    FHourHand = LoadPicture(dir + QStringLiteral("arrowH.png"));
    FMinuteHand = LoadPicture(dir + QStringLiteral("arrowM.png"));
    FPin = LoadPicture(dir + QStringLiteral("pin.png"));
    FSettings = ReadClockSettings(dir + QStringLiteral("clock.ini"));
    FCentre = QPointF(FFace.width() / 2.0 - FSettings.CenterX, FFace.height() / 2.0 - FSettings.CenterY);
    FScale = ClockScale(FFace.size(), scale, window);
    // A shadow is its picture padded by 2 x kShadowMargin on every side, hence the same shift in
    // DrawHand and Compose; colour 0 makes it black, and each alpha loses 1 - Opacity.
    FMinuteShadow = MakeShadow(FMinuteHand, kShadowMargin, 0, FSettings.Opacity);
    FHourShadow = MakeShadow(FHourHand, kShadowMargin, 0, FSettings.Opacity);
    FPinShadow = MakeShadow(FPin, kShadowMargin, 0, FSettings.Opacity);
}

bool TAnalogClock::ClockTick(int hours, int minutes)
{
    const int minute = MinuteOfDay(hours, minutes);
    // FLastMinute starts at -1, which no minute of the day equals, so the first valid call
    // composes.
    if (!Valid() || minute == FLastMinute)
        return false;
    Compose(hours, minutes);
    FLastMinute = minute;
    return true;
}

void TAnalogClock::DrawHand(QPainter& painter, const QImage& hand, const QImage& shadow, QPointF position,
                            double angle, QPointF shadowOffset) const
{
    const QPointF margin(2 * kShadowMargin, 2 * kShadowMargin);
    // A face point p lands at FScale x (FCentre + by + R(p - FCentre)): the hand turns clockwise
    // about FCentre and the offset is added after the turn, so a shadow falls the same way at
    // every angle.
    const auto turn = [&](QPointF by) {
        painter.resetTransform();
        painter.scale(FScale, FScale);
        painter.translate(FCentre + by);
        painter.rotate(angle);
        painter.translate(-FCentre);
    };
    if (!shadow.isNull()) {
        turn(shadowOffset);
        painter.drawImage(position - margin, shadow);
    }
    if (!hand.isNull()) {
        turn({});
        painter.drawImage(position, hand);
    }
}

void TAnalogClock::Compose(int hours, int minutes)
{
    if (!Valid())
        return;
    const double fw = FFace.width(), fh = FFace.height();
    // Example: a 220-pixel face at scale 1.33 gives ceil(292.6) = 293 pixels; the strip past the
    // scaled face stays transparent, as the background fills only the face's rectangle.
    FCanvas = QImage(int(std::ceil(fw * FScale)), int(std::ceil(fh * FScale)), QImage::Format_ARGB32_Premultiplied);
    FCanvas.fill(Qt::transparent);
    QPainter painter(&FCanvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(FScale, FScale);
    painter.fillRect(QRectF(0, 0, fw, fh), FBackground);
    painter.drawImage(QPointF(0, 0), FFace);

    const THandAngles angles = HandAngles(hours, minutes);
    // The minute hand is drawn first so the hour hand lies over it; the hour shadow's larger
    // offset, (3, 4) against (2, 3), drops it farther.
    DrawHand(painter, FMinuteHand, FMinuteShadow, {(fw - FMinuteHand.width()) / 2.0, FSettings.ArrowM},
             angles.Minute, {2, 3});
    DrawHand(painter, FHourHand, FHourShadow, {(fw - FHourHand.width()) / 2.0, FSettings.ArrowH}, angles.Hour,
             {3, 4});

    const QPointF pin((fw - FPin.width()) / 2.0, (fh - FPin.height()) / 2.0);
    // DrawHand leaves a rotated transform behind; the pin is drawn unrotated, centred on the
    // face's middle rather than on FCentre, and last so it covers both hands.
    painter.resetTransform();
    painter.scale(FScale, FScale);
    if (!FPinShadow.isNull())
        painter.drawImage(pin - QPointF(2 * kShadowMargin, 2 * kShadowMargin), FPinShadow);
    if (!FPin.isNull())
        painter.drawImage(pin, FPin);
}

} // namespace rudivi::chairman
