// The Mixer's window as it draws itself, offscreen and without a Server: the
// seat lists' items, the deputy tabs turned on the left with the lost tab's
// fill, the bottom tabs, the status panels and the link icons.
#include "mixer/app/form_main.h"
#include "mixer/dcn_link.h"
#include "mixer/form_look.h"
#include "mixer/tests/mixer_fixture.h"
#include "registration/desk/desk_status_bar.h"
#include "runtime/myinifiles.h"
#include "testing/display/test_display.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

namespace rudivi::mixer {
namespace {

// The pixel of `image` that differs most from `background`.
QColor StrongestInk(const QImage& image, const QRect& area, const QColor& background)
{
    // Distance is the sum of the absolute RGB differences: against white, (200, 30, 30) gives 55 +
    // 225 + 225 = 505. Ties keep the first pixel found, and an area matching the background
    // returns the background itself.
    QColor best = background;
    int bestDistance = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int d = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                          std::abs(c.blue() - background.blue());
            if (d > bestDistance) {
                bestDistance = d;
                best = c;
            }
        }
    return best;
}

// Scans column by column, so the result is the first column holding any non-background pixel; -1
// means none was found.
int LeftmostInk(const QImage& image, const QRect& area, const QColor& background)
{
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (image.pixelColor(x, y) != background)
                return x;
    return -1;
}

// Unites a 1×1 rectangle for each differing pixel; with none, the QRect stays null, which the
// tests catch with isValid().
QRect InkBox(const QImage& image, const QRect& area, const QColor& background)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Builds one shown main window over a temporary program directory and a small hall plan, for
// checking pixels offscreen.
class MixerDrawing : public rudivi::testing::TDisplayTest {
protected:
    void SetUp() override
    {
        TDisplayTest::SetUp();
        TMixerOptions options;
        // The trailing slash is included so that files joined onto programDir land inside the
        // temporary directory.
        options.programDir = FDir.path() + QLatin1Char('/');
        FForm = std::make_unique<TformMain>(std::move(options));
        QStringList text = testing::SmallPlanText(20);
        // The plan text is read through TMyIniFile over the string list, and the same text is kept
        // in the model.
        TMyIniFile ini(&text);
        Program().Plan().LoadHallLayout(ini);
        Program().Model().PlanText = text;
        FForm->resize(1600, 1050);
        FForm->show();
        Settle();
    }
    void TearDown() override
    {
        // The form is destroyed before the base tears down the display it was shown on.
        FForm.reset();
        TDisplayTest::TearDown();
    }
    TMixerProgram& Program() { return FForm->Program(); }
    // Five rounds of processEvents let deferred layout and painting finish before pixels are read.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The list's items as drawn, and the rectangle of item `row` in it.
    static QImage Grab(QListWidget* list, int row, QRect& item)
    {
        // The item rectangle is in viewport coordinates, which matches the grabbed viewport image,
        // so it can index into it directly.
        item = list->visualItemRect(list->item(row));
        return list->viewport()->grab().toImage();
    }
    // ComboBox1's entries serve as the system log; the tests search it for E:DrawItem lines.
    QStringList SystemLog() const
    {
        QStringList lines;
        for (int i = 0; i < FForm->ComboBox1->count(); ++i)
            lines << FForm->ComboBox1->itemText(i);
        return lines;
    }

