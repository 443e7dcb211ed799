/*
 * Holds one hall plan and its background picture for editing: Load reads both from the data
 * folder, the mouse methods move seat corners, edges or whole seats, and Save writes the plan
 * back. In edit mode, Press records what lies under the pointer in DragSeat, DragCorner, DragEdge
 * and the edge's two corners. Drag then uses those fields and Release clears them. Screen points
 * are turned into plan points at the plan's scale before any seat changes. Every method that
 * changes seats or hall parameters sets PlanChanged, and only a successful Save clears it.
 */
#include "tools/editor/plan_editor.h"

#include "runtime/datetime_format.h"
#include "runtime/myinifiles.h"
#include "runtime/str_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <cmath>
#include <exception>

namespace rudivi::editor {

int ConsoleNumber(const QString& address)
{
    const qsizetype dot = address.lastIndexOf(u'.');
    if (dot < 0)
        return -1;
    int value = 0;
    // For "10.0.0.1234" the dot is at index 6, the three characters after it are "123", and the
    // result is 123.
    if (!TryStrToInt(QStringView(address).mid(dot + 1, 3), value))
        return -1;
    return value;
}

// The trailing slash lets PictureFile and PlanFile append bare file names.
TPlanEditor::TPlanEditor(QString programDir)
    : FDataDir(QDir(programDir).filePath(QStringLiteral("data")) + u'/')
{
}

QString TPlanEditor::PictureFile() const { return FDataDir + u"hall.bpl"_qs; }

QString TPlanEditor::PlanFile() const { return FDataDir + u"hall.pln"_qs; }

std::uint32_t TPlanEditor::OutlineColor(const TZone& seat)
{
    return seat.IP.isEmpty() ? kSeatWithoutAddress : kSeatWithAddress;
}

QStringList TPlanEditor::Load()
{
    QStringList failures;
    // A failed picture read does not stop the plan read, so both reasons can come back together.
    if (!LoadBitmapFromFile(FPicture, PictureFile()))
        failures << u"Не удалось прочитать картинку зала "_qs + PictureFile();
    try {
        FPlan.LoadHallFile(PlanFile());
    } catch (const std::exception& e) {
        // The half-read plan is dropped for an empty one. The flag makes the next Save keep the
        // file that failed before writing over it.
        FPlan = THallPlan();
        FUnreadablePlan = true;
        failures << QString::fromUtf8(e.what());
    }
    // Whatever the file held, each seat is coloured by its address and given the request
    // microphone state.
    for (int i = 0; i < FPlan.SeatCount; ++i) {
        TZone& z = FPlan.Seats[static_cast<std::size_t>(i)];
        z.Color = OutlineColor(z);
        z.MicState = msRequest;
    }
    SelectedSeat = -1;
    // Width 2 is the pen at rest; PressEdit lowers it to 1 for a drag and Release puts it back.
    FPlan.PenWidthSingle = 2;
    FPlan.ResetPlanScale();
    return failures;
}

// The unreadable file is kept once, beside the plan, before a save replaces it.
std::optional<QString> TPlanEditor::KeepUnreadablePlan()
{
    if (!FUnreadablePlan || !QFileInfo::exists(PlanFile()))
        return std::nullopt;
    const QString backup = PlanFile() + u".bak"_qs;
    // QFile::copy does not overwrite an existing file, so an older backup is removed first.
    QFile::remove(backup);
    if (!QFile::copy(PlanFile(), backup))
        return u"Не удалось сохранить копию "_qs + backup;
    // Cleared only after a good copy, so later saves do not replace the backup with a file this
    // editor wrote.
    FUnreadablePlan = false;
    return std::nullopt;
}

std::optional<QString> TPlanEditor::Save()
{
    // A failed backup stops the save, leaving the unreadable file and PlanChanged as they were.
    if (auto failure = KeepUnreadablePlan())
        return failure;
    try {
        QDir().mkpath(FDataDir);
        FPlan.SaveHallFile(PlanFile());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    PlanChanged = false;
    return std::nullopt;
}

void TPlanEditor::ToggleEditor()
{
    // From AddSeat the mode is not View, so it goes to View. Seats are tinted in every mode but
    // Edit.
    FMode = FMode == TMode::View ? TMode::Edit : TMode::View;
    FPlan.TintSeats = FMode != TMode::Edit;
}

void TPlanEditor::EnterAddSeat()
{
    FMode = TMode::AddSeat;
    FPlan.TintSeats = true;
}

void TPlanEditor::SetScale(double scale) { FPlan.PlanScale = scale; }

QSize TPlanEditor::PaintSize() const
{
    // A null picture gives 0 by 0; the demo picture at its loaded scale gives 1200 by 720.
    return QSize(FPlan.PlanToScreen(FPicture.width()), FPlan.PlanToScreen(FPicture.height()));
}

void TPlanEditor::Paint(QImage& target, const QRect& area) const
{
    {
        // The painter ends at the closing brace, so the picture is finished before the seats are
        // drawn onto the same image.
        QPainter painter(&target);
        if (!area.isEmpty())
            painter.setClipRect(area);
        painter.fillRect(target.rect(), Qt::white);
        if (!FPicture.isNull())
            painter.drawImage(QRect(QPoint(0, 0), PaintSize()), FPicture);
    }
    THallCanvas canvas;
    canvas.Image = &target;
    const bool editMode = FMode == TMode::Edit;
    FPlan.DrawSeats(canvas, editMode, kMicRadius);
    if (SelectedSeat >= 0 && SelectedSeat < FPlan.SeatCount)
        // Red over its outline; its number stays the one DrawSeats wrote.
        FPlan.DrawSeat(SelectedSeat, kSelectedSeatColor, canvas, editMode, kMicRadius, false);
}

bool TPlanEditor::AddSeat(QPoint plan)
{
    // A full table adds nothing and leaves the selection as it is; Press reports this through
    // tooMany.
    if (FPlan.SeatCount >= kMaxSeats)
        return false;
    const int seat = FPlan.SeatCount++;
    TZone& z = FPlan.Seats[static_cast<std::size_t>(seat)];
    // Clearing the slot keeps values from a seat deleted earlier out of the new one.
    z = TZone();
    const int x = plan.x(), y = plan.y();
    // This is a 30 by 20 rectangle centred on the point. At plan (100, 50) its corners run
    // clockwise from (85, 40) to (115, 60).
    z.Points = {QPoint(x - 15, y - 10), QPoint(x + 15, y - 10), QPoint(x + 15, y + 10), QPoint(x - 15, y + 10)};
    z.Color = OutlineColor(z);
    z.MicState = msRequest;
    SelectedSeat = seat;
    PlanChanged = true;
    return true;
}

void TPlanEditor::PressEdit(QPoint screen)
{
    LastPlanX = FPlan.ScreenToPlan(screen.x());
    LastPlanY = FPlan.ScreenToPlan(screen.y());
    DragCorner = DragEdge = EdgeCorner1 = EdgeCorner2 = -1;
    int seat = -1;
    // A corner within kCornerTolerance wins over an edge, and an edge wins over the seat's inside.
    DragCorner = FPlan.CornerAt(screen.x(), screen.y(), kCornerTolerance, seat);
    if (DragCorner < 0) {
        DragEdge = FPlan.EdgeAt(screen.x(), screen.y(), seat, EdgeCorner1, EdgeCorner2);
        if (DragEdge < 0)
            seat = FPlan.SeatAtPoint(screen.x(), screen.y());
    }
    DragSeat = seat;
    // Pressing empty space keeps the old selection and leaves DragSeat at -1, so Drag then does
    // nothing.
    if (seat >= 0) {
        SelectedSeat = seat;
        FPlan.PenWidthSingle = 1;
    }
}

bool TPlanEditor::Press(QPoint screen, bool* tooMany)
{
    if (tooMany)
        *tooMany = false;
    switch (FMode) {
    case TMode::View: {
        const int seat = FPlan.SeatAtPoint(screen.x(), screen.y());
        // Pressing the seat that is already selected gives false, since nothing needs repainting.
        const bool changed = seat != SelectedSeat;
        SelectedSeat = seat;
        return changed;
    }
    case TMode::AddSeat: {
        const bool added = AddSeat(QPoint(FPlan.ScreenToPlan(screen.x()), FPlan.ScreenToPlan(screen.y())));
        if (tooMany)
            *tooMany = !added;
        return added;
    }
    case TMode::Edit:
        PressEdit(screen);
        return true;
    }
    return false;
}

// The squares around the corners the drag moves, at their present place.
QRegion TPlanEditor::MovedCorners() const
{
    QRegion region;
    THallCanvas canvas;
    canvas.Invalidate = [&region](const QRegion& square) { region += square; };
    for (int corner = 0; corner < 4; ++corner) {
        // With a corner grabbed, only that corner moves. With an edge grabbed, its two corners
        // move. With neither, the whole seat moves, so all four corners do.
        const bool moved = DragCorner >= 0 ? corner == DragCorner
                           : DragEdge >= 0 ? corner == EdgeCorner1 || corner == EdgeCorner2
                                           : true;
        if (moved)
            FPlan.InvalidateCorner(canvas, DragSeat, corner);
    }
    return region;
}

QRegion TPlanEditor::Drag(QPoint screen)
{
    // This covers both the case with no drag under way and a seat index made stale by a deletion.
    if (DragSeat < 0 || DragSeat >= FPlan.SeatCount)
        return {};
    const int x = FPlan.ScreenToPlan(screen.x());
    const int y = FPlan.ScreenToPlan(screen.y());
    // A move smaller than one plan pixel maps to the same plan point and changes nothing, not even
    // PlanChanged.
    if (x == LastPlanX && y == LastPlanY)
        return {};
    const QPoint delta(x - LastPlanX, y - LastPlanY);
    // The old squares are taken before the points change and the new ones after, so both the place
    // left and the place reached get repainted.
    QRegion region = MovedCorners();
    auto& points = FPlan.Seats[static_cast<std::size_t>(DragSeat)].Points;
    if (DragCorner >= 0) {
        points[static_cast<std::size_t>(DragCorner)] += delta;
    } else if (DragEdge >= 0) {
        points[static_cast<std::size_t>(EdgeCorner1)] += delta;
        points[static_cast<std::size_t>(EdgeCorner2)] += delta;
    } else {
        for (QPoint& p : points)
            p += delta;
    }
    PlanChanged = true;
    // The base moves with the pointer, so each call adds only the distance since the previous
    // call.
    LastPlanX = x;
    LastPlanY = y;
    return region + MovedCorners();
}

QRect TPlanEditor::DrawDragged(QImage& target) const
{
    if (DragSeat < 0 || DragSeat >= FPlan.SeatCount)
        return {};
    THallCanvas canvas;
    canvas.Image = &target;
    FPlan.DrawSeat(DragSeat, kDraggedSeatColor, canvas, FMode == TMode::Edit, kMicRadius, false);
    // The outline, the corner squares and the number beside corner 0 (which
    // the repaint of this area writes).
    const int margin = kCornerTolerance + 12;
    return QPolygon(FPlan.GetSeatPoints(DragSeat)).boundingRect().adjusted(-margin, -margin, margin + 40, margin);
}

void TPlanEditor::Release()
{
    DragSeat = DragCorner = DragEdge = EdgeCorner1 = EdgeCorner2 = -1;
    FPlan.PenWidthSingle = 2;
}

std::optional<QString> TPlanEditor::HintAt(QPoint screen)
{
    const int seat = FPlan.SeatAtPoint(screen.x(), screen.y());
    // The first move over a seat only records it and hides the hint. The hint shows on the next
    // move over that same seat.
    const bool same = seat >= 0 && seat == HintSeat;
    HintSeat = seat;
    if (!same)
        return std::nullopt;
    const TZone& z = FPlan.Seats[static_cast<std::size_t>(seat)];
    return u"Индекс: "_qs + QString::number(seat) + u"\n---------------------------------------"_qs +
           u"\nМикрофон: "_qs + QString::number(z.Mic) + u"\nПульт: "_qs +
           QString::number(ConsoleNumber(z.IP)) + u"\nIP адрес: "_qs + z.IP +
           u"\n---------------------------------------\n"_qs + z.Rem;
}

// The last seat takes the deleted seat's place; the rostrum and chairman
// follow the seat that moved, and lose a seat that is gone.
void TPlanEditor::DeleteSelected()
{
    if (FMode == TMode::AddSeat) {
        FMode = TMode::View;
        FPlan.TintSeats = true;
    }
    const int seat = SelectedSeat;
    if (seat < 0 || seat >= FPlan.SeatCount)
        return;
    const int last = FPlan.SeatCount - 1;
    // A rostrum or chairman on the deleted seat becomes -1; one on the last seat takes the deleted
    // index. When the last seat itself is deleted, the first test matches, so it becomes -1.
    auto follow = [&](int& index) {
        if (index == seat)
            index = -1;
        else if (index == last)
            index = seat;
    };
    follow(FPlan.Rostrum);
    follow(FPlan.Chairman);
    // Copying the last seat down keeps indices 0 to SeatCount - 1 filled without shifting the
    // rest.
    FPlan.Seats[static_cast<std::size_t>(seat)] = FPlan.Seats[static_cast<std::size_t>(last)];
    FPlan.Seats[static_cast<std::size_t>(last)] = TZone();
    FPlan.SeatCount = last;
    // Otherwise the selection stays at the same index, which now holds the seat that moved there.
    if (seat == last)
        SelectedSeat = -1;
    HintSeat = -1;
    PlanChanged = true;
}

TSeatParams TPlanEditor::Params(int seat) const
{
    const TZone& z = FPlan.Seats[static_cast<std::size_t>(seat)];
    // A seat without a microphone number shows 1, so confirming the dialog unchanged stores 1 and
    // marks the plan changed.
    return {z.Rem, z.Special, z.Mic == 0 ? 1 : z.Mic, z.IP};
}

void TPlanEditor::ApplyParams(int seat, const TSeatParams& params)
{
    TZone& z = FPlan.Seats[static_cast<std::size_t>(seat)];
    // A change is flagged only when some field differs, so reapplying the shown parameters leaves
    // PlanChanged alone.
    if (z.Rem != params.Rem || z.Mic != params.Mic || z.IP != params.IP || z.Special != params.Special)
        PlanChanged = true;
    z.Rem = params.Rem;
    z.Mic = params.Mic;
    z.IP = params.IP;
    z.Special = params.Special;
    z.Color = OutlineColor(z);
}

void TPlanEditor::ApplyHallParams(int rostrum, int chairman)
{
    if (FPlan.Rostrum != rostrum || FPlan.Chairman != chairman)
        PlanChanged = true;
    FPlan.Rostrum = rostrum;
    FPlan.Chairman = chairman;
}

bool TPlanEditor::AssignAddresses(const QString& start, QString* error)
{
    // Without a dot, dot is -1, the prefix is empty and the whole string must be a number.
    const qsizetype dot = start.lastIndexOf(u'.');
    const QString prefix = start.left(dot + 1);
    int number = 0;
    try {
        // The parse happens before any seat is touched, so a failure changes nothing.
        number = StrToInt(QStringView(start).mid(dot + 1));
    } catch (const EConvertError& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    for (int i = 0; i < FPlan.SeatCount; ++i) {
        TZone& z = FPlan.Seats[static_cast<std::size_t>(i)];
        if (z.IP.isEmpty())
            continue;
        z.IP = prefix + QString::number(number++);
    }
    PlanChanged = true;
    return true;
}

} // namespace rudivi::editor
