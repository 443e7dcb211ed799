/*
 * Keeps a hall plan of seats, each a four-cornered zone in plan coordinates, reads it from and
 * writes it to settings-style text, draws it onto a THallCanvas and finds the seat, corner or edge
 * under a screen point. A load reads the seat count, each seat's corners and fields and the
 * rostrum and chairman numbers through TMyIniFile, resetting each seat's live state and widening
 * HallBounds over the visible corners. LoadHallText reads into a copy and adopts it only on
 * success, so a failed read leaves the plan as it was. Drawing and hit testing convert plan
 * coordinates through PlanScale, with half-even rounding and a clamp to kScreenLimit.
 */
#include "runtime/hallplan.h"

#include "runtime/numbers.h"
#include "runtime/runlog.h"
#include "runtime/str_utils.h"
#include "runtime/text_file.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetrics>
#include <QIODevice>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace rudivi {
namespace {

// Section and key names are built once from their UTF-16 tables; load and save use the same
// strings, so a saved plan reads back under the same keys.
const QString kSeats = QString::fromUtf16(kPlanSeats);
const QString kCount = QString::fromUtf16(kPlanCount);
const QString kHall = QString::fromUtf16(kPlanHall);
const QString kRostrum = QString::fromUtf16(kPlanRostrum);
const QString kChairman = QString::fromUtf16(kPlanChairman);

// SeatKey("M-", 12) gives "M-12".
QString SeatKey(const char* prefix, int seat) { return QString::fromLatin1(prefix) + QString::number(seat); }

// CornerKey("X", 5, 2) gives "X-5-2", the x of corner 2 of seat 5.
QString CornerKey(const char* axis, int seat, int corner)
{
    return QString::fromLatin1(axis) + u'-' + QString::number(seat) + u'-' + QString::number(corner);
}

// Strictly between a and b, in either order.
bool Between(int v, int a, int b) { return std::min(a, b) < v && v < std::max(a, b); }

enum class TImageKind { None, Bitmap, Png, Jpeg };

// The kind is chosen from the first two bytes alone; a head shorter than two bytes, or any pair
// not listed, gives None and DecodePicture refuses the stream.
TImageKind KindOf(const QByteArray& head)
{
    if (head.size() < 2)
        return TImageKind::None;
    const auto b0 = static_cast<unsigned char>(head[0]);
    const auto b1 = static_cast<unsigned char>(head[1]);
    if (b0 == 'B' && b1 == 'M')
        return TImageKind::Bitmap;
    if (b0 == 0x89 && b1 == 0x50)
        return TImageKind::Png;
    if (b0 == 0xFF && b1 == 0xD8)
        return TImageKind::Jpeg;
    return TImageKind::None;
}

// Reads the stream from position 0 as the kind its first bytes tell.
bool DecodePicture(QImage& image, QIODevice& stream)
{
    // A stream that cannot seek is refused. After reading it all, the stream is rewound, so the
    // caller finds it at its start again.
    if (!stream.seek(0))
        return false;
    const QByteArray bytes = stream.readAll();
    stream.seek(0);
    const char* format = nullptr;
    // The decoder is given the kind the head named, so bytes of another kind are not decoded by
    // guessing.
    switch (KindOf(bytes.left(2))) {
    case TImageKind::Bitmap:
        format = "BMP";
        break;
    case TImageKind::Png:
        format = "PNG";
        break;
    case TImageKind::Jpeg:
        format = "JPEG";
        break;
    case TImageKind::None:
        return false;
    }
    // Decoding goes into a local image, so on any failure the caller's image keeps the picture it
    // held.
    QImage decoded;
    if (!decoded.loadFromData(bytes, format))
        return false;
    image = std::move(decoded);
    return true;
}

// Whether the pixel (x, y) lies inside the polygon by the winding rule; the
// pixel is sampled at its centre, so a rectangle from (0, 0) to (10, 10)
// holds the pixels 0 to 9 both ways.
bool PixelInPolygon(const QPolygon& polygon, int x, int y)
{
    // Sampling at half-pixel centres means the sample's y never equals an integer vertex's y.
    // Square (0,0),(10,0),(10,10),(0,10), pixel (9,5): only the upward right edge counts, cross 5
    // > 0, winding 1, inside. Pixel (10,5) gives cross -5 there, winding 0, outside.
    const double px = x + 0.5, py = y + 0.5;
    int winding = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPoint a = polygon[i];
        // The last corner joins back to the first, closing the polygon.
        const QPoint b = polygon[(i + 1) % polygon.size()];
        const double cross = (double(b.x()) - a.x()) * (py - a.y()) - (px - a.x()) * (double(b.y()) - a.y());
        if (a.y() <= py) {
            if (b.y() > py && cross > 0)
                ++winding;
        } else if (b.y() <= py && cross < 0) {
            --winding;
        }
    }
    return winding != 0;
}

