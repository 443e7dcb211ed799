#include "controls/xdimake/glass_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace rudivi::controls {

namespace {

// depth: 0 for the raised face (the first frame) to 1 for the pressed one
// (the last): the face darkens, its light band fades, and a shadow falls in
// from the upper edge, so that a button that is down is plainly not up.
QImage DrawFrame(int width, int height, const QColor& base, double depth, int margin)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = std::min<qreal>(10.0, std::min(width, height) / 3.0);
    const QRectF body = QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(body, radius, radius);

    const QColor face = base.darker(100 + int(75 * depth));
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0.0, face.lighter(150 - int(35 * depth)));
    fill.setColorAt(0.5, face);
    fill.setColorAt(1.0, face.darker(130));
    painter.fillPath(shape, fill);

    // The glass: a light band over the upper half (or the upper margin, which
    // the nine slices never stretch), fading as the button goes down.
    const qreal shineBottom = margin > 0 ? std::min<qreal>(height / 2.0, margin) : height / 2.0;
    QPainterPath shine;
    shine.addRoundedRect(body.adjusted(3, 2, -3, shineBottom - height), radius - 2, radius - 2);
    QLinearGradient light(0, 0, 0, shineBottom);
    // It fades out to nothing at its lower edge, so that a stretched button
    // shows no seam where the band ends.
    light.setColorAt(0.0, QColor(255, 255, 255, int(150 * (1.0 - 0.75 * depth))));
    light.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.fillPath(shine, light);

    // Pressed in: the shadow of the upper edge.
    if (depth > 0) {
        QLinearGradient shadow(0, 0, 0, height * 0.45);
        shadow.setColorAt(0.0, QColor(0, 0, 0, int(140 * depth)));
        shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
        painter.fillPath(shape, shadow);
    }

    painter.setPen(QPen(base.darker(170 + int(40 * depth)), 1.0 + depth));
    painter.drawPath(shape);
    painter.end();
    return image.convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

std::vector<QImage> DrawGlassButton(int width, int height, int count, const QColor& colour, int margin)
{
    std::vector<QImage> frames;
    for (int k = 0; k < count; ++k)
        frames.push_back(DrawFrame(width, height, colour, count > 1 ? double(k) / (count - 1) : 0.0, margin));
    return frames;
}

} // namespace rudivi::controls