    QTemporaryDir FDir;
    std::unique_ptr<TformMain> FForm;
};

TEST_F(MixerDrawing, SeatListItemsShowTheirSeatsStates)
{
    TMixerModel& m = Program().Model();
    THallPlan& plan = Program().Plan();
    // Seats 1 to 3 get the on, request and off states, one per item of listActive.
    plan.Seats[1].MicState = msOn;
    plan.Seats[2].MicState = msRequest;
    plan.Seats[3].MicState = msOff;
    for (int seat : {1, 2, 3})
        m.listActive.Add(QStringLiteral("Место %1").arg(seat), seat);
    m.listRequest.Add(QStringLiteral("Место 2"), 2);
    m.listRequest.Select(0);
    FForm->PageControl1->setCurrentIndex(0);
    FForm->RefreshAll();
    Settle();

    QRect item;
    const QImage active = Grab(FForm->listActive, 0, item);
    // The background is taken 2 px in from the item's right end at mid height, a spot the short
    // text is not expected to reach.
    const QColor on = StrongestInk(active, item, active.pixelColor(item.right() - 2, item.center().y()));
    // A microphone that is on draws in red.
    EXPECT_GT(on.red(), 180);
    EXPECT_LT(on.green(), 90);
    EXPECT_LT(on.blue(), 90);
    // The text starts 2 pixels (and the letter's side bearing) from the left.
    const int left = LeftmostInk(active, item, active.pixelColor(item.right() - 2, item.center().y()));
    EXPECT_GE(left, item.left() + kItemTextLeft);
    EXPECT_LE(left, item.left() + kItemTextLeft + 2);

    // The requesting seat's text is green.
    const QImage requesting = Grab(FForm->listActive, 1, item);
    const QColor request = StrongestInk(requesting, item, Qt::white);
    EXPECT_GT(request.green(), request.red() + 60);
    EXPECT_LT(request.green(), 0xA0) << "green, not lime, while not selected";

    const QImage off = Grab(FForm->listActive, 2, item);
    // A seat that is off draws near black, with channels summing below 150.
    const QColor black = StrongestInk(off, item, Qt::white);
    EXPECT_LT(black.red() + black.green() + black.blue(), 150);

    // The selected request on black, in lime.
    const QImage selected = Grab(FForm->listRequest, 0, item);
    // The selected request item is filled black, and its text is then lime.
    EXPECT_EQ(selected.pixelColor(item.right() - 2, item.center().y()), QColor(Qt::black));
    const QColor lime = StrongestInk(selected, item, Qt::black);
    EXPECT_GT(lime.green(), 180);
    EXPECT_LT(lime.red(), 90);
    // Drawing valid seats logged no error.
    EXPECT_TRUE(SystemLog().filter(QStringLiteral("E:DrawItem")).isEmpty());
}

TEST_F(MixerDrawing, ItemWithoutASeatIsGreyAndLogged)
{
    TMixerModel& m = Program().Model();
    m.listHist.Add(QStringLiteral("Место 1"), 1);
    // The second item's number, 500, finds no seat in the plan.
    m.listHist.Add(QStringLiteral("Чужой"), 500);
    FForm->PageControl1->setCurrentIndex(1);
    FForm->RefreshAll();
    Settle();
    QRect item;
    const QImage image = Grab(FForm->listHist, 1, item);
    const QColor grey = StrongestInk(image, item, Qt::white);
    // Equal channels of at least 0x70 mean a mid grey, not black.
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    EXPECT_GE(grey.red(), 0x70);
    // Only the item without a seat is logged, under its list's name and row.
    EXPECT_TRUE(SystemLog().contains(QStringLiteral("E:DrawItem in listHist [1]")));
    EXPECT_FALSE(SystemLog().contains(QStringLiteral("E:DrawItem in listHist [0]")));
}

TEST_F(MixerDrawing, DeputyTabsAreTurnedOnTheLeftAndTheLostTabStandsOut)
{
    TPageControl* pages = FForm->PageControl2;
    EXPECT_EQ(pages->tabPosition(), QTabWidget::West);
    TOwnerTabBar* tabs = pages->Tabs();
    EXPECT_EQ(tabs->shape(), QTabBar::RoundedWest);
    // The tab bar lies to the left of the first page.
    EXPECT_LT(tabs->mapTo(FForm.get(), QPoint()).x(), pages->widget(0)->mapTo(FForm.get(), QPoint()).x())
        << "the tabs on the left of the pages";
    pages->setCurrentIndex(0);
    Settle();
    // Every tab stays inside the bar with the first page current.
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << "every tab in sight: " << i;

    const QColor inactive(0xC3, 0xDE, 0x93), lost(0xFF, 0x93, 0x93);
    // Samples the middle of the tab's width, 3 px above its bottom, away from the caption.
    auto fillOf = [tabs](int index) {
        const QImage image = tabs->grab().toImage();
        const QRect r = tabs->tabRect(index);
        return image.pixelColor(r.left() + r.width() / 2, r.bottom() - 3);
    };
    FForm->RefreshAll();
    Settle();
    EXPECT_EQ(fillOf(kLostTabIndex), inactive) << "an empty lost list";
    EXPECT_EQ(fillOf(1), inactive);
    EXPECT_NE(fillOf(0), inactive) << "the active tab keeps the control's face";

    TMixerModel& m = Program().Model();
    // One entrant who is both absent and lost makes the caption read 1 of 1.
    m.Entrance = {1234};
    m.listAbsent.Add(QStringLiteral("Иванов И.И."), 1234);
    m.ListLost.Add(QStringLiteral("Иванов И.И."), 1234);
    FForm->RefreshAll();
    Settle();
    EXPECT_EQ(tabs->tabText(kLostTabIndex), QStringLiteral("Потерявшиеся - 1 из 1"));
    EXPECT_EQ(fillOf(kLostTabIndex), lost);
    pages->setCurrentIndex(kLostTabIndex);
    Settle();
    EXPECT_EQ(fillOf(kLostTabIndex), lost) << "also while it is the active tab";

    // Each caption runs up its tab, 2 pixels from the tab's left edge.
    const QImage image = tabs->grab().toImage();
    for (int i = 0; i < tabs->count(); ++i) {
        // Inset by 2 px so the tab's frame does not count as ink.
        const QRect r = tabs->tabRect(i).adjusted(2, 2, -2, -2);
        EXPECT_GT(r.height(), r.width()) << i;
        const QColor back = image.pixelColor(r.left() + r.width() / 2, r.bottom() - 1);
        const QRect ink = InkBox(image, r, back);
        ASSERT_TRUE(ink.isValid()) << i;
        // Ink more than twice as tall as it is wide shows that the caption is turned.
        EXPECT_GT(ink.height(), 2 * ink.width()) << i;
        EXPECT_GE(ink.left(), tabs->tabRect(i).left() + 2) << i;
        EXPECT_NEAR(ink.center().y(), tabs->tabRect(i).center().y(), 3) << i;
    }
}

// Long counts in every turned caption: the tabs share the page control's
// height, each caption inside its own tab, and the window keeps its size.
TEST_F(MixerDrawing, TurnedTabsShareTheirSideAndTheWindowKeepsItsSize)
{
    TMixerModel& m = Program().Model();
    // A thousand entries in each list make every caption as long as the count allows.
    for (int i = 0; i < 1000; ++i) {
        m.listDeputate.Add(QStringLiteral("Депутат %1").arg(i), 10000 + i);
        m.listAbsent.Add(QStringLiteral("Депутат %1").arg(i), 10000 + i);
        m.ListLost.Add(QStringLiteral("Депутат %1").arg(i), 10000 + i);
        m.Entrance.push_back(10000 + i);
    }
    // Two window sizes are tried: 1680×981 and 1700×1050.
    for (const QSize size : {QSize(1680, 981), QSize(1700, 1050)}) {
        FForm->resize(size);
        FForm->RefreshAll();
        Settle();
        EXPECT_EQ(FForm->size(), size) << "the window keeps the size it was given";
        // The minimum size hint fits the given height, so the long captions do not force the
        // window to grow.
        EXPECT_LE(FForm->minimumSizeHint().height(), size.height());
        TPageControl* pages = FForm->PageControl2;
        TOwnerTabBar* tabs = pages->Tabs();
        ASSERT_EQ(tabs->tabText(kLostTabIndex), QStringLiteral("Потерявшиеся - 1000 из 1000"));
        EXPECT_LE(tabs->geometry().bottom(), pages->rect().bottom()) << size.height();
        const QImage image = tabs->grab().toImage();
        for (int i = 0; i < tabs->count(); ++i) {
            const QRect tab = tabs->tabRect(i);
            EXPECT_TRUE(tabs->rect().contains(tab)) << "every tab in sight: " << i << " at " << size.height();
            // The caption's ink lies inside its tab, clear of its ends.
            const QRect inner = tab.adjusted(1, 1, -1, -1);
            // The background is sampled near the inner bottom-right corner, away from the
            // caption's ink.
            const QColor back = image.pixelColor(inner.left() + inner.width() - 2, inner.bottom() - 1);
            const QRect ink = InkBox(image, inner, back);
            ASSERT_TRUE(ink.isValid()) << i;
            // The ink lies strictly between the tab's top and bottom, so no caption spills over
            // its ends.
            EXPECT_GT(ink.top(), tab.top()) << i << " at " << size.height();
            EXPECT_LT(ink.bottom(), tab.bottom()) << i << " at " << size.height();
        }
    }
}

TEST_F(MixerDrawing, BottomTabsAreLevelWithInactiveTabsFilled)
{
    TPageControl* pages = FForm->PageControl1;
    // The lower page control keeps its tabs at the bottom, unturned.
    EXPECT_EQ(pages->tabPosition(), QTabWidget::South);
    const QStringList captions{QStringLiteral("Включ. микрофоны"), QStringLiteral("История"),
                               QStringLiteral("Схемы зала"), QStringLiteral("Инфо")};
    ASSERT_EQ(pages->count(), captions.size());
    for (int i = 0; i < pages->count(); ++i)
        EXPECT_EQ(pages->tabText(i), captions[i]);
    pages->setCurrentIndex(0);
    Settle();
    TOwnerTabBar* tabs = pages->Tabs();
    const QImage image = tabs->grab().toImage();
    const QRect active = tabs->tabRect(0), history = tabs->tabRect(1);
    // Wider than tall shows that the bottom tabs are not turned.
    EXPECT_GT(active.width(), active.height());
    // The inactive History tab has the fill; the active one keeps the control's face.
    EXPECT_EQ(image.pixelColor(history.left() + 3, history.bottom() - 2), QColor(0xC3, 0xDE, 0x93));
    EXPECT_NE(image.pixelColor(active.left() + 3, active.bottom() - 2), QColor(0xC3, 0xDE, 0x93));
    // The caption centred across its tab, near its top.
    const QColor back = image.pixelColor(history.left() + 3, history.bottom() - 2);
    const QRect ink = InkBox(image, history.adjusted(1, 1, -1, -1), back);
    EXPECT_NEAR(ink.center().x(), history.center().x(), 2);
    // The gap above the ink is smaller than the gap below it, give or take 2 px, so the caption
    // sits near the top.
    EXPECT_LT(ink.top() - history.top(), history.bottom() - ink.bottom() + 2);
}

TEST_F(MixerDrawing, StatusPanelsAndLinkIcons)
{
    registration::TDeskStatusBar* bar = FForm->StatusBar1;
    // Four panels: the first three have fixed widths, and the last takes at least 88 px.
    ASSERT_EQ(bar->PanelCount(), 4);
    EXPECT_EQ(bar->PanelRect(0).width(), 263);
    EXPECT_EQ(bar->PanelRect(1).width(), 228);
    EXPECT_EQ(bar->PanelRect(2).width(), 228);
    EXPECT_GE(bar->PanelRect(3).width(), 88);
    EXPECT_EQ(bar->PanelText(2), QStringLiteral("Ждите..."));
    const QImage image = bar->grab().toImage();
    const int middle = bar->height() / 2;
    // The first panel is light green and the third light yellow; the second is neither.
    EXPECT_EQ(image.pixelColor(bar->PanelRect(0).right() - 10, middle), QColor(0xA0, 0xFF, 0xA0));
    EXPECT_EQ(image.pixelColor(bar->PanelRect(2).right() - 10, middle), QColor(0xFF, 0xFF, 0xC0));
    const QColor plain = image.pixelColor(bar->PanelRect(1).right() - 10, middle);
    EXPECT_NE(plain, QColor(0xA0, 0xFF, 0xA0));
    EXPECT_NE(plain, QColor(0xFF, 0xFF, 0xC0));
    const QRect unit = bar->PanelRect(2).adjusted(1, 1, -1, -1);
    // The third panel's text starts 6 to 9 px inside its inner edge.
    const int left = LeftmostInk(image, unit.adjusted(1, 1, -1, -1), QColor(0xFF, 0xFF, 0xC0));
    EXPECT_GE(left, unit.left() + 6);
    EXPECT_LE(left, unit.left() + 6 + 3);

    // The tick puts the clock into the first panel.
    EXPECT_TRUE(Program().TimerTick());
    // The first panel reads hh:mm:ss, dd.mm.yy.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d, \\d\\d\\.\\d\\d\\.\\d\\d$"))
                    .match(bar->PanelText(0))
                    .hasMatch())
        << bar->PanelText(0).toStdString();