// The polygon's bounding box, computed without overflow.
QRect BoundingBox(const QPolygon& polygon)
{
    // Starting at the extremes lets the first point set all four sides.
    int l = INT_MAX, t = INT_MAX, r = INT_MIN, b = INT_MIN;
    for (const QPoint& p : polygon) {
        l = std::min(l, p.x());
        t = std::min(t, p.y());
        r = std::max(r, p.x());
        b = std::max(b, p.y());
    }
    // An empty polygon gives a null QRect; intersected with an image it stays empty, so
    // TintPolygon's loops do not run.
    return polygon.isEmpty() ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// The seat's region for invalidation. A seat far beyond any screen is given
// as its box cut to the screen range, so that no huge region is built.
QRegion SeatRegion(const QPolygon& polygon)
{
    const QRect screen(QPoint(-32768, -32768), QPoint(32767, 32767));
    const QRect box = BoundingBox(polygon);
    // A box from (0,0) to (40000,10) is not contained, so the region becomes the rectangle
    // (0,0)-(32767,10).
    if (screen.contains(box))
        return QRegion(polygon, Qt::WindingFill);
    return QRegion(box.intersected(screen));
}

// Every pixel channel inside the polygon becomes three quarters of itself
// plus a quarter of the pen's channel, each part rounded down. Only the
// polygon's bounding box is visited.
void TintPolygon(QImage& image, const QPolygon& polygon, const QColor& pen)
{
    // The pen's quarters are computed once. A channel of 200 under a pen channel of 255 becomes
    // 150 + 63 = 213; the largest result is 191 + 63 = 254, so a channel never passes 255.
    const int pr = pen.red() >> 2, pg = pen.green() >> 2, pb = pen.blue() >> 2;
    // Clipping the box to the image keeps every pixel()/setPixel() call inside the image.
    const QRect box = BoundingBox(polygon).intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (!PixelInPolygon(polygon, x, y))
                continue;
            const QRgb c = image.pixel(x, y);
            image.setPixel(x, y,
                           qRgb(((qRed(c) * 3) >> 2) + pr, ((qGreen(c) * 3) >> 2) + pg, ((qBlue(c) * 3) >> 2) + pb));
        }
    }
}

QPen CanvasPen(const THallCanvas& canvas)
{
    QPen pen(canvas.PenColor);
    pen.setWidth(canvas.PenWidth);
    // Miter joins give the seat outline pointed corners.
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

void ApplyCanvas(QPainter& painter, const THallCanvas& canvas)
{
    painter.setPen(CanvasPen(canvas));
    // Without a solid brush the polygon is outlined only, and what lies under it stays visible.
    painter.setBrush(canvas.BrushSolid ? QBrush(canvas.BrushColor) : QBrush(Qt::NoBrush));
    painter.setFont(canvas.Font);
}

// Font for seat numbers and edit labels; DrawSeat and DrawSeats put it on the canvas.
QFont EditLabelFont()
{
    QFont font(u"Arial"_qs);
    font.setPointSize(7);
    font.setBold(true);
    return font;
}

// Text written at its top-left corner; a solid brush fills the text's cell.
void TextOut(QPainter& painter, const THallCanvas& canvas, QPoint at, const QString& text)
{
    const QFontMetrics metrics(canvas.Font);
    // The filled cell is the text's advance wide and the font's height tall.
    if (canvas.BrushSolid)
        painter.fillRect(QRect(at, QSize(metrics.horizontalAdvance(text), metrics.height())), canvas.BrushColor);
    // The pen becomes the edit label colour, so the caller applies the canvas again afterwards to
    // get its own pen back.
    painter.setPen(ColorFromBGR(kEditLabelColor));
    // Drawing at the ascent below the given point puts the baseline there, so the given point is
    // the text's top-left.
    painter.drawText(at + QPoint(0, metrics.ascent()), text);
}

} // namespace

