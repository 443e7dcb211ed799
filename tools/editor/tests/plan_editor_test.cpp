// The plan editor's logic: the demo plan round trip, the mouse work at two
// scales, adding and deleting seats, parameters, address assignment, saving.
#include "tools/editor/plan_editor.h"

#include "runtime/cp1251.h"
#include "runtime/tests/plan_text_cases.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace rudivi::editor {
namespace {

// RUDIVI_SOURCE_DIR is joined to the literal at compile time, so the demo files are read from the
// source tree.
const QString kDemoDir = QStringLiteral(RUDIVI_SOURCE_DIR "/testing/data/hall144/");

// An unreadable file gives an empty array, the same as an empty file.
QByteArray ReadAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    // ASSERT_TRUE returns from the function on failure, which gtest allows only in functions
    // returning void.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A program folder with data/hall.bpl and data/hall.pln.
class PlanEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own temporary program folder holding the demo picture as hall.bpl. A
        // plan file is there only after UseDemoPlan or a test's own write.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("data")));
        ASSERT_TRUE(QFile::copy(kDemoDir + u"hall144.png"_qs, Data(u"hall.bpl"_qs)));
    }
    QString Data(const QString& name) const { return dir.path() + u"/data/"_qs + name; }
    void UseDemoPlan() { ASSERT_TRUE(QFile::copy(kDemoDir + u"hall144.plan"_qs, Data(u"hall.pln"_qs))); }
    // A plan of n seats 40 by 20 in a row, seat i at x = 50 + 50 i, y = 100.
    TPlanEditor RowOf(int n)
    {
        TPlanEditor editor(dir.path());
        editor.Load();
        for (int i = 0; i < n; ++i) {
            editor.EnterAddSeat();
            editor.Press(QPoint(50 + 50 * i, 100));
        }
        // From add-seat mode ToggleEditor goes to view; with no seats added, the mode was never
        // left.
        if (n > 0)
            editor.ToggleEditor(); // back to view
        // The last added seat is selected and the plan marked changed, so both are reset to give
        // each test a clean start.
        editor.SelectedSeat = -1;
        editor.PlanChanged = false;
        return editor;
    }

    QTemporaryDir dir;
};

