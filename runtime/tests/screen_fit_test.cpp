// Windows of an application set up by the skeleton fit the screen they open
// on (one offscreen screen of a chosen size): a designed minimum larger than
// the screen gives way, a remembered place off the screen is taken back onto
// it, controls that need more room than the screen has are reached by
// scrolling, and on a screen large enough the designed size holds.
#include "runtime/forms/application.h"
#include "runtime/forms/screen_fit.h"
#include "runtime/tests/one_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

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

} // namespace
} // namespace rudivi::forms