int SegmentSide(QPoint p1, QPoint p2, QPoint q)
{
    // Differences are taken in 64 bits, so corners near the int limits cannot overflow.
    const std::int64_t dx = std::int64_t(p2.x()) - p1.x();
    const std::int64_t dy = std::int64_t(p2.y()) - p1.y();
    if (dx == 0 && dy == 0) {
        // A zero-length edge is hit only within one pixel of its point.
        const bool near = std::llabs(std::int64_t(q.x()) - p1.x()) <= 1 && std::llabs(std::int64_t(q.y()) - p1.y()) <= 1;
        return near ? ssOnSegment : ssOffLine;
    }
    const std::int64_t cross = dy * (std::int64_t(q.x()) - p1.x()) - dx * (std::int64_t(q.y()) - p1.y());
    // The distance from the line is tested against the larger axis length instead of the Euclidean
    // length. Segment (0,0)-(10,0): q (5,1) gives |cross| 10 <= 10, near the line; q (5,2) gives
    // 20, off the line.
    if (std::llabs(cross) > std::max(std::llabs(dx), std::llabs(dy)))
        return ssOffLine;
    // q lies past the start when p1 sits strictly between p2 and q on either axis: for
    // (0,0)-(10,0), q (-3,0) gives Between(0, 10, -3), before start.
    if (Between(p1.x(), p2.x(), q.x()) || Between(p1.y(), p2.y(), q.y()))
        return ssBeforeStart;
    // For the same segment, q (12,0) gives Between(10, 0, 12), beyond end. Points at either end
    // fall through to on-segment.
    if (Between(p2.x(), p1.x(), q.x()) || Between(p2.y(), p1.y(), q.y()))
        return ssBeyondEnd;
    return ssOnSegment;
}

bool PointOnSegment(QPoint q, QPoint p1, QPoint p2) { return SegmentSide(p1, p2, q) == ssOnSegment; }

bool LoadGraphicFromStream(QImage& picture, QIODevice& stream) { return DecodePicture(picture, stream); }

bool LoadBitmapFromStream(QImage& bitmap, QIODevice& stream)
{
    // The conversion to RGB888 applies to whatever the image holds, also the old picture kept
    // after a failed decode; a null image stays null. The return value tells only whether decoding
    // worked.
    const bool loaded = DecodePicture(bitmap, stream);
    if (!bitmap.isNull())
        bitmap = bitmap.convertToFormat(QImage::Format_RGB888);
    return loaded;
}

bool LoadBitmapFromFile(QImage& bitmap, const QString& fileName)
{
    QFile file(fileName);
    // A file that does not open converts the held picture the same way a failed decode would.
    if (!file.open(QIODevice::ReadOnly)) {
        if (!bitmap.isNull())
            bitmap = bitmap.convertToFormat(QImage::Format_RGB888);
        return false;
    }
    return LoadBitmapFromStream(bitmap, file);
}

// HallBounds starts empty, with Left above Right, so the first WidenBounds sets every side to that
// point.
THallPlan::THallPlan() { HallBounds = {INT_MAX, INT_MAX, INT_MIN, INT_MIN}; }

// Valid only from 0 to SeatCount - 1; with no seats this is always -1.
int THallPlan::RostrumSeat() const { return Rostrum >= 0 && Rostrum < SeatCount ? Rostrum : -1; }

int THallPlan::ChairmanSeat() const { return Chairman >= 0 && Chairman < SeatCount ? Chairman : -1; }

QStringList HallPlanLines(const QString& text) { return SplitLines(text); }