    // At start both icons show their no-link images; standby keeps the
    // unit's and empties the third panel (no unit address).
    auto shows = [](const QLabel* label, int index) {
        // Both images are converted to ARGB32 first, so only the pixels are compared, not the
        // stored formats.
        return label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32) ==
               MixerImage(index).convertToFormat(QImage::Format_ARGB32);
    };
    EXPECT_EQ(FForm->imgDCN->toolTip(), QStringLiteral("DCN"));
    EXPECT_TRUE(shows(FForm->imgDCN, kIconNoLink));
    EXPECT_TRUE(shows(FForm->imgServer, 0));
    Program().Unit().DCNconnect();
    EXPECT_TRUE(shows(FForm->imgDCN, kIconNoLink));
    EXPECT_EQ(bar->PanelText(2), QString());
    EXPECT_TRUE(SystemLog().contains(QStringLiteral("Режим ожидания")));
}

TEST_F(MixerDrawing, UnitButtonsShowWhatTheUnitReported)
{
    TDCNLink& unit = Program().Unit();
    // The reported button states map onto which speed buttons are checked.
    unit.SelectorDown = kTagNone;
    unit.ModeDown = TModeButton::On0;
    unit.ActiveDown = 2;
    FForm->RefreshAll();
    EXPECT_TRUE(FForm->SpeedButton10->isChecked());
    EXPECT_FALSE(FForm->SpeedButton7->isChecked());
    EXPECT_TRUE(FForm->SpeedButton22->isChecked());
    EXPECT_FALSE(FForm->SpeedButton6->isChecked());
    EXPECT_FALSE(FForm->SpeedButton8->isChecked());
    EXPECT_TRUE(FForm->SpeedButton2->isChecked());
    EXPECT_FALSE(FForm->SpeedButton1->isChecked());
    EXPECT_FALSE(FForm->SpeedButton5->isChecked());
    // The unit reports mode 0 and 4 active microphones.
    unit.DCNMessage(4, 18, 0, testing::Words({0}));
    // These two messages report mode 0 and 4 microphones, as the comment above says.
    unit.DCNMessage(4, 19, 0, testing::Words({4}));
    // The checked buttons switch to follow the messages without an explicit RefreshAll.
    EXPECT_TRUE(FForm->SpeedButton6->isChecked());
    EXPECT_FALSE(FForm->SpeedButton22->isChecked());
    EXPECT_TRUE(FForm->SpeedButton5->isChecked());
    EXPECT_FALSE(FForm->SpeedButton2->isChecked());
}

