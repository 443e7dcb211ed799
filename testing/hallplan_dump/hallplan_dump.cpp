// hallplan-dump: reads a hall plan (plan text and, optionally, its picture),
// prints its seats, and writes the plan back to a second file through the
// same writer the programs use. The run command compares that file with the
// original: a plan the system reads and writes comes back byte for byte.
//
//   hallplan-dump PLAN OUT [PICTURE]
#include "runtime/hallplan.h"

#include <QImage>
#include <QString>

#include <cstdio>
#include <exception>

namespace {

void Print(const QString& line) { std::printf("%s\n", line.toUtf8().constData()); }

QString Corners(const rudivi::TZone& z)
{
    QStringList points;
    for (const QPoint& p : z.Points)
        points.append(QString::number(p.x()) + u',' + QString::number(p.y()));
    return points.join(u' ');
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: hallplan-dump PLAN OUT [PICTURE]\n");
        return 2;
    }
    const QString planFile = QString::fromLocal8Bit(argv[1]);
    const QString outFile = QString::fromLocal8Bit(argv[2]);
    try {
        rudivi::THallPlan plan;
        plan.LoadHallFile(planFile);
        Print(u"Hall plan "_qs + planFile + u": "_qs + QString::number(plan.SeatCount) + u" seats, rostrum "_qs +
              QString::number(plan.RostrumSeat()) + u", chairman "_qs + QString::number(plan.ChairmanSeat()) +
              u", bounds "_qs + QString::number(plan.HallBounds.Left) + u',' + QString::number(plan.HallBounds.Top) +
              u" - "_qs + QString::number(plan.HallBounds.Right) + u',' + QString::number(plan.HallBounds.Bottom));
        for (int i = 0; i < plan.SeatCount; ++i) {
            const rudivi::TZone& z = plan.Seats[static_cast<std::size_t>(i)];
            Print(QString::asprintf("%3d  mic %3d  camera %d/%d  %-15s  ", i, z.Mic, z.Camera, z.Preset,
                                    z.IP.toUtf8().constData()) +
                  z.Rem + (z.Special ? u"  (special)"_qs : QString()) + u"  "_qs + Corners(z));
        }
        if (argc == 4) {
            QImage picture;
            if (!rudivi::LoadBitmapFromFile(picture, QString::fromLocal8Bit(argv[3]))) {
                std::fprintf(stderr, "hallplan-dump: the picture %s is no BMP, PNG or JPEG image\n", argv[3]);
                return 1;
            }
            Print(u"Picture: "_qs + QString::number(picture.width()) + u'x' + QString::number(picture.height()) +
                  u", "_qs + QString::number(picture.depth()) + u" bits per pixel"_qs);
        }
        plan.SaveHallFile(outFile);
        Print(u"Written to "_qs + outFile);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hallplan-dump: %s\n", e.what());
        return 1;
    }
    return 0;
}