QString THallPlan::LoadHallText(const QString& text)
{
    // Gives an empty text on success, otherwise the message of the exception the reader or the
    // layout raised.
    QStringList lines = HallPlanLines(text);
    // Read into a copy, so that a text that does not read changes nothing.
    THallPlan read = *this;
    try {
        TMyIniFile ini(&lines);
        read.LoadHallLayout(ini);
    } catch (const EConvertError& e) {
        return QString::fromUtf8(e.what());
    } catch (const EMyIniFile& e) {
        return QString::fromUtf8(e.what());
    }
    *this = std::move(read);
    return {};
}

void THallPlan::LoadHallFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.exists()) {
        // A missing file reads as empty text: zero seats and no error, with the result of
        // LoadHallText dropped.
        LoadHallText(QString());
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw EConvertError((u"План зала "_qs + fileName + u" не открыт: "_qs + file.errorString()).toStdString());
    // A plan of 200 seats takes some 60 KB; a file far past that is no plan.
    if (file.size() > kMaxHallFileBytes)
        throw EConvertError((fileName + u": план зала больше "_qs + QString::number(kMaxHallFileBytes / (1024 * 1024)) +
                             u" МБ"_qs)
                                .toStdString());
    // The file's bytes are decoded to text before reading, and a problem is reported with the file
    // name in front.
    const QString problem = LoadHallText(DecodeText(file.readAll()));
    if (!problem.isEmpty())
        throw EConvertError((fileName + u": "_qs + problem).toStdString());
}

// The old file's other lines are kept, also those that cannot be read; a
// file past its bound is not written over.
void THallPlan::SaveHallFile(const QString& fileName) const
{
    TMyIniFile ini(fileName, TIniMode::Settings);
    if (ini.Refused())
        throw EMyIniFile(fileName + u": больше "_qs + QString::number(kMaxIniFileBytes / 1024) +
                         u" КБ, план не записан"_qs);
    // Only the two plan sections are rewritten; FlushIni then writes the file.
    SaveHallLayout(ini);
    ini.FlushIni();
}

void THallPlan::WidenBounds(QPoint p)
{
    HallBounds.Left = std::min(HallBounds.Left, p.x());
    HallBounds.Top = std::min(HallBounds.Top, p.y());
    HallBounds.Right = std::max(HallBounds.Right, p.x());
    HallBounds.Bottom = std::max(HallBounds.Bottom, p.y());
}

namespace {

// A number of the plan: a missing key gives the default; a value that is no
// 32-bit integer (past its range, cut off, not a number) is refused by name.
int ReadPlanInteger(TMyIniFile& ini, const QString& section, const QString& key, int def)
{
    // A missing key gives def, but a present key with text like "12abc" throws; the message quotes
    // at most 40 characters and marks the cut with an ellipsis.
    if (!ini.KeyExists(section, key))
        return def;
    const QString text = ini.ReadString(section, key, QString());
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError((u"план зала, ["_qs + section + u"] "_qs + key + u"=«"_qs + text.left(40) +
                             (text.size() > 40 ? u"…"_qs : QString()) +
                             u"»: не целое число от -2147483648 до 2147483647"_qs)
                                .toStdString());
    return value;
}

} // namespace