TEST(ConsoleNumberTest, TakesAtMostThreeCharactersAfterTheLastDot)
{
    const struct {
        const char* address;
        int number;
    } cases[] = {
        {"10.0.0.17", 17}, {"10.0.0.254", 254}, {"10.0.0.1234", 123}, {"10.0.0.", -1},
        {"10.0.0.z1", -1}, {"console", -1},   {"", -1},            {"a.b.7", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConsoleNumber(QString::fromUtf8(c.address)), c.number) << c.address;
}

// Loading and then saving without a change must reproduce the demo file exactly.
TEST_F(PlanEditorTest, DemoPlanLoadedAndSavedIsByteForByteTheSame)
{
    UseDemoPlan();
    TPlanEditor editor(dir.path());
    EXPECT_TRUE(editor.Load().isEmpty());
    EXPECT_EQ(editor.Plan().SeatCount, 144);
    EXPECT_EQ(editor.PaintSize(), QSize(1200, 720));
    ASSERT_FALSE(editor.Save().has_value());
    EXPECT_EQ(ReadAll(Data(u"hall.pln"_qs)), ReadAll(kDemoDir + u"hall144.plan"_qs));
}

TEST_F(PlanEditorTest, LoadColoursSeatsByAddressAndShowsRequestMicrophones)
{
    UseDemoPlan();
    TPlanEditor editor(dir.path());
    editor.Load();
    for (int i = 0; i < editor.Plan().SeatCount; ++i) {
        const TZone& z = editor.Plan().Seats[static_cast<std::size_t>(i)];
        EXPECT_EQ(z.Color, z.IP.isEmpty() ? kSeatWithoutAddress : kSeatWithAddress);
        EXPECT_EQ(z.MicState, msRequest);
    }
}

TEST_F(PlanEditorTest, AddedSeatSurroundsThePointInPlanCoordinates)
{
    TPlanEditor editor(dir.path());
    editor.Load();
    editor.EnterAddSeat();
    // At scale 2 the screen point (200, 100) is plan (100, 50). The corners lie 15 across and 10
    // up or down from it.
    editor.SetScale(2.0);
    ASSERT_TRUE(editor.Press(QPoint(200, 100)));
    ASSERT_EQ(editor.Plan().SeatCount, 1);
    const auto& p = editor.Plan().Seats[0].Points;
    EXPECT_EQ(p[0], QPoint(85, 40));
    EXPECT_EQ(p[1], QPoint(115, 40));
    EXPECT_EQ(p[2], QPoint(115, 60));
    EXPECT_EQ(p[3], QPoint(85, 60));
    EXPECT_EQ(editor.SelectedSeat, 0);
    EXPECT_TRUE(editor.PlanChanged);
}

// A drag in edit mode moves a corner, an edge or the whole seat by the
// distance in plan coordinates, at either scale.
TEST_F(PlanEditorTest, DragMovesCornerEdgeOrSeatAtScalesOneAndTwo)
{
    const struct {
        const char* what;
        QPoint grab; // plan coordinates on the seat at (100, 100): corners (85,90)..(115,110)
        std::array<bool, 4> moved;
    } cases[] = {
        {"corner 1", QPoint(115, 90), {false, true, false, false}},
        {"edge 2-3", QPoint(100, 110), {false, false, true, true}},
        {"seat", QPoint(100, 100), {true, true, true, true}},
    };
    // At scale 2 the same plan move needs twice the screen distance, which checks that Drag
    // converts to plan coordinates.
    for (const double scale : {1.0, 2.0}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at scale " + std::to_string(scale));
            TPlanEditor editor(dir.path());
            editor.Load();
            editor.EnterAddSeat();
            // The seat is added before the scale is set, so its plan corners are the ones in the
            // grab comment at both scales.
            editor.Press(QPoint(100, 100));
            // From add-seat mode the first toggle reaches view and the second reaches edit.
            editor.ToggleEditor(); // back to view
            editor.ToggleEditor(); // edit
            ASSERT_EQ(editor.Mode(), TMode::Edit);
            editor.SetScale(scale);
            editor.PlanChanged = false;
            const auto before = editor.Plan().Seats[0].Points;
            // The grab point is converted at the current scale, so the press lands on the same
            // corner, edge or inside at either scale.
            const QPoint grab(editor.Plan().PlanToScreen(c.grab.x()), editor.Plan().PlanToScreen(c.grab.y()));
            editor.Press(grab);
            EXPECT_EQ(editor.DragSeat, 0);
            EXPECT_EQ(editor.Plan().PenWidthSingle, 1);
            // step screen pixels are 10 plan pixels at either scale, so a drag by (step, 2 step)
            // moves the seat by plan (10, 20).
            const int step = static_cast<int>(10 * scale);
            // Only the squares around the moved corners are drawn afresh,
            // where they were and where they are now.
            const auto squares = [&](const std::array<QPoint, 4>& corners) {
                QRegion region;
                for (int j = 0; j < 4; ++j) {
                    const QPoint p = editor.Plan().PointToScreen(corners[j]);
                    if (c.moved[j])
                        region += QRect(p - QPoint(3, 3), p + QPoint(3, 3));
                }
                return region;
            };
            const QRegion repainted = editor.Drag(grab + QPoint(step, 2 * step));
            EXPECT_EQ(repainted, squares(before) + squares(editor.Plan().Seats[0].Points));
            editor.Release();
            EXPECT_EQ(editor.Plan().PenWidthSingle, 2);
            EXPECT_TRUE(editor.PlanChanged);
            const auto after = editor.Plan().Seats[0].Points;
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(after[j], before[j] + (c.moved[j] ? QPoint(10, 20) : QPoint())) << "corner " << j;
        }
    }
}

TEST_F(PlanEditorTest, DragWithinOnePlanPixelChangesNothing)
{
    TPlanEditor editor = RowOf(1);
    editor.ToggleEditor();
    editor.SetScale(2.0);
    // At scale 2, screen (100, 200) is the seat's centre at plan (50, 100).
    editor.Press(QPoint(100, 200));
    EXPECT_TRUE(editor.Drag(QPoint(101, 200)).isEmpty()); // 50.5 rounds to 50
    EXPECT_FALSE(editor.PlanChanged);
}

