// The hall plan: the table of up to 200 seats that every program showing or
// editing the hall keeps, read from and written to the plan text (a settings
// file), the hall picture, and the drawing of the seats over it: outlines
// tinted over the picture, the microphone state as a filled circle, and in the
// plan editor seat numbers and corner handles with their hit tests.
#pragma once

#include "runtime/myinifiles.h"
#include "runtime/vocabulary.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QVector>

#include <array>
#include <cstdint>
#include <functional>

class QIODevice;
class QPainter;

namespace rudivi {

inline constexpr int kMaxSeats = 200;
// The largest plan file the programs read.
inline constexpr qint64 kMaxHallFileBytes = 4 * 1024 * 1024;

// Colours as $00BBGGRR values.
inline constexpr std::uint32_t kSeatColorOrange = 0x0080FF;
inline constexpr std::uint32_t kMicColorAbsent = 0x000000; // black
inline constexpr std::uint32_t kMicColorOn = 0x0000FF;     // red
inline constexpr std::uint32_t kMicColorOff = 0xC0C0C0;    // silver
inline constexpr std::uint32_t kMicColorRequest = 0x00FF00; // lime
inline constexpr std::uint32_t kEditLabelColor = 0x008000; // green

// The plan text's section and key names.
inline constexpr char16_t kPlanSeats[] = u"Места";
inline constexpr char16_t kPlanCount[] = u"Количество";
inline constexpr char16_t kPlanHall[] = u"Зал";
inline constexpr char16_t kPlanRostrum[] = u"Трибуна";
inline constexpr char16_t kPlanChairman[] = u"Председатель";

// One seat of the hall plan.
struct TZone {
    std::array<QPoint, 4> Points{}; // corners in plan coordinates, 0 and 2 opposite
    std::uint32_t Color = kSeatColorOrange; // outline, $00BBGGRR
    QString Rem;       // the seat's name
    QString SchemaRem; // the name the current hall schema gives it
    int Mic = 0;       // microphone number, 0 for none
    TMicState MicState = msAbsent;
    std::uint16_t MicType = 0;
    int Time = 0;
    bool BlackList = false;
    QString IP; // the address of the seat's console
    int Card = -1;
    TVote Vote = vtNone;
    bool Call = false;
    bool Special = false; // not drawn, not in the bounds while special seats are hidden
    bool Notebook = false;
    std::uint16_t Camera = 0;
    std::uint16_t Preset = 0;
};

using TPoints = QVector<QPoint>;

// The lines of a plan text: split at CR LF, LF or CR, a last line without
// its end being a line as well. Every program splits the plan text here.
QStringList HallPlanLines(const QString& text);

// The surface the seats are drawn on, with the drawing state the routines
// read and change (pen, brush, font), like a canvas.
struct THallCanvas {
    QImage* Image = nullptr;
    QColor PenColor = Qt::black;
    int PenWidth = 1;
    bool BrushSolid = true;
    QColor BrushColor = Qt::white;
    QFont Font;
    // Where the surface sits inside the main form, and the form's
    // invalidation (for redraws that only invalidate); both optional.
    QPoint Offset;
    std::function<void(const QRegion&)> Invalidate;
};

// SegmentSide results.
enum TSegmentSide { ssOffLine = 0, ssBeforeStart = 1, ssOnSegment = 2, ssBeyondEnd = 3 };

// Where point Q lies against the segment P1-P2: off its line (0), before its
// start (1), on it (2), beyond its end (3). A point counts as on the line
// when its cross product is at most the larger of |dx| and |dy|, that is
// within about a pixel. A zero-length segment is hit only within one pixel.
int SegmentSide(QPoint p1, QPoint p2, QPoint q);
bool PointOnSegment(QPoint q, QPoint p1, QPoint p2);

// The hall picture: its kind is told by its first two bytes ("BM" bitmap,
// $89 $50 PNG, $FF $D8 JPEG). Another start, or data that does not decode,
// leaves the image as it was; false then.
// LoadBitmapFromStream then sets the image to 24 bits per pixel in every case.
bool LoadBitmapFromStream(QImage& bitmap, QIODevice& stream);
bool LoadGraphicFromStream(QImage& picture, QIODevice& stream);
bool LoadBitmapFromFile(QImage& bitmap, const QString& fileName);

// A program's hall plan: the seat table, the rostrum and chairman seats, the
// bounds, the scale and the drawing switches.
class THallPlan {
public:
    THallPlan();