void THallPlan::LoadHallLayout(TMyIniFile& ini)
{
    // Bounds are reset so that they cover only this plan's visible corners.
    HallBounds = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    const int count = ReadPlanInteger(ini, kSeats, kCount, 0);
    if (count < 0)
        throw EConvertError((u"план зала, ["_qs + kSeats + u"] "_qs + kCount + u"="_qs + QString::number(count) +
                             u": число мест меньше нуля"_qs)
                                .toStdString());
    // A count of kMaxSeats + 5 loads the first kMaxSeats seats and logs it. Slots past SeatCount
    // are not touched and keep what they held.
    SeatCount = std::clamp(count, 0, kMaxSeats);
    if (count > kMaxSeats)
        WriteLog(u"План зала: мест "_qs + QString::number(count) + u", загружены первые "_qs +
                 QString::number(kMaxSeats));
    for (int i = 0; i < SeatCount; ++i) {
        TZone& z = Seats[static_cast<std::size_t>(i)];
        z.Special = ini.ReadBool(kSeats, SeatKey("S-", i), false);
        for (int j = 0; j < 4; ++j) {
            QPoint& p = z.Points[static_cast<std::size_t>(j)];
            p.setX(ReadPlanInteger(ini, kSeats, CornerKey("X", i, j), 0));
            p.setY(ReadPlanInteger(ini, kSeats, CornerKey("Y", i, j), 0));
            // A special seat's corners widen the bounds only while ShowSpecial is set, the same
            // test Hidden uses.
            if (ShowSpecial || !z.Special)
                WidenBounds(p);
        }
        z.Mic = ReadPlanInteger(ini, kSeats, SeatKey("M-", i), 0);
        z.Rem = ini.ReadString(kSeats, SeatKey("R-", i), QString());
        z.SchemaRem.clear();
        z.IP = ini.ReadString(kSeats, SeatKey("A-", i), QString());
        // Camera and preset keep only the low 16 bits of what is read: 65537 reads as 1, -1 as
        // 65535.
        z.Camera = static_cast<std::uint16_t>(ReadPlanInteger(ini, kSeats, SeatKey("C-", i), 0));
        z.Preset = static_cast<std::uint16_t>(ReadPlanInteger(ini, kSeats, SeatKey("P-", i), 0));
        // The seat's live state is reset to its defaults on every load; only the fields read above
        // come from the text.
        z.Card = -1;
        z.Vote = vtNone;
        z.Call = false;
        z.MicState = msAbsent;
        z.Color = kSeatColorOrange;
        z.MicType = 0;
        z.BlackList = false;
        z.Time = 0;
        z.Notebook = false;
    }
    Rostrum = ReadPlanInteger(ini, kHall, kRostrum, 0);
    Chairman = ReadPlanInteger(ini, kHall, kChairman, 0);
    // Rostrum and chairman outside the seat table are kept as read and only logged; RostrumSeat
    // and ChairmanSeat then give -1. With no seats nothing is logged.
    if (SeatCount > 0 && (RostrumSeat() < 0 || ChairmanSeat() < 0))
        WriteLog(u"План зала: трибуна "_qs + QString::number(Rostrum) + u" или председатель "_qs +
                 QString::number(Chairman) + u" вне таблицы мест"_qs);
}

void THallPlan::SaveHallLayout(TMyIniFile& ini) const
{
    // Both sections are erased first, so no keys of seats past the new count remain.
    ini.EraseSection(kSeats);
    ini.EraseSection(kHall);
    // The caller's fast-write setting is saved here and restored at the end.
    const bool fast = ini.FastWrite();
    ini.SetFastWrite(true);
    ini.WriteInteger(kSeats, kCount, SeatCount);
    for (int i = 0; i < SeatCount; ++i) {
        const TZone& z = Seats[static_cast<std::size_t>(i)];
        for (int j = 0; j < 4; ++j) {
            ini.WriteInteger(kSeats, CornerKey("X", i, j), z.Points[static_cast<std::size_t>(j)].x());
            ini.WriteInteger(kSeats, CornerKey("Y", i, j), z.Points[static_cast<std::size_t>(j)].y());
        }
        ini.WriteInteger(kSeats, SeatKey("M-", i), z.Mic);
        ini.WriteString(kSeats, SeatKey("R-", i), z.Rem);
        ini.WriteString(kSeats, SeatKey("A-", i), z.IP);
        ini.WriteBool(kSeats, SeatKey("S-", i), z.Special);
        ini.WriteInteger(kSeats, SeatKey("C-", i), z.Camera);
        ini.WriteInteger(kSeats, SeatKey("P-", i), z.Preset);
    }
    ini.WriteInteger(kHall, kRostrum, Rostrum);
    ini.WriteInteger(kHall, kChairman, Chairman);
    ini.SetFastWrite(fast);
}

