// The shared test display: two screens side by side and the pinned fonts.
#include "display/test_display.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

namespace rudivi::testing {
namespace {

class TestDisplay : public TDisplayTest {};

TEST_F(TestDisplay, TwoFullHdScreensSideBySide)
{
    const auto screens = QGuiApplication::screens();
    // With any count other than two the test stops here, so the indexing below stays inside the
    // list.
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(screens[0]->geometry(), QRect(0, 0, kTestScreenWidth, kTestScreenHeight));
    // The second screen begins at x equal to the first's width and at the same top, so the two sit
    // side by side.
    EXPECT_EQ(screens[1]->geometry(), QRect(kTestScreenWidth, 0, kTestScreenWidth, kTestScreenHeight));
    EXPECT_DOUBLE_EQ(screens[0]->devicePixelRatio(), 1.0);
}

TEST_F(TestDisplay, FontsArePinned)
{
    const struct {
        const char* asked;
        const char* drawn;
    } cases[] = {
        {"Times New Roman", "Liberation Serif"},
        {"Arial", "Liberation Sans"},
        {"Verdana", "DejaVu Sans"},
        {"Tahoma", "DejaVu Sans"},
    };
    for (const auto& c : cases) {
        // QFontInfo reports the family actually resolved for the asked one; on a mismatch the
        // asked name is printed to tell the cases apart.
        const QFontInfo info(QFont(QString::fromUtf8(c.asked), 24));
        EXPECT_EQ(info.family(), QString::fromUtf8(c.drawn)) << c.asked;
    }
}

} // namespace
} // namespace rudivi::testing
