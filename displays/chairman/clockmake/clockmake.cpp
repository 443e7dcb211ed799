// clockmake: draws the Chairman's clock pictures and writes their settings
// into a folder (the build puts them in "clock" beside the program):
// background.png (the face), arrowH.png and arrowM.png (the hands, pointing
// at 12), pin.png (the centre pin) and clock.ini ([Clock] keys).
//
//   clockmake FOLDER
#include "runtime/myinifiles.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr int kFace = 220;
constexpr double kMiddle = kFace / 2.0;

// Each hand's picture reaches this far past the centre of rotation.
constexpr int kTail = 14;

QImage Blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QImage Face()
{
    QImage image = Blank(kFace, kFace);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x5a, 0x3a, 0x22), 8));
    p.setBrush(QColor(0xfb, 0xf8, 0xef));
    p.drawEllipse(QRectF(6, 6, kFace - 12, kFace - 12));
    p.translate(kMiddle, kMiddle);
    for (int mark = 0; mark < 60; ++mark) {
        const bool hour = mark % 5 == 0;
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), hour ? 5 : 2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(0, -kMiddle + 16), QPointF(0, -kMiddle + (hour ? 34 : 24)));
        p.rotate(6);
    }
    return image;
}

// A tapered hand of width w whose tip is at the top and whose centre of
// rotation lies kTail above its bottom.
QImage Hand(int w, int h, const QColor& colour)
{
    QImage image = Blank(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(w / 2.0, 1);
    path.lineTo(w - 1.5, h - kTail);
    path.lineTo(w / 2.0 + 2, h - 1);
    path.lineTo(w / 2.0 - 2, h - 1);
    path.lineTo(1.5, h - kTail);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
    return image;
}

QImage Pin()
{
    QImage image = Blank(18, 18);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x20, 0x10), 1.5));
    p.setBrush(QColor(0xc8, 0x9a, 0x3c));
    p.drawEllipse(QRectF(1.5, 1.5, 15, 15));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: clockmake FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "clockmake: cannot make %s\n", argv[1]);
        return 1;
    }
    const QImage hour = Hand(14, 78, QColor(0x1e, 0x1e, 0x28));
    const QImage minute = Hand(10, 108, QColor(0x1e, 0x1e, 0x28));
    const bool saved = Face().save(folder + QStringLiteral("background.png")) &&
                       hour.save(folder + QStringLiteral("arrowH.png")) &&
                       minute.save(folder + QStringLiteral("arrowM.png")) &&
                       Pin().save(folder + QStringLiteral("pin.png"));
    if (!saved) {
        std::fprintf(stderr, "clockmake: cannot write the pictures\n");
        return 1;
    }
    QFile::remove(folder + QStringLiteral("clock.ini"));
    rudivi::TMyIniFile ini(folder + QStringLiteral("clock.ini"));
    const QString section = QStringLiteral("Clock");
    // Each hand's centre of rotation lies on the face's middle.
    ini.WriteFloat(section, QStringLiteral("ArrowH"), kMiddle - (hour.height() - kTail));
    ini.WriteFloat(section, QStringLiteral("ArrowM"), kMiddle - (minute.height() - kTail));
    ini.WriteFloat(section, QStringLiteral("CenterX"), 0);
    ini.WriteFloat(section, QStringLiteral("CenterY"), 0);
    ini.WriteFloat(section, QStringLiteral("Opacity"), 0.7);
    ini.FlushIni();
    return 0;
}
