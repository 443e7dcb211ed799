// Editor's window on the offscreen platform: the menu and the mouse reach the
// plan, the closing question keeps the window open when the plan is not saved.
#include "tools/editor/app/editor_forms.h"

#include "runtime/numbers.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QSpinBox>
#include <QToolTip>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

namespace rudivi::editor {
namespace {

// Each test gets a temporary program folder holding copies of the demo hall picture and plan under
// data, plus scripted answers for the forms' questions.
class EditorFormTest : public testing::TWidgetTest {
protected:
    void SetUp() override
    {
        TWidgetTest::SetUp();
        ASSERT_TRUE(QDir(dir.path()).mkpath(u"data"_qs));
        const QString demo = QStringLiteral(RUDIVI_SOURCE_DIR "/testing/data/hall144/");
        // The tests work on copies, so saving or breaking the plan file leaves the demo data
        // alone.
        ASSERT_TRUE(QFile::copy(demo + u"hall144.png"_qs, dir.path() + u"/data/hall.bpl"_qs));
        ASSERT_TRUE(QFile::copy(demo + u"hall144.plan"_qs, dir.path() + u"/data/hall.pln"_qs));
        auto scripted = std::make_unique<TScriptedQuestions>();
        questions = scripted.get();
        // The scripted answerer replaces the global one, and TearDown puts previous back so later
        // tests get the original.
        previous = SetQuestions(std::move(scripted));
    }
    void TearDown() override
    {
        SetQuestions(std::move(previous));
        TWidgetTest::TearDown();
    }

    // Shows the window in the editor's mode, its events handled.
    static void ShowEditing(TformMain& form)
    {
        form.show();
        // Show's events are handled before the switch to edit mode, so the first paint has run and
        // FShown exists.
        QApplication::processEvents();
        form.Item(u"Редактор"_qs)->trigger();
        QApplication::processEvents();
    }
    void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        // The global position comes from mapToGlobal because the hint uses the event's global
        // position.
        QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
    void Key(QWidget* w, int key)
    {
        // Digit keys carry their character as text; Esc carries none.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Escape ? QString() : QString(QChar(key)));
        QApplication::sendEvent(w, &press);
    }
    bool TryClose(TformMain& form)
    {
        QCloseEvent event;
        QApplication::sendEvent(&form, &event);
        // Tells whether the window would close, since closeEvent accepts or ignores the event.
        return event.isAccepted();
    }

