#pragma once
// The display every drawing test shares: two offscreen 1920 x 1080 screens
// side by side (monitor 1 at x 0, monitor 2 at x 1920) and a fontconfig file
// that pins the fonts, so that texts measure the same on every machine.
// Set it up before the first QGuiApplication of the process is made: the
// platform and fontconfig read their settings once.
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace rudivi::testing {

inline constexpr int kTestScreenWidth = 1920;
inline constexpr int kTestScreenHeight = 1080;

QString TestFontConfigFile();
QString TwoScreensConfigFile();
// "offscreen:configfile=..." for QT_QPA_PLATFORM.
QString TwoScreensPlatform();

// Points this process at the two screens and the pinned fonts.
void UseTestDisplays();
// The same for a program a test starts.
void AddTestDisplays(QProcessEnvironment& env);

namespace detail {
// Points the process at the test displays unless an application exists.
struct TDisplayPrepared {
    TDisplayPrepared();
};
} // namespace detail

// A widget application on the two test screens while this lives (none is
// made when one exists).
class TDisplayApp : private detail::TDisplayPrepared, public TWidgetApp {};

class TDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { FApp.emplace(); }
    void TearDown() override { FApp.reset(); }

private:
    std::optional<TDisplayApp> FApp;
};

} // namespace rudivi::testing