TEST_F(PlanEditorTest, PressInViewModeSelectsOnlyAndSaysWhenTheSelectionChanged)
{
    TPlanEditor editor = RowOf(2);
    EXPECT_TRUE(editor.Press(QPoint(50, 100)));
    EXPECT_EQ(editor.SelectedSeat, 0);
    // This point is still inside seat 0, so the selection does not change.
    EXPECT_FALSE(editor.Press(QPoint(52, 101)));
    // No seat is here, so the selection becomes -1, which is a change.
    EXPECT_TRUE(editor.Press(QPoint(5, 5)));
    EXPECT_EQ(editor.SelectedSeat, -1);
    EXPECT_FALSE(editor.PlanChanged);
}

TEST_F(PlanEditorTest, DeletingSeatThreeOfTenMovesTheLastIntoItsPlace)
{
    TPlanEditor editor = RowOf(10);
    const TZone last = editor.Plan().Seats[9];
    editor.SelectedSeat = 3;
    editor.DeleteSelected();
    EXPECT_EQ(editor.Plan().SeatCount, 9);
    // The selection stays at index 3, which now holds what was seat 9.
    EXPECT_EQ(editor.SelectedSeat, 3);
    EXPECT_EQ(editor.Plan().Seats[3].Points, last.Points);
    EXPECT_TRUE(editor.PlanChanged);
}

TEST_F(PlanEditorTest, DeletingTheOnlySeatLeavesNothingSelected)
{
    TPlanEditor editor = RowOf(1);
    // Deleting from add-seat mode also returns to view. The only seat is the last one, so nothing
    // stays selected.
    editor.EnterAddSeat();
    editor.SelectedSeat = 0;
    editor.DeleteSelected();
    EXPECT_EQ(editor.Plan().SeatCount, 0);
    EXPECT_EQ(editor.SelectedSeat, -1);
    EXPECT_EQ(editor.Mode(), TMode::View);
}

TEST_F(PlanEditorTest, RostrumAndChairmanFollowTheSeatThatMoves)
{
    const struct {
        int deleted, rostrum, chairman, rostrumAfter, chairmanAfter;
    } cases[] = {
        {3, 9, 3, 3, -1}, // the last moves into 3; the chairman's seat is gone
        {9, 9, 0, -1, 0}, // the last itself deleted
        {0, 4, 5, 4, 5},  // others stay
    };
    for (const auto& c : cases) {
        TPlanEditor editor = RowOf(10);
        editor.ApplyHallParams(c.rostrum, c.chairman);
        editor.SelectedSeat = c.deleted;
        editor.DeleteSelected();
        EXPECT_EQ(editor.Plan().Rostrum, c.rostrumAfter) << c.deleted;
        EXPECT_EQ(editor.Plan().Chairman, c.chairmanAfter) << c.deleted;
    }
}

TEST_F(PlanEditorTest, SeatAddedAfterADeletionIsBlank)
{
    TPlanEditor editor = RowOf(3);
    TZone& z = editor.Plan().Seats[2];
    // Camera and Preset are set as well, to show that fields the parameters do not cover are also
    // cleared.
    z.Mic = 5, z.IP = u"10.0.0.5"_qs, z.Rem = u"x"_qs, z.Camera = 2, z.Preset = 3;
    editor.SelectedSeat = 2;
    editor.DeleteSelected();
    editor.EnterAddSeat();
    // The new seat takes index 2, the slot the deletion freed.
    editor.Press(QPoint(400, 300));
    const TZone& added = editor.Plan().Seats[2];
    EXPECT_EQ(added.Mic, 0);
    EXPECT_TRUE(added.IP.isEmpty());
    EXPECT_TRUE(added.Rem.isEmpty());
    EXPECT_EQ(added.Camera, 0);
    EXPECT_EQ(added.Preset, 0);
}