TEST_F(MixerDrawing, LegendShowsTheSeatColoursAndMicrophoneCircles)
{
    const QImage legend = FForm->Legend->grab().toImage();
    QList<QColor> outlines, circles;
    for (const QLabel* label : FForm->Legend->findChildren<QLabel*>()) {
        const QRect r = label->geometry();
        // Microphone circles are sampled at their centre; seat colours one pixel in from the left,
        // on their outline.
        if (label->objectName() == QLatin1String("micDot"))
            circles << legend.pixelColor(r.center());
        else if (label->objectName() == QLatin1String("seatColour"))
            outlines << legend.pixelColor(r.left() + 1, r.center().y());
    }
    // Both lists are compared in the order the labels are found.
    EXPECT_EQ(outlines, (QList<QColor>{QColor(0xFF, 0, 0), QColor(0xC0, 0x00, 0xFF), QColor(0, 0xFF, 0),
                                       QColor(0x00, 0x80, 0xFF), QColor(0xFF, 0x80, 0x00)}));
    EXPECT_EQ(circles, (QList<QColor>{QColor(Qt::black), QColor(0xC0, 0xC0, 0xC0), QColor(0xFF, 0, 0),
                                      QColor(0, 0xFF, 0)}));
}

TEST_F(MixerDrawing, ShownAtTheTopOfItsScreen)
{
    FForm->move(100, 40);
    Settle();
    // FormShow moves the window to the top of its screen's available area but keeps its x.
    FForm->FormShow();
    Settle();
    EXPECT_EQ(FForm->y(), FForm->screen()->availableGeometry().top());
    EXPECT_EQ(FForm->x(), 100);
    EXPECT_TRUE(FForm->windowTitle().startsWith(QStringLiteral("Звукооператор")));
}

