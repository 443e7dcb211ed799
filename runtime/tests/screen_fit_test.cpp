// Windows of an application set up by the skeleton fit the screen they open
// on (one offscreen screen of a chosen size): a designed minimum larger than
// the screen gives way, a remembered place off the screen is taken back onto
// it, controls that need more room than the screen has are reached by
// scrolling, and on a screen large enough the designed size holds.
#include "runtime/forms/application.h"
#include "runtime/forms/form_kit.h"
#include "runtime/forms/screen_fit.h"
#include "runtime/myinifiles.h"
#include "runtime/tests/one_screen.h"

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QStatusBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace rudivi::forms {
namespace {

using rudivi::testing::ExpectFitsItsScreen;
using rudivi::testing::TOneScreenApp;

// A window designed at least 1584 by 1225, a button on top and a status bar
// at the bottom, like the Server's.
struct TTallWindow {
    QWidget window;
    QPushButton* top;
    QStatusBar* status;

    TTallWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        top = new QPushButton(QStringLiteral("Печать"), &window);
        layout->addWidget(top);
        layout->addStretch(1);
        status = new QStatusBar(&window);
        status->showMessage(QStringLiteral("Рабочее заседание"));
        layout->addWidget(status);
        window.setMinimumSize(1584, 1225);
        window.resize(1584, 1225);
    }
};

class ScreenFit : public ::testing::Test {
protected:
    void Open(QSize screen)
    {
        FApp.emplace(screen);
        InitApplication(FApp->App(), TProgram::Editor);
    }
    void TearDown() override { FApp.reset(); }

    std::optional<TOneScreenApp> FApp;
};

TEST_F(ScreenFit, AWindowTallerThanTheScreenTakesItsRoomAndKeepsItsStatusBar)
{
    Open({1920, 1080});
    TTallWindow tall;
    tall.window.show();
    QApplication::processEvents();
    // The whole frame (the offscreen platform draws one of 2 pixels) fills
    // the screen's height; the width is the designed one.
    EXPECT_EQ(tall.window.frameGeometry().height(), 1080);
    EXPECT_EQ(tall.window.minimumSize(), tall.window.size());
    EXPECT_EQ(tall.window.width(), 1584);
    ExpectFitsItsScreen(&tall.window);
    EXPECT_TRUE(tall.status->isVisible());
}

TEST_F(ScreenFit, OnAScreenLargeEnoughTheDesignedSizeHolds)
{
    Open({2560, 1600});
    TTallWindow tall;
    tall.window.show();
    QApplication::processEvents();
    EXPECT_EQ(tall.window.minimumSize(), QSize(1584, 1225));
    EXPECT_EQ(tall.window.size(), QSize(1584, 1225));
    ExpectFitsItsScreen(&tall.window);
}

TEST_F(ScreenFit, AWindowPlacedPartlyOffTheScreenComesBackOntoIt)
{
    Open({1920, 1080});
    // The offscreen platform's frame is 2 pixels on each side.
    struct Case {
        QRect bounds; // the window's own rectangle, as [Main] Bounds gives it
        QRect frame;  // where its frame is shown
    } cases[] = {
        {{1800, 100, 400, 300}, {1516, 98, 404, 304}},
        {{-50, -20, 400, 300}, {0, 0, 404, 304}},
        {{100, 900, 400, 300}, {98, 776, 404, 304}},
        {{200, 200, 400, 300}, {198, 198, 404, 304}}, // inside: left alone
        {{-3000, 100, 2500, 1300}, {0, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.setGeometry(c.bounds);
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(window.frameGeometry(), c.frame) << c.bounds.x() << "," << c.bounds.y();
    }
}

TEST_F(ScreenFit, ControlsThatNeedMoreThanTheScreenAreReachedByScrolling)
{
    Open({1920, 1080});
    QWidget window;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    QList<QPushButton*> buttons;
    for (int i = 0; i < 40; ++i) {
        buttons << new QPushButton(QStringLiteral("Кнопка %1").arg(i + 1), content);
        buttons.back()->setMinimumHeight(40);
        column->addWidget(buttons.back());
    }
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScrollWhenSmall(content, &window));
    auto* status = new QStatusBar(&window);
    layout->addWidget(status);
    window.resize(800, 2400);
    window.show();
    QApplication::processEvents();
    EXPECT_LE(window.height(), 1080);
    ExpectFitsItsScreen(&window);
    // The last button is reached: the area scrolls it into view.
    auto* area = window.findChild<QScrollArea*>();
    area->ensureWidgetVisible(buttons.back());
    QApplication::processEvents();
    const QRect last(buttons.back()->mapTo(area->viewport(), QPoint(0, 0)), buttons.back()->size());
    EXPECT_TRUE(area->viewport()->rect().contains(last));
    EXPECT_TRUE(status->isVisible());
}

// Designs larger than a laptop's screen, built as the programs build theirs:
// controls placed where the design puts them (a main window's central
// widget, a plain window's own children), and a layout whose controls need
// more than the screen has.
struct TDesign {
    const char* name;
    QSize size;
    std::function<std::unique_ptr<QWidget>(QSize)> build;
};

// Buttons along the bottom and down the right edge of `parent`, placed in
// design pixels; the last one is the lowest and rightmost.
void PlaceButtons(QWidget* parent, QSize design)
{
    for (int i = 0; i < 5; ++i) {
        auto* button = new QPushButton(QStringLiteral("Кнопка %1").arg(i + 1), parent);
        button->setGeometry(design.width() - 200, design.height() - 80 - 90 * (4 - i), 180, 70);
    }
    auto* first = new QPushButton(QStringLiteral("Старт"), parent);
    first->setGeometry(20, design.height() - 80, 160, 60);
}

const TDesign kDesigns[] = {
    {"PlacedInAMainWindow", {1280, 880},
     [](QSize design) {
         auto window = std::make_unique<QMainWindow>();
         auto* client = new QWidget(window.get());
         PlaceButtons(client, design - QSize(0, 60)); // above the status bar
         window->setCentralWidget(client);
         window->setStatusBar(new QStatusBar(window.get()));
         window->resize(design);
         return std::unique_ptr<QWidget>(std::move(window));
     }},
    {"PlacedInAPlainWindow", {1783, 984},
     [](QSize design) {
         auto window = std::make_unique<QWidget>();
         PlaceButtons(window.get(), design);
         window->resize(design);
         return window;
     }},
    {"ALayoutThatNeedsMore", {1611, 989},
     [](QSize design) {
         auto window = std::make_unique<QWidget>();
         auto* layout = new QVBoxLayout(window.get());
         auto* list = new QListWidget(window.get());
         list->setMinimumSize(design.width() - 40, design.height() - 120);
         layout->addWidget(list);
         auto* print = new QPushButton(QStringLiteral("Печать"), window.get());
         print->setFixedWidth(160);
         layout->addWidget(print, 0, Qt::AlignRight);
         window->setMinimumSize(design);
         window->resize(design);
         return window;
     }},
};

void PrintTo(const TDesign& design, std::ostream* os) { *os << design.name; }

class DesignLargerThanTheScreen : public ScreenFit, public ::testing::WithParamInterface<TDesign> {
protected:
    // The design built and shown at the screen's top left corner on a
    // screen of `screen`.
    std::unique_ptr<QWidget> ShowOn(QSize screen)
    {
        Open(screen);
        std::unique_ptr<QWidget> window = GetParam().build(GetParam().size);
        window->move(0, 0);
        window->show();
        QApplication::processEvents();
        return window;
    }
};

// On 1366 x 768 the design stays as it is and scrolls inside the window:
// every control lies in the scroll area's content, and the lowest and
// rightmost one is brought into view. What [Main] Bounds keeps is the design,
// so that a start on a larger screen gets it again.
TEST_P(DesignLargerThanTheScreen, KeepsItsDesignAndScrollsItOnALaptopScreen)
{
    const TDesign& design = GetParam();
    std::unique_ptr<QWidget> window = ShowOn({1366, 768});
    ExpectFitsItsScreen(window.get());
    auto* area = window->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr) << "no scroll area";
    EXPECT_GE(area->widget()->minimumWidth(), design.size.width() - 40);
    EXPECT_GE(area->widget()->minimumHeight(), design.size.height() - 120);
    QList<QPushButton*> buttons = area->widget()->findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    QPushButton* last = buttons.back();
    area->ensureWidgetVisible(last);
    QApplication::processEvents();
    const QRect shown(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(area->viewport()->rect().contains(shown))
        << last->text().toStdString() << " at " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
        << shown.height() << " in a view of " << area->viewport()->width() << "x" << area->viewport()->height();
    if (QStatusBar* status = window->findChild<QStatusBar*>()) {
        EXPECT_TRUE(status->isVisible());
        EXPECT_LE(status->mapTo(window.get(), QPoint(0, status->height())).y(), window->height());
    }

    QTemporaryDir folder;
    TMyIniFile ini(folder.filePath(QStringLiteral("Program.cfg")));
    WriteBounds(window.get(), ini);
    const TRect bounds = ini.ReadRect(QStringLiteral("Main"), QStringLiteral("Bounds"), TRect{});
    EXPECT_EQ(QSize(bounds.Right - bounds.Left, bounds.Bottom - bounds.Top), design.size);
}

// On 1920 x 1080 the same designs fit: no scroll area, the designed size.
TEST_P(DesignLargerThanTheScreen, IsLeftAsDesignedWhereTheScreenHoldsIt)
{
    std::unique_ptr<QWidget> window = ShowOn({1920, 1080});
    EXPECT_EQ(window->size(), GetParam().size);
    EXPECT_EQ(window->findChild<QScrollArea*>(), nullptr);
    ExpectFitsItsScreen(window.get());
}

INSTANTIATE_TEST_SUITE_P(Designs, DesignLargerThanTheScreen, ::testing::ValuesIn(kDesigns),
                         [](const ::testing::TestParamInfo<TDesign>& info) { return std::string(info.param.name); });

// A layout that gives way on a small screen needs no scroll area: its
// controls are all shown whole in the room.
TEST_F(ScreenFit, ALayoutThatGivesWayNeedsNoScrollArea)
{
    Open({1366, 768});
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QListWidget(&window), 1);
    layout->addWidget(new QPushButton(QStringLiteral("Печать"), &window));
    window.resize(1600, 1000);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.findChild<QScrollArea*>(), nullptr);
    EXPECT_LE(window.frameGeometry().height(), 768);
    ExpectFitsItsScreen(&window);
}

} // namespace
} // namespace rudivi::forms
