// The desk's two windows on monitors smaller than their design (a laptop's
// 1366 x 768, a 960 x 1080 monitor turned on its side), with the screen fit
// every program installs: each window fills its monitor and every control
// is scaled by the monitor's ratios to the design, so none lies outside its
// window; on the hall's 1920 x 1080 monitors the ratios are the design's
// as before.
#include "registration/desk/desk_status_bar.h"
#include "registration/member/app/form_photo.h"
#include "registration/member/tests/member_fixture.h"
#include "registration/member/tests/member_rig.h"
#include "runtime/forms/application.h"
#include "runtime/tests/one_screen.h"

#include <gtest/gtest.h>

#include <QScreen>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>

namespace rudivi::member::testing {
namespace {

using rudivi::testing::TOneScreenApp;

struct TMonitorCase {
    const char* name;
    QList<QSize> monitors; // the main window's first, the photo window's second
};

void PrintTo(const TMonitorCase& c, std::ostream* os) { *os << c.name; }

// Every control placed on the window lies inside it; the status bar's
// panels end inside it.
void ExpectControlsInside(const QWidget* window)
{
    rudivi::testing::ExpectControlsInsideWindow(window);
    for (const QWidget* child : window->findChildren<const QWidget*>()) {
        const auto* bar = dynamic_cast<const registration::TDeskStatusBar*>(child);
        if (!bar)
            continue;
        int right = 0;
        for (int i = 0; i < bar->PanelCount(); ++i)
            right += bar->PanelWidth(i);
        EXPECT_LE(right, bar->width()) << "the last status panel is cut off";
    }
}

class MemberOnASmallerMonitor : public ::testing::TestWithParam<TMonitorCase> {
protected:
    void TearDown() override
    {
        FRig.reset();
        FApp.reset();
    }
    std::optional<TOneScreenApp> FApp;
    std::unique_ptr<TMemberRig> FRig;
};

TEST_P(MemberOnASmallerMonitor, ScalesEveryControlIntoItsWindows)
{
    const TMonitorCase& c = GetParam();
    FApp.emplace(c.monitors);
    forms::InitApplication(FApp->App(), TProgram::Member);
    FRig = std::make_unique<TMemberRig>();
    WriteFixture(FRig->Folder() + QStringLiteral("Data/member.db"));
    ASSERT_TRUE(FRig->Start());
    FRig->Show();
    QApplication::processEvents();
    TformMain& form = *FRig->form;

    const QSize main = c.monitors.front();
    const double rx = double(main.width()) / TformMain::kDesignedWidth;
    const double ry = double(main.height()) / TformMain::kDesignedHeight;
    EXPECT_NEAR(form.Scale(), std::min(rx, ry), 1e-6);
    EXPECT_TRUE(QRect(QPoint(0, 0), main).contains(form.frameGeometry()));
    EXPECT_EQ(form.frameGeometry().width(), main.width());
    // The design's font of 12 points, times the width ratio.
    EXPECT_EQ(form.btnRegist->font().pointSize(), std::max(1, qRound(12 * rx)));
    ExpectControlsInside(&form);

    if (c.monitors.size() > 1) {
        TformPhoto* photo = form.Photo();
        ASSERT_TRUE(photo->isVisible());
        EXPECT_EQ(photo->geometry(), QRect(QPoint(main.width(), 0), c.monitors[1]));
        ExpectControlsInside(photo);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, MemberOnASmallerMonitor,
    ::testing::Values(TMonitorCase{"Laptop", {{1366, 768}}}, TMonitorCase{"Portrait", {{960, 1080}}},
                      TMonitorCase{"LaptopAndPortraitPhotoMonitor", {{1366, 768}, {960, 1080}}},
                      TMonitorCase{"HallMonitors", {{1920, 1080}, {1920, 1080}}}),
    [](const ::testing::TestParamInfo<TMonitorCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rudivi::member::testing