TEST_F(MixerDrawing, PlanFillsThePaintBoxOnceTheWindowIsLaidOut)
{
    QImage picture(2000, 1000, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0x40, 0x60));
    Program().PlanPicture = picture;
    FForm->resize(1500, 1000);
    Settle();
    const QSize box = FForm->PaintBox1->size();
    ASSERT_GT(box.width(), 400);
    // Scale is the smaller of the two ratios, so the picture fits both ways: a 1200×500 box gives
    // min(0.6, 0.5) = 0.5.
    EXPECT_DOUBLE_EQ(Program().Plan().PlanScale, std::min(box.width() / 2000.0, box.height() / 1000.0));
    const QImage shown = FForm->PaintBox1->Render();
    // PlanToScreen of the picture's extent, minus one, gives its last drawn column and row.
    const int right = Program().Plan().PlanToScreen(2000) - 1, bottom = Program().Plan().PlanToScreen(1000) - 1;
    // At least one side of the picture reaches the box's edge.
    EXPECT_TRUE(right == box.width() - 1 || bottom == box.height() - 1) << "the picture reaches the box's edge";
    // The picture's last pixel shows its own fill.
    EXPECT_EQ(shown.pixelColor(right, bottom), QColor(0x20, 0x40, 0x60));
}

} // namespace
} // namespace rudivi::mixer