// Half-even rounding: at scale 0.5, plan 3 gives 1.5 and becomes 2, plan 5 gives 2.5 and also
// becomes 2. ScreenToPlan rounds the same way, so a round trip need not return the starting value.
int THallPlan::PlanToScreen(double v) const { return RoundHalfEvenToInt(v * PlanScale); }

int THallPlan::ScreenToPlan(double v) const { return RoundHalfEvenToInt(v / PlanScale); }

// Drawing works on screen coordinates kept within a range no screen reaches,
// so that the pixel arithmetic around a wild corner from a file cannot overflow.
int THallPlan::ScreenCoord(double v) const { return std::clamp(PlanToScreen(v), -kScreenLimit, kScreenLimit); }

QPoint THallPlan::PointToScreen(QPoint p) const { return {ScreenCoord(p.x()), ScreenCoord(p.y())}; }

TPoints THallPlan::GetSeatPoints(int seat) const
{
    // seat indexes Seats without a check, so it must be a valid seat number.
    TPoints points;
    for (const QPoint& p : Seats[static_cast<std::size_t>(seat)].Points)
        points.append(PointToScreen(p));
    return points;
}

// A special seat is hidden unless ShowSpecial is set.
bool THallPlan::Hidden(int seat) const { return !ShowSpecial && Seats[static_cast<std::size_t>(seat)].Special; }

void THallPlan::DrawSeatPolygon(THallCanvas& canvas, int seat, bool invalidateOnly) const
{
    const QPolygon polygon(GetSeatPoints(seat));
    // With TintSeats, invalidate-only mode reports the seat's region, shifted by the canvas
    // offset, to the canvas; otherwise the image is tinted with the pen colour.
    if (TintSeats) {
        if (invalidateOnly) {
            if (canvas.Invalidate)
                canvas.Invalidate(SeatRegion(polygon.translated(canvas.Offset)));
        } else if (canvas.Image) {
            TintPolygon(*canvas.Image, polygon, canvas.PenColor);
        }
    }
    // The outline is drawn whenever there is an image, in invalidate-only mode as well.
    if (!canvas.Image)
        return;
    QPainter painter(canvas.Image);
    ApplyCanvas(painter, canvas);
    painter.drawPolygon(polygon);
}

void THallPlan::DrawStyledSeat(THallCanvas& canvas, int seat, const TSeatStyle& style, bool editMode,
                               int radius) const
{
    if (Hidden(seat))
        return;
    const TZone& z = Seats[static_cast<std::size_t>(seat)];
    // The pen colour is restored at the end, but the brush and pen width keep the values set
    // below.
    const QColor savedPen = canvas.PenColor;
    if (DrawOutlines) {
        canvas.PenColor = style.pen;
        canvas.PenWidth = style.penWidth;
        // The outline is drawn without fill, so the tint or background inside stays visible.
        canvas.BrushSolid = false;
        DrawSeatPolygon(canvas, seat, false);
        canvas.BrushSolid = true;
        canvas.PenWidth = 1;
    }
    if (canvas.Image) {
        QPainter painter(canvas.Image);
        if (editMode) {
            ApplyCanvas(painter, canvas);
            if (style.number) {
                TextOut(painter, canvas, style.label, u' ' + QString::number(seat) + u' ');
                // TextOut left the label colour on the pen, so the canvas is applied again before
                // the corner handles are drawn.
                ApplyCanvas(painter, canvas);
            }
            // Each handle is a 6 by 6 square reaching from 3 pixels before the corner to 2 after
            // it on each axis.
            for (const QPoint& corner : GetSeatPoints(seat))
                painter.drawRect(QRect(corner - QPoint(3, 3), corner + QPoint(2, 2)));
        } else if (z.Mic != 0) {
            DrawMicCircle(painter, canvas, z, radius, style.voteUsesSeatColor);
        }
    }
    canvas.PenColor = savedPen;
}

