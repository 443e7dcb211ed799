// The print preview on a 1920 x 1080 screen: designed 1299 pixels tall, it
// opens within the screen with "Предыдущая", "Принтер", "Печать" and
// "Следующая" inside it, also when centred on a main window near the edge;
// on a screen tall enough it keeps its designed size.
#include "controls/forms/unit_preview.h"
#include "runtime/forms/application.h"
#include "runtime/tests/one_screen.h"

#include <QPainter>
#include <QPicture>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>

namespace rudivi::controls {
namespace {

using rudivi::testing::ExpectFitsItsScreen;
using rudivi::testing::TOneScreenApp;

void OnePage(TPreviewPages& pages)
{
    QPicture page;
    QPainter painter(&page);
    painter.drawRect(QRect(20, 20, 555, 802));
    painter.end();
    pages.BeginBuild();
    pages.AddPage(page);
    pages.EndBuild();
}

class PreviewScreen : public ::testing::Test {
protected:
    void Open(QSize screen)
    {
        FApp.emplace(screen);
        forms::InitApplication(FApp->App(), TProgram::Call);
    }
    void TearDown() override { FApp.reset(); }

    std::optional<TOneScreenApp> FApp;
};

TEST_F(PreviewScreen, FitsA1080PixelScreenWithItsButtonsOnIt)
{
    Open({1920, 1080});
    struct Case {
        const char* name;
        QRect mainWindow; // empty: none
        int clientWidth;
    } cases[] = {
        {"no main window", {}, TformPreview::kClientWidth},
        {"centred on a main window", {200, 100, 1200, 800}, TformPreview::kClientWidth},
        {"main window at the bottom right", {1400, 700, 500, 360}, TformPreview::kClientWidth},
        {"Call's wider pages", {0, 0, 1920, 1080}, TformPreview::kCallClientWidth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPreviewPages pages;
        OnePage(pages);
        std::optional<QWidget> main;
        if (!c.mainWindow.isEmpty()) {
            main.emplace();
            main->setGeometry(c.mainWindow);
            main->show();
        }
        TformPreview preview(pages, main ? &*main : nullptr, c.clientWidth);
        preview.show();
        QApplication::processEvents();
        EXPECT_EQ(preview.frameGeometry().height(), 1080); // the offscreen frame included
        EXPECT_EQ(preview.width(), c.clientWidth);
        ExpectFitsItsScreen(&preview);
        for (QPushButton* b : {preview.BtnBack(), preview.SpeedButton2(), preview.SpeedButton1(), preview.BtnFwd()}) {
            const QRect global(b->mapToGlobal(QPoint(0, 0)), b->size());
            EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(global)) << b->text().toStdString();
        }
        // The page is fitted to the smaller window, whole.
        EXPECT_TRUE(preview.PrintPreview()->rect().contains(preview.PrintPreview()->PaperRect()));
    }
}

TEST_F(PreviewScreen, KeepsItsDesignedSizeWhereTheScreenHasTheRoom)
{
    Open({2560, 1600});
    TPreviewPages pages;
    OnePage(pages);
    TformPreview preview(pages);
    preview.show();
    QApplication::processEvents();
    EXPECT_EQ(preview.size(), QSize(TformPreview::kClientWidth, TformPreview::kClientHeight));
    ExpectFitsItsScreen(&preview);
}

} // namespace
} // namespace rudivi::controls
