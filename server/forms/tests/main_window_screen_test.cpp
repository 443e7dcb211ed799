// The Server's window on a 1920 x 1080 screen: designed no smaller than
// 1584 by 1225, it opens within the screen with its status bar on it and
// every control of every page reachable; on a screen tall enough the
// designed minimum holds.
#include "server/forms/form_main.h"
#include "server/forms/server_status_bar.h"

#include "runtime/forms/application.h"
#include "runtime/tests/one_screen.h"
#include "server/meeting/protocol_file.h"
#include "server/tests/meeting_doubles.h"
#include "server/tests/recording_out.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace rudivi::server {
namespace {

using rudivi::testing::ExpectFitsItsScreen;
using rudivi::testing::TOneScreenApp;
using testing::RecordedCalls;
using testing::TRecordingOut;

class MainWindowScreen : public ::testing::Test {
protected:
    // Every window part is built after the one-screen application that `Open` makes for the given
    // size. `processEvents` lets the shown window settle its geometry before anything is measured.
    // This is meant to be called once per test.
    TformMain& Open(QSize screen)
    {
        FApp.emplace(screen);
        forms::InitApplication(FApp->App(), TProgram::Server);
        FProtocol = std::make_unique<ProtocolFile>(FDir.path(), QDateTime::currentDateTime());
        // `FRecorded` serves as all three result sinks, and `FProtocol` writes into `FDir`.
        FCalls = std::make_unique<ResultCalls>(ResultCalls{FRecorded, FRecorded, FRecorded, *FProtocol});
        FWindow = std::make_unique<TformMain>(FOut, FModel, *FCalls, FRecorded);
        FWindow->show();
        QApplication::processEvents();
        return *FWindow;
    }
    void TearDown() override
    {
        // The window is freed before the application its widgets need. The other members go
        // afterwards in reverse order.
        FWindow.reset();
        FApp.reset();
    }

    QTemporaryDir FDir;
    MeetingModel FModel;
    RecordedCalls FRecorded;
    TRecordingOut FOut;
    std::unique_ptr<ProtocolFile> FProtocol;
    std::unique_ptr<ResultCalls> FCalls;
    std::optional<TOneScreenApp> FApp;
    std::unique_ptr<TformMain> FWindow;
};

TEST_F(MainWindowScreen, OpensWithinA1080PixelScreenWithItsStatusBarOnIt)
{
    TformMain& window = Open({1920, 1080});
    // Measures the frame, title bar included, because the status bar is only on screen if the
    // whole frame fits in 1080 pixels. The width stays at the designed width.
    EXPECT_LE(window.frameGeometry().height(), 1080);
    EXPECT_EQ(window.width(), TformMain::kDesignWidth);
    ExpectFitsItsScreen(&window);
    // The status bar's rectangle in global coordinates lies inside the 1920 x 1080 screen and has
    // a height.
    const QRect status(window.StatusBar1->mapToGlobal(QPoint(0, 0)), window.StatusBar1->size());
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(status));
    EXPECT_GT(window.StatusBar1->height(), 0);
}

TEST_F(MainWindowScreen, KeepsItsDesignedMinimumWhereTheScreenHasTheRoom)
{
    // On a 1600-pixel screen the window is opened at exactly its designed size, and that size is
    // its minimum.
    TformMain& window = Open({2560, 1600});
    EXPECT_EQ(window.minimumSize(), QSize(TformMain::kDesignWidth, TformMain::kDesignHeight));
    EXPECT_EQ(window.size(), QSize(TformMain::kDesignWidth, TformMain::kDesignHeight));
    ExpectFitsItsScreen(&window);
}

} // namespace
} // namespace rudivi::server