void THallPlan::DrawMicCircle(QPainter& painter, THallCanvas& canvas, const TZone& z, int radius,
                              bool voteUsesSeatColor) const
{
    // The brush comes from MicColors by state. For a vote the seat's own colour is used only when
    // voteUsesSeatColor is set; otherwise, and for msNoRequest, the brush keeps its current
    // colour.
    switch (z.MicState) {
    case msAbsent:
        canvas.BrushColor = ColorFromBGR(MicColors[msAbsent]);
        break;
    case msOn:
        canvas.BrushColor = ColorFromBGR(MicColors[msOn]);
        break;
    case msOff:
        canvas.BrushColor = ColorFromBGR(MicColors[msOff]);
        break;
    case msRequest:
        canvas.BrushColor = ColorFromBGR(MicColors[msRequest]);
        break;
    case msVote:
        if (voteUsesSeatColor)
            canvas.BrushColor = ColorFromBGR(z.Color);
        break;
    case msNoRequest:
        break;
    }
    // The circle's outline is black; callers restore their pen colour afterwards.
    canvas.PenColor = Qt::black;
    ApplyCanvas(painter, canvas);
    const int r1 = ScreenCoord(radius);
    const int r2 = ScreenCoord(double(radius) + 1);
    // The centre is the midpoint of corners 0 and 2. The sum is taken in double, scaled and
    // clamped, and only then halved.
    const int cx = ScreenCoord(double(z.Points[0].x()) + z.Points[2].x()) / 2;
    const int cy = ScreenCoord(double(z.Points[0].y()) + z.Points[2].y()) / 2;
    // The ellipse fills the box from (cx - r1, cy - r1) up to, not
    // including, (cx + r2, cy + r2).
    painter.drawEllipse(QRect(QPoint(cx - r1, cy - r1), QPoint(cx + r2 - 1, cy + r2 - 1)));
}

void THallPlan::DrawSeatMic(int seat, THallCanvas& canvas, int radius) const
{
    // Out-of-range or hidden seats and a canvas without an image draw nothing. The pen colour is
    // restored, but the brush colour stays as the circle set it.
    if (seat < 0 || seat >= SeatCount || Hidden(seat) || !canvas.Image)
        return;
    const QColor savedPen = canvas.PenColor;
    QPainter painter(canvas.Image);
    DrawMicCircle(painter, canvas, Seats[static_cast<std::size_t>(seat)], radius, false);
    canvas.PenColor = savedPen;
}

bool THallPlan::HallBoundsEmpty() const
{
    return HallBounds.Left > HallBounds.Right || HallBounds.Top > HallBounds.Bottom;
}

void THallPlan::WidenHallBounds(int margin)
{
    if (HallBoundsEmpty())
        return;
    // Margin 10 turns bounds (5,5,50,40) into (-5,-5,60,50); empty bounds stay empty.
    HallBounds = {HallBounds.Left - margin, HallBounds.Top - margin, HallBounds.Right + margin,
                  HallBounds.Bottom + margin};
}

void THallPlan::MoveHallToOrigin()
{
    if (HallBoundsEmpty())
        return;
    // Every seat moves, hidden special seats too, even though their corners were not counted in
    // the bounds. With Left -5 and Top 3 the shift is (5,-3), and Right 60 becomes 65.
    const QPoint shift(-HallBounds.Left, -HallBounds.Top);
    for (int i = 0; i < SeatCount; ++i)
        for (QPoint& corner : Seats[static_cast<std::size_t>(i)].Points)
            corner += shift;
    HallBounds = {0, 0, HallBounds.Right + shift.x(), HallBounds.Bottom + shift.y()};
}

QRect THallPlan::PlanRectToScreen(const TRect& r) const
{
    // An inverted rectangle, such as the empty HallBounds, maps to a null QRect.
    if (r.Left > r.Right || r.Top > r.Bottom)
        return {};
    return QRect(QPoint(ScreenCoord(r.Left), ScreenCoord(r.Top)), QPoint(ScreenCoord(r.Right), ScreenCoord(r.Bottom)));
}