TEST_F(PlanEditorTest, TheTwoHundredAndFirstSeatIsRefused)
{
    TPlanEditor editor = RowOf(0);
    editor.EnterAddSeat();
    // It starts true, so each ASSERT_FALSE proves that Press cleared it.
    bool refused = true;
    for (int i = 0; i < kMaxSeats; ++i) {
        // Each press is at a different x and, still in add-seat mode, adds one seat.
        editor.Press(QPoint(10 + i, 10), &refused);
        ASSERT_FALSE(refused);
    }
    EXPECT_FALSE(editor.Press(QPoint(500, 500), &refused));
    EXPECT_TRUE(refused);
    EXPECT_EQ(editor.Plan().SeatCount, kMaxSeats);
}

TEST_F(PlanEditorTest, ParamsOfASeatWithoutMicrophoneShowOneAndConfirmingStoresIt)
{
    TPlanEditor editor = RowOf(1);
    TSeatParams shown = editor.Params(0);
    EXPECT_EQ(shown.Mic, 1);
    // Confirming the shown 1 stores it, which differs from the stored 0 and so counts as a change.
    editor.ApplyParams(0, shown);
    EXPECT_EQ(editor.Plan().Seats[0].Mic, 1);
    EXPECT_TRUE(editor.PlanChanged);
    editor.PlanChanged = false;
    shown.IP = u"10.0.0.3"_qs;
    editor.ApplyParams(0, shown);
    EXPECT_EQ(editor.Plan().Seats[0].Color, kSeatWithAddress);
    editor.PlanChanged = false;
    editor.ApplyParams(0, editor.Params(0));
    EXPECT_FALSE(editor.PlanChanged);
}

TEST_F(PlanEditorTest, AddressesAreDealtInTableOrderToSeatsThatHaveOne)
{
    TPlanEditor editor = RowOf(4);
    editor.Plan().Seats[0].IP = u"1.1.1.1"_qs;
    editor.Plan().Seats[2].IP = u"1.1.1.1"_qs;
    // "x" still counts as an address, since only emptiness is checked.
    editor.Plan().Seats[3].IP = u"x"_qs;
    ASSERT_TRUE(editor.AssignAddresses(u"10.0.5.7"_qs));
    EXPECT_EQ(editor.Plan().Seats[0].IP, u"10.0.5.7"_qs);
    EXPECT_TRUE(editor.Plan().Seats[1].IP.isEmpty());
    EXPECT_EQ(editor.Plan().Seats[2].IP, u"10.0.5.8"_qs);
    EXPECT_EQ(editor.Plan().Seats[3].IP, u"10.0.5.9"_qs);
    EXPECT_TRUE(editor.PlanChanged);

    editor.PlanChanged = false;
    QString error;
    EXPECT_FALSE(editor.AssignAddresses(u"10.0.5.x"_qs, &error));
    // The message comes from StrToInt and names only the text after the last dot.
    EXPECT_EQ(error, u"'x' is not a valid integer value"_qs);
    EXPECT_EQ(editor.Plan().Seats[0].IP, u"10.0.5.7"_qs);
    EXPECT_FALSE(editor.PlanChanged);
}

TEST_F(PlanEditorTest, HintShowsOnTheSecondMoveOverTheSameSeat)
{
    TPlanEditor editor = RowOf(2);
    TZone& z = editor.Plan().Seats[1];
    z.Mic = 12, z.IP = u"10.0.0.42"_qs, z.Rem = u"Ряд 1"_qs;
    // The first move only records seat 1.
    EXPECT_FALSE(editor.HintAt(QPoint(100, 100)).has_value());
    // A second move, one pixel on and over the same seat, shows the hint.
    const auto hint = editor.HintAt(QPoint(101, 100));
    ASSERT_TRUE(hint.has_value());
    EXPECT_EQ(*hint, u"Индекс: 1\n---------------------------------------\nМикрофон: 12\nПульт: 42\n"
                     u"IP адрес: 10.0.0.42\n---------------------------------------\nРяд 1"_qs);
    // Seat 0 is a different seat, so the hint hides.
    EXPECT_FALSE(editor.HintAt(QPoint(50, 100)).has_value());
    EXPECT_FALSE(editor.HintAt(QPoint(5, 5)).has_value());
}