    std::array<TZone, kMaxSeats> Seats{};
    int SeatCount = 0;
    // As the plan text holds them; RostrumSeat/ChairmanSeat check the range.
    int Rostrum = 0;
    int Chairman = 0;
    TRect HallBounds;
    double PlanScale = 1.0;
    bool TintSeats = true;
    bool DrawOutlines = true;
    bool ShowSpecial = true;
    int PenWidthSingle = 3;
    int PenWidthAll = 2;
    // The microphone circle's fill by state (absent, on, off, request),
    // $00BBGGRR; a display may set its own.
    std::array<std::uint32_t, 4> MicColors{kMicColorAbsent, kMicColorOn, kMicColorOff, kMicColorRequest};

    // The rostrum and chairman seats, -1 when the plan names no seat of the table.
    int RostrumSeat() const;
    int ChairmanSeat() const;

    // The one reader of a plan text, for every program. A text that does
    // not read (a number that is no 32-bit integer, a key cut before its
    // value, a seat count below 0, a line that cannot be read) leaves the
    // plan as it was and returns why, in Russian, for the log; empty when
    // the plan was read.
    QString LoadHallText(const QString& text);
    // A missing file gives an empty table; a file that does not read throws
    // EConvertError with LoadHallText's reason. SaveHallFile throws
    // EMyIniFile when the file cannot be written (it then keeps its old text).
    void LoadHallFile(const QString& fileName);
    void SaveHallFile(const QString& fileName) const;
    // A plan of more than 200 seats loads the first 200 and logs it. A value
    // that does not read throws EConvertError (LoadHallText catches it).
    void LoadHallLayout(TMyIniFile& ini);
    void SaveHallLayout(TMyIniFile& ini) const;

    int PlanToScreen(double v) const;
    int ScreenToPlan(double v) const;
    QPoint PointToScreen(QPoint p) const;
    TPoints GetSeatPoints(int seat) const;
    void ResetPlanScale() { PlanScale = 1.0; }

    void DrawSeatPolygon(THallCanvas& canvas, int seat, bool invalidateOnly) const;
    // color -1: the seat's own colour. Without `number` the edit-mode number
    // is left out: a seat drawn again over DrawSeats (the Editor's selected
    // or dragged seat) keeps the one number DrawSeats wrote.
    void DrawSeat(int seat, std::int64_t color, THallCanvas& canvas, bool editMode, int radius,
                  bool number = true) const;
    void DrawSeats(THallCanvas& canvas, bool editMode, int radius) const;
    // One seat's microphone circle after a state change: skipped for a hidden
    // special seat; the brush by MicState (the four circle colours; other
    // states keep the brush), black pen, the pen colour kept. Drawn also for
    // a seat without a microphone.
    void DrawSeatMic(int seat, THallCanvas& canvas, int radius) const;

    // The hall's bounds hold no seat yet (the empty sentinel).
    bool HallBoundsEmpty() const;
    // The bounds widened by margin plan units on every side.
    void WidenHallBounds(int margin);
    // Every seat corner moved by minus the bounds' left and top, and the
    // bounds moved to (0, 0). Nothing for empty bounds.
    void MoveHallToOrigin();
    // A plan rectangle on the screen: each coordinate times the plan scale,
    // rounded (right and bottom as given, not one past); empty for the empty
    // sentinel.
    QRect PlanRectToScreen(const TRect& r) const;

    // Hit tests in screen coordinates of the drawing surface.
    int SeatAtPoint(int x, int y) const;
    int CornerAt(int x, int y, int tolerance, int& seat) const;
    int EdgeAt(int x, int y, int& seat, int& corner1, int& corner2) const;
    void InvalidateCorner(const THallCanvas& canvas, int seat, int corner) const;

private:
    struct TSeatStyle {
        QColor pen;
        int penWidth;
        QPoint label; // screen position of the edit-mode number
        bool voteUsesSeatColor;
        bool number = true; // the edit-mode number is written
    };
    void DrawStyledSeat(THallCanvas& canvas, int seat, const TSeatStyle& style, bool editMode, int radius) const;
    void DrawMicCircle(QPainter& painter, THallCanvas& canvas, const TZone& z, int radius,
                       bool voteUsesSeatColor) const;
    static constexpr int kScreenLimit = 1 << 24;
    int ScreenCoord(double v) const;
    void WidenBounds(QPoint p);
    bool Hidden(int seat) const;
};

} // namespace rudivi