void THallPlan::DrawSeat(int seat, std::int64_t color, THallCanvas& canvas, bool editMode, int radius,
                         bool number) const
{
    const TZone& z = Seats[static_cast<std::size_t>(seat)];
    // A colour of -1 means the seat's own colour; any other value is taken as BGR.
    const std::uint32_t bgr = color == -1 ? z.Color : static_cast<std::uint32_t>(color);
    if (editMode)
        canvas.Font = EditLabelFont();
    // The label sits at the midpoint of corners 0 and 3, computed in 64 bits, then 8 pixels to the
    // right.
    const QPoint label(ScreenCoord(double((std::int64_t(z.Points[0].x()) + z.Points[3].x()) / 2)) + 8,
                       ScreenCoord(double((std::int64_t(z.Points[0].y()) + z.Points[3].y()) / 2)));
    // A single seat is drawn with the single-seat pen width, shows its number only when asked, and
    // does not use its seat colour for a vote.
    DrawStyledSeat(canvas, seat, {ColorFromBGR(bgr), PenWidthSingle, label, false, number}, editMode, radius);
}

void THallPlan::DrawSeats(THallCanvas& canvas, bool editMode, int radius) const
{
    canvas.Font = EditLabelFont();
    for (int i = 0; i < SeatCount; ++i) {
        const TZone& z = Seats[static_cast<std::size_t>(i)];
        // All seats label at corner 0, always show their numbers, and use their seat colour for a
        // vote.
        const QPoint label(ScreenCoord(z.Points[0].x()) + 8, ScreenCoord(z.Points[0].y()));
        DrawStyledSeat(canvas, i, {ColorFromBGR(z.Color), PenWidthAll, label, true}, editMode, radius);
    }
}

int THallPlan::SeatAtPoint(int x, int y) const
{
    // The screen point is taken into plan coordinates and tested against the plan corners. The
    // search runs from the last seat down, so the seat drawn last, and lying on top, wins. Hidden
    // seats are tested too.
    const QPoint p(ScreenToPlan(x), ScreenToPlan(y));
    for (int i = SeatCount - 1; i >= 0; --i) {
        const auto& pts = Seats[static_cast<std::size_t>(i)].Points;
        if (PixelInPolygon(QPolygon({pts[0], pts[1], pts[2], pts[3]}), p.x(), p.y()))
            return i;
    }
    return -1;
}

int THallPlan::CornerAt(int x, int y, int tolerance, int& seat) const
{
    // With no match, seat is -1 and so is the result. Only the inner loop breaks, so the last seat
    // with a close corner wins. The test is strict: tolerance 3 accepts corners up to 2 pixels
    // away on each axis.
    int corner = -1;
    seat = -1;
    for (int i = 0; i < SeatCount; ++i) {
        const TPoints pts = GetSeatPoints(i);
        for (int j = 0; j < 4; ++j) {
            if (std::llabs(std::int64_t(pts[j].x()) - x) < tolerance &&
                std::llabs(std::int64_t(pts[j].y()) - y) < tolerance) {
                corner = j;
                seat = i;
                break;
            }
        }
    }
    return corner;
}

int THallPlan::EdgeAt(int x, int y, int& seat, int& corner1, int& corner2) const
{
    // Edge e runs from corner e to corner e + 1, the last one back to corner 0. The first match
    // returns e + 1, from 1 to 4; with -1 the out parameters are left as they were.
    for (int i = 0; i < SeatCount; ++i) {
        const TPoints pts = GetSeatPoints(i);
        for (int e = 0; e < 4; ++e) {
            if (PointOnSegment(QPoint(x, y), pts[e], pts[(e + 1) % 4])) {
                seat = i;
                corner1 = e;
                corner2 = (e + 1) % 4;
                return e + 1;
            }
        }
    }
    return -1;
}

void THallPlan::InvalidateCorner(const THallCanvas& canvas, int seat, int corner) const
{
    if (!canvas.Invalidate)
        return;
    // The corner is taken to the screen, then shifted by the canvas offset into the widget's
    // coordinates.
    const QPoint p = PointToScreen(Seats[static_cast<std::size_t>(seat)].Points[static_cast<std::size_t>(corner)]) +
                     canvas.Offset;
    // The 7 by 7 region from 3 before to 3 after the corner covers the 6 by 6 handle drawn in edit
    // mode.
    canvas.Invalidate(QRegion(QRect(p - QPoint(3, 3), p + QPoint(3, 3))));
}

} // namespace rudivi