TEST_F(PlanEditorTest, FailedSaveSaysWhyAndKeepsThePlanChanged)
{
    TPlanEditor editor = RowOf(1);
    // A folder at the plan's path makes the write fail.
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"data/hall.pln"_qs)); // a folder where the file should be
    editor.PlanChanged = true;
    const auto failure = editor.Save();
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_TRUE(editor.PlanChanged);
}

TEST_F(PlanEditorTest, UnreadablePlanIsKeptAsBackupBeforeTheFirstSave)
{
    // These are bytes the plan reader refuses; nothing else about them matters here.
    const QByteArray broken = "[\xcc\xe5\xf1\xf2\xe0]\r\n\xca\xee\xeb\xe8\xf7\xe5\xf1\xf2\xe2\xee=1\r\nX-0-0=abc\r\n";
    WriteAll(Data(u"hall.pln"_qs), broken);
    TPlanEditor editor(dir.path());
    // The picture is present, so the one failure is the plan's.
    EXPECT_EQ(editor.Load().size(), 1);
    EXPECT_EQ(editor.Plan().SeatCount, 0);
    editor.EnterAddSeat();
    editor.Press(QPoint(100, 100));
    ASSERT_FALSE(editor.Save().has_value());
    EXPECT_EQ(ReadAll(Data(u"hall.pln.bak"_qs)), broken);
    // The editor is still in add-seat mode, so this press adds a second seat.
    editor.Press(QPoint(200, 100));
    ASSERT_FALSE(editor.Save().has_value());
    // The second save must not replace the backup with the plan written by the first.
    EXPECT_EQ(ReadAll(Data(u"hall.pln.bak"_qs)), broken);
    TPlanEditor reread(dir.path());
    // The file the editor saved reads cleanly and holds both seats.
    EXPECT_TRUE(reread.Load().isEmpty());
    EXPECT_EQ(reread.Plan().SeatCount, 2);
}

// The Editor's plan file in Windows-1251 with every line end: read; a
// hostile one is reported naming its key, and the editor starts empty.
TEST_F(PlanEditorTest, EveryLineEndReadsAndAHostilePlanIsReported)
{
    for (const rudivi::testing::TPlanTextCase& c : rudivi::testing::PlanTextCases()) {
        SCOPED_TRACE(c.what);
        WriteAll(Data(u"hall.pln"_qs), ToCp1251(c.text));
        TPlanEditor editor(dir.path());
        const QStringList failures = editor.Load();
        // An empty refusedKey marks a text that must read without failure.
        if (c.refusedKey.isEmpty()) {
            EXPECT_TRUE(failures.isEmpty()) << failures.join(u'|').toStdString();
            ASSERT_EQ(editor.Plan().SeatCount, 2);
            EXPECT_EQ(editor.Plan().Seats[1].Rem, u"Трибуна"_qs);
        } else {
            ASSERT_EQ(failures.size(), 1);
            EXPECT_TRUE(failures[0].contains(c.refusedKey)) << failures[0].toStdString();
            EXPECT_EQ(editor.Plan().SeatCount, 0);
        }
    }
}

TEST_F(PlanEditorTest, MissingPictureIsReported)
{
    QFile::remove(Data(u"hall.bpl"_qs));
    TPlanEditor editor(dir.path());
    EXPECT_EQ(editor.Load().size(), 1);
    // Without a picture, the drawing area is 0 by 0.
    EXPECT_EQ(editor.PaintSize(), QSize(0, 0));
}

TEST_F(PlanEditorTest, PaintDrawsTheSelectedSeatInRed)
{
    TPlanEditor editor = RowOf(1);
    editor.SelectedSeat = 0;
    QImage image(editor.PaintSize(), QImage::Format_RGB32);
    editor.Paint(image);
    // The top edge of the seat at (50, 100) runs at y 90 from x 35 to 65.
    EXPECT_EQ(QColor(image.pixel(50, 90)), QColor(255, 0, 0));
    editor.SelectedSeat = -1;
    editor.Paint(image);
    // Without the selection the outline is kSeatWithoutAddress, 0xFF0000. Read as $00BBGGRR, that
    // is blue.
    EXPECT_EQ(QColor(image.pixel(50, 90)), QColor(0, 0, 255));
}

} // namespace
} // namespace rudivi::editor
