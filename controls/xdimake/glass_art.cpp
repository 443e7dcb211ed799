#include "controls/xdimake/glass_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace rudivi::controls {

namespace {

QImage DrawFrame(int width, int height, const QColor& base)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = std::min<qreal>(10.0, std::min(width, height) / 3.0);
    const QRectF body = QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(body, radius, radius);

    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0.0, base.lighter(150));
    fill.setColorAt(0.5, base);
    fill.setColorAt(1.0, base.darker(130));
    painter.fillPath(shape, fill);

    // The glass: a light band over the upper half.
    QPainterPath shine;
    shine.addRoundedRect(body.adjusted(3, 2, -3, -height / 2.0), radius - 2, radius - 2);
    QLinearGradient light(0, 0, 0, height / 2.0);
    light.setColorAt(0.0, QColor(255, 255, 255, 150));
    light.setColorAt(1.0, QColor(255, 255, 255, 30));
    painter.fillPath(shine, light);

    painter.setPen(QPen(base.darker(170), 1.0));
    painter.drawPath(shape);
    painter.end();
    return image.convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

std::vector<QImage> DrawGlassButton(int width, int height, int count, const QColor& colour)
{
    std::vector<QImage> frames;
    for (int k = 0; k < count; ++k)
        frames.push_back(DrawFrame(width, height, colour.darker(100 + 12 * k)));
    return frames;
}

} // namespace rudivi::controls