    QTemporaryDir dir;
    TScriptedQuestions* questions = nullptr;
    std::unique_ptr<TQuestions> previous;
};

TEST_F(EditorFormTest, MenuAndMouseMoveACornerAtScaleTwo)
{
    TformMain form(dir.path());
    // At scale 1 the area is the hall picture's size, 1200x720.
    EXPECT_EQ(form.PaintBox1()->size(), QSize(1200, 720));
    form.Item(u"Увеличить в 2 раза"_qs)->trigger();
    EXPECT_EQ(form.PaintBox1()->size(), QSize(2400, 1440));
    form.Item(u"Редактор"_qs)->trigger();
    EXPECT_TRUE(form.Item(u"Редактор"_qs)->isChecked());
    EXPECT_EQ(form.Editor().Mode(), TMode::Edit);
    const QPoint corner = form.Editor().Plan().PointToScreen(form.Editor().Plan().Seats[0].Points[0]);
    const QPoint before = form.Editor().Plan().Seats[0].Points[0];
    // A screen move of (8,4) at scale 2 is a plan move of (4,2); a press one pixel inside the
    // corner still moves that corner.
    Mouse(form.PaintBox1(), QEvent::MouseButtonPress, corner + QPoint(1, 1), Qt::LeftButton, Qt::LeftButton);
    Mouse(form.PaintBox1(), QEvent::MouseMove, corner + QPoint(9, 5), Qt::NoButton, Qt::LeftButton);
    Mouse(form.PaintBox1(), QEvent::MouseButtonRelease, corner + QPoint(9, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(form.Editor().Plan().Seats[0].Points[0], before + QPoint(4, 2));
    EXPECT_EQ(form.Editor().SelectedSeat, 0);
    EXPECT_TRUE(form.Editor().PlanChanged);
}

// While a seat is dragged only the squares around its moved corners are
// drawn afresh; the seat itself is drawn in blue at once where it now is.
// The release draws the whole area afresh.
TEST_F(EditorFormTest, DraggedSeatIsDrawnInBlueAtOnceAndOnlyTheCornerSquaresAreRepainted)
{
    TformMain form(dir.path());
    ShowEditing(form);
    TPaintBox* box = form.PaintBox1();
    const THallPlan& plan = form.Editor().Plan();
    const auto corners = plan.Seats[0].Points;
    const QPoint topMiddle = plan.PointToScreen((corners[0] + corners[1]) / 2);
    const QPoint inside = plan.PointToScreen((corners[0] + corners[2]) / 2);
    ASSERT_GT(corners[1].x() - corners[0].x(), 20); // the middle is clear of the corner squares
    ASSERT_EQ(corners[0].y(), corners[1].y());
    const QPoint shift(0, 40);

    Mouse(box, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    // A press inside the seat, away from its corners and edges, drags the whole seat, with no
    // corner and no edge.
    ASSERT_EQ(form.Editor().DragSeat, 0);
    ASSERT_EQ(form.Editor().DragCorner, -1);
    ASSERT_EQ(form.Editor().DragEdge, -1);
    // The pixel under the old top edge, taken before the move and compared after it.
    const QColor pressed = box->Shown().pixelColor(topMiddle);
    Mouse(box, QEvent::MouseMove, inside + shift, Qt::NoButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(plan.Seats[0].Points[0], corners[0] + shift);
    // At scale 1 the plan shift (0,40) is also the screen shift, and DrawDragged puts the moved
    // outline in blue straight into the shown picture.
    EXPECT_EQ(box->Shown().pixelColor(topMiddle + shift), QColor(0, 0, 255));
    // Away from the corner squares the old outline is not drawn afresh.
    EXPECT_EQ(box->Shown().pixelColor(topMiddle), pressed);

    Mouse(box, QEvent::MouseButtonRelease, inside + shift, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    // A full fresh drawing for comparison; only the visible part is compared, since only that part
    // was painted.
    QImage fresh(box->size(), QImage::Format_RGB32);
    form.Editor().Paint(fresh);
    const QRect seen = box->visibleRegion().boundingRect();
    EXPECT_EQ(box->Shown().copy(seen), fresh.copy(seen));
    EXPECT_EQ(box->Shown().pixelColor(topMiddle + shift), QColor(255, 0, 0)); // selected
    // After the full repaint, the old outline is gone.
    EXPECT_NE(box->Shown().pixelColor(topMiddle), pressed);
}

// The selected seat is drawn again in red, and its number stays the one
// beside corner 0: no second number halfway down its left edge.
TEST_F(EditorFormTest, TheSelectedSeatsNumberIsDrawnOnce)
{
    TformMain form(dir.path());
    ShowEditing(form);
    TPaintBox* box = form.PaintBox1();
    const THallPlan& plan = form.Editor().Plan();
    const auto corners = plan.Seats[0].Points;
    ASSERT_GT(corners[3].y() - corners[0].y(), 20) << "room for two numbers on the left edge";
    // Counts the pixels in area that have the edit label colour, that is, the pixels of drawn
    // numbers.
    const auto greenIn = [&](const QRect& area) {
        int green = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                green += box->Shown().pixelColor(x, y) == ColorFromBGR(kEditLabelColor) ? 1 : 0;
        return green;
    };
    // Where DrawSeats writes the number, and where a single seat's drawing
    // would write it again.
    const QRect atCorner(plan.PointToScreen(corners[0]) + QPoint(8, 0), QSize(16, 10));
    const QRect halfway(plan.PointToScreen((corners[0] + corners[3]) / 2) + QPoint(8, 0), QSize(16, 10));
    ASSERT_FALSE(atCorner.intersects(halfway));
    // The halfway box may already hold green, so the count before selection is the baseline.
    const int halfwayBefore = greenIn(halfway);
    ASSERT_GT(greenIn(atCorner), 0);

    const QPoint inside = plan.PointToScreen((corners[0] + corners[2]) / 2);
    Mouse(box, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
    Mouse(box, QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    ASSERT_EQ(form.Editor().SelectedSeat, 0);
    // A red top edge shows that the seat is selected.
    EXPECT_EQ(box->Shown().pixelColor(plan.PointToScreen((corners[0] + corners[1]) / 2)), QColor(255, 0, 0));
    EXPECT_GT(greenIn(atCorner), 0) << "the number beside corner 0";
    EXPECT_EQ(greenIn(halfway), halfwayBefore) << "no second number";
}

// A rostrum or chairman without a seat (-1, as a deletion leaves it) stays
// without one when the hall parameters are confirmed unchanged.
TEST_F(EditorFormTest, HallParametersKeepANoSeatIndex)
{
    TformCommonParam form(-1, 7);
    EXPECT_EQ(form.SpinEdit1->value(), -1);
    EXPECT_EQ(form.SpinEdit2->value(), 7);
    // kMaxSeats - 1 is 199, and that last index is kept as well.
    EXPECT_EQ(form.SpinEdit1->maximum(), 199);
    TformCommonParam last(199, 0);
    EXPECT_EQ(last.SpinEdit1->value(), 199);
    EXPECT_EQ(last.SpinEdit2->value(), 0);
}

// In view mode the second move over the same seat shows its hint.
TEST_F(EditorFormTest, HintOfTheSeatUnderTheMouse)
{
    TformMain form(dir.path());
    form.show();
    QApplication::processEvents();
    const auto& corners = form.Editor().Plan().Seats[0].Points;
    const QPoint inside = form.Editor().Plan().PointToScreen((corners[0] + corners[2]) / 2);
    Mouse(form.PaintBox1(), QEvent::MouseMove, inside, Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(QToolTip::isVisible());
    // One pixel to the right keeps the mouse inside the same seat.
    Mouse(form.PaintBox1(), QEvent::MouseMove, inside + QPoint(1, 0), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(QToolTip::isVisible());
    // The hint starts with the seat's index line.
    EXPECT_TRUE(QToolTip::text().startsWith(u"Индекс: 0\n---"_qs)) << QToolTip::text().toStdString();
}

// The keys 1 to 4 scale the plan without touching the check of
// "Увеличить в 2 раза"; the drawing area takes the picture's size times the
// scale. Esc draws the whole area afresh.
TEST_F(EditorFormTest, DigitKeysScaleThePlanAndEscRepaints)
{
    TformMain form(dir.path());
    form.show();
    QApplication::processEvents();
    // The 2x item is checked first, so the loop shows that digit keys leave it checked.
    form.Item(u"Увеличить в 2 раза"_qs)->trigger();
    const struct {
        Qt::Key key;
        double scale;
        QSize size;
    } cases[] = {{Qt::Key_1, 1.0, {1200, 720}}, {Qt::Key_2, 1.25, {1500, 900}}, {Qt::Key_3, 1.5, {1800, 1080}},
                 {Qt::Key_4, 1.75, {2100, 1260}}};
    for (const auto& c : cases) {
        Key(&form, c.key);
        EXPECT_EQ(form.Editor().Scale(), c.scale);
        EXPECT_EQ(form.PaintBox1()->size(), c.size);
        EXPECT_TRUE(form.Item(u"Увеличить в 2 раза"_qs)->isChecked());
    }

    // Back to scale 1, so a plan shift of 40 is 40 screen pixels.
    Key(&form, Qt::Key_1);
    form.Item(u"Редактор"_qs)->trigger();
    QApplication::processEvents();
    TPaintBox* box = form.PaintBox1();
    const auto& corners = form.Editor().Plan().Seats[0].Points;
    const QPoint inside = form.Editor().Plan().PointToScreen((corners[0] + corners[2]) / 2);
    // Press and move without a release: the drag's old outline stays on screen until a full
    // repaint.
    Mouse(box, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    Mouse(box, QEvent::MouseMove, inside + QPoint(0, 40), Qt::NoButton, Qt::LeftButton);
    QApplication::processEvents();
    QImage fresh(box->size(), QImage::Format_RGB32);
    form.Editor().Paint(fresh);
    const QRect seen = box->visibleRegion().boundingRect();
    EXPECT_NE(box->Shown().copy(seen), fresh.copy(seen)); // the old outline is still shown
    // Esc draws the whole area afresh, so the picture matches the fresh drawing.
    Key(&form, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(box->Shown().copy(seen), fresh.copy(seen));
}

TEST_F(EditorFormTest, ClosingAfterAnEditAsksAndCancelKeepsTheWindow)
{
    TformMain form(dir.path());
    // Selecting seat 5 and deleting it marks the plan changed.
    form.Editor().SelectedSeat = 5;
    form.Item(u"Удалить место"_qs)->trigger();
    questions->AnswerButton(TMsgButton::Cancel);
    // Cancel keeps the window open, and the close asked exactly one question.
    EXPECT_FALSE(TryClose(form));
    ASSERT_EQ(questions->Asked().size(), 1);
    EXPECT_EQ(questions->Asked()[0].message.text, QString(kPlanChangedQuestion));
    // No closes without saving.
    questions->AnswerButton(TMsgButton::No);
    EXPECT_TRUE(TryClose(form));
}

TEST_F(EditorFormTest, YesWithAFailingSaveShowsWhyAndStaysOpen)
{
    TformMain form(dir.path());
    questions->AnswerInput(u"10.0.0.1"_qs);
    form.AssignAddresses();
    ASSERT_TRUE(form.Editor().PlanChanged);
    ASSERT_TRUE(QFile::remove(dir.path() + u"/data/hall.pln"_qs));
    // A folder in place of the plan file makes Save fail.
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"data/hall.pln"_qs));
    questions->AnswerButton(TMsgButton::Yes);
    EXPECT_FALSE(TryClose(form));
    // There are three questions: the start address, the closing question and the save error.
    ASSERT_EQ(questions->Asked().size(), 3);
    EXPECT_EQ(questions->Asked()[2].message.kind, TMsgKind::Error);
    EXPECT_TRUE(questions->Asked()[2].message.text.startsWith(u"План не сохранен: "_qs));
    // The failed save leaves the plan marked changed.
    EXPECT_TRUE(form.Editor().PlanChanged);
}

TEST_F(EditorFormTest, SeatParametersDialogStoresOnGotovo)
{
    TformMain form(dir.path());
    form.Editor().SelectedSeat = 2;
    // The zero-delay timer runs inside exec's event loop; it fills the dialog and accepts it, as
    // Готово would.
    QTimer::singleShot(0, [&form] {
        form.ParamForm()->Edit1->setText(u"Новое"_qs);
        form.ParamForm()->Edit2->clear();
        form.ParamForm()->accept();
    });
    form.OpenParams();
    EXPECT_EQ(form.Editor().Plan().Seats[2].Rem, u"Новое"_qs);
    // A cleared IP gives the colour of a seat without an address.
    EXPECT_EQ(form.Editor().Plan().Seats[2].Color, kSeatWithoutAddress);
    EXPECT_TRUE(form.Editor().PlanChanged);
}

TEST_F(EditorFormTest, GeneratedAddressAsksThePrefixOnce)
{
    TformMain form(dir.path());
    TformParam& param = *form.ParamForm();
    // With an empty IP there is no replace question, only the prefix question.
    param.Fill(7, {});
    questions->AnswerInput(std::nullopt); // cancelled: the default prefix
    param.GenerateAddress(form.Editor().SubnetPrefix);
    // The default prefix plus seat 7.
    EXPECT_EQ(param.Edit2->text(), u"192.168.10.7"_qs);
    param.Fill(8, {u""_qs, false, 1, u"old"_qs});
    // A filled IP is replaced only after a question, and No keeps old.
    questions->AnswerButton(TMsgButton::No);
    param.GenerateAddress(form.Editor().SubnetPrefix);
    EXPECT_EQ(param.Edit2->text(), u"old"_qs);
    questions->AnswerButton(TMsgButton::Yes);
    // Yes replaces it using the kept prefix, which is not asked again.
    param.GenerateAddress(form.Editor().SubnetPrefix);
    EXPECT_EQ(param.Edit2->text(), u"192.168.10.8"_qs);
    EXPECT_EQ(questions->Asked().size(), 3); // one prefix, two address questions
}

} // namespace
} // namespace rudivi::editor
