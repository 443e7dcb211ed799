// The hall plan being edited: the picture and the seat table read from the
// program's data folder, the drawing area's mode, the mouse work on corners,
// edges and seats, the seat and hall parameters, the address assignment and
// the save. Screen coordinates are those of the drawing area at the plan's
// scale; the window only forwards its events here.
#pragma once

#include "runtime/hallplan.h"

#include <QImage>
#include <QRegion>
#include <QSize>
#include <QString>

#include <optional>

namespace rudivi::editor {

enum class TMode { View, Edit, AddSeat };

// Outline colours ($00BBGGRR): a seat with a console address, one without,
// and the selected seat.
inline constexpr std::uint32_t kSeatWithAddress = 0x000080;
inline constexpr std::uint32_t kSeatWithoutAddress = 0xFF0000;
inline constexpr std::uint32_t kSelectedSeatColor = 0x0000FF;
inline constexpr std::uint32_t kDraggedSeatColor = 0xFF0000;
inline constexpr int kMicRadius = 5;
inline constexpr int kCornerTolerance = 3;

inline constexpr char kPlanChangedQuestion[] = "План был изменен.\nСохранить?";
inline constexpr char kTooManySeats[] = "В плане уже 200 мест: больше добавить нельзя";

// The number made of at most the three characters after the last "." of the
// address; -1 when there is no "." or they are not a number.
int ConsoleNumber(const QString& address);

struct TSeatParams {
    QString Rem;
    bool Special = false;
    int Mic = 1;
    QString IP;
};

class TPlanEditor {
public:
    // The plan and picture lie in programDir + "data/".
    explicit TPlanEditor(QString programDir);

    QString PictureFile() const;
    QString PlanFile() const;

    // Reads the picture and the plan. Each failure is returned as its reason
    // (the picture stays empty, the plan empty); a plan that could not be read
    // is copied to hall.pln.bak before the first save writes over it.
    QStringList Load();
    // Writes the plan atomically; the reason when it could not.
    std::optional<QString> Save();

    THallPlan& Plan() { return FPlan; }
    const THallPlan& Plan() const { return FPlan; }
    const QImage& Picture() const { return FPicture; }

    bool PlanChanged = false;
    int SelectedSeat = -1;
    int DragSeat = -1;
    int DragCorner = -1;
    int DragEdge = -1;
    int EdgeCorner1 = -1;
    int EdgeCorner2 = -1;
    int LastPlanX = 0;
    int LastPlanY = 0;
    int HintSeat = -1;
    QString SubnetPrefix;

    TMode Mode() const { return FMode; }
    // "Редактор": view <-> edit; from add-seat back to view.
    void ToggleEditor();
    void EnterAddSeat();

    double Scale() const { return FPlan.PlanScale; }
    void SetScale(double scale);
    // The drawing area: the picture's size times the scale.
    QSize PaintSize() const;
    // The picture scaled, all seats, then the selected seat in red. With an
    // area the picture is copied there only (the rest of target is left to
    // be ignored by the caller).
    void Paint(QImage& target, const QRect& area = QRect()) const;

    // Left button pressed at a screen point; true when the view must be repainted.
    // In add-seat mode a refused seat (the table is full) gives tooMany.
    bool Press(QPoint screen, bool* tooMany = nullptr);
    // Moved with the left button held; the screen region to repaint: the
    // squares around the moved corners where they were and where they are
    // now (empty: nothing moved). The seat itself is drawn at once with
    // DrawDragged.
    QRegion Drag(QPoint screen);
    // The dragged seat in blue over what target shows; the screen rectangle
    // drawn on (empty when nothing is dragged).
    QRect DrawDragged(QImage& target) const;
    void Release();
    // Moved without a button in view mode: the hint to show, or nothing to hide it.
    std::optional<QString> HintAt(QPoint screen);

    // "Удалить место".
    void DeleteSelected();

    TSeatParams Params(int seat) const;
    void ApplyParams(int seat, const TSeatParams& params);
    void ApplyHallParams(int rostrum, int chairman);
    // "Раздать IP" from the start address; false (and nothing changed) when
    // the number after the last "." is not an integer.
    bool AssignAddresses(const QString& start, QString* error = nullptr);

    // The outline colour a seat gets from its address.
    static std::uint32_t OutlineColor(const TZone& seat);

private:
    bool AddSeat(QPoint plan);
    void PressEdit(QPoint screen);
    QRegion MovedCorners() const;
    std::optional<QString> KeepUnreadablePlan();

    QString FDataDir;
    THallPlan FPlan;
    QImage FPicture;
    TMode FMode = TMode::View;
    bool FUnreadablePlan = false;
};

} // namespace rudivi::editor
