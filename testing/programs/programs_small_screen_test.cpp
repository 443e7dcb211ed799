// The desks designed larger than a laptop's screen, each started as a
// process from a folder of its own on a private 1366 x 768 X display with
// openbox: the window stands on the screen and its lowest and its rightmost
// controls, found where the program tells them to assistive technology, are
// brought onto the screen inside the window by the wheel over its scroll
// bars. On the Operator logged in to the real Server, "Старт" reached so
// starts the registration: the countdown shows. Member (scaled to its
// monitor), Guest and Report show theirs so too.
#include "testing/programs/cluster_connection.h"
#include "testing/programs/desktop_program.h"
#include "testing/programs/desktop_user.h"
#include "testing/serverfixture/meeting_server.h"
#include "testing/xvfb/private_atspi.h"
#include "testing/xvfb/private_xvfb.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <iostream>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace rudivi {
namespace {

using rudivi::testing::Describe;
using rudivi::testing::TAccessibilityBus;
using rudivi::testing::TControl;
using rudivi::testing::TDesktopProgram;
using rudivi::testing::TPrivateXvfb;
using rudivi::testing::TUser;
using rudivi::testing::TXWindow;
using rudivi::testing::WaitFor;

constexpr QSize kLaptop(1366, 768);

struct TSmallScreenCase {
    const char* name;
    bool needsServer;
    const char* settings = "";
    bool database = false; // connects to the test cluster's database itself
};

void PrintTo(const TSmallScreenCase& c, std::ostream* os) { *os << c.name; }

// The named controls of a window that a user may need (not the window
// itself, which its caption names).
// A clock's time, "hh:nn:ss".
const QRegularExpression kClockText(QStringLiteral("\\b\\d\\d:\\d\\d:\\d\\d\\b"));

QList<TControl> NamedControls(const QList<TControl>& controls, const QString& window)
{
    QList<TControl> named;
    for (const TControl& c : controls)
        if (c.window == window && c.name != window && c.showing && !c.place.isEmpty() && !c.name.isEmpty() &&
            c.role != QLatin1String("frame") && c.role != QLatin1String("scroll bar") &&
            !c.role.startsWith(QLatin1String("menu")) && !c.role.contains(QLatin1String("tool tip")) &&
            // a list's items scroll in their list
            c.role != QLatin1String("list item") && c.role != QLatin1String("table cell") &&
            // a clock: its text changes under the test, so it is never found again
            !c.name.contains(kClockText))
            named << c;
    return named;
}

std::optional<TControl> Same(const QList<TControl>& controls, const TControl& wanted)
{
    for (const TControl& c : controls)
        if (c.window == wanted.window && c.role == wanted.role && c.name == wanted.name &&
            c.place.size() == wanted.place.size())
            return c;
    return std::nullopt;
}

// Turns the wheel over the window's scroll bars until the control stands
// inside the window's client area on the screen; the control as it stands
// then.
std::optional<TControl> Reach(const TUser& user, const TControl& wanted, const QRect& client)
{
    const QRect screen(QPoint(0, 0), kLaptop);
    std::optional<TControl> now;
    for (int round = 0; round < 6; ++round) {
        const QList<TControl> controls = user.Controls();
        now = Same(controls, wanted);
        if (!now)
            return now;
        if (client.contains(now->place) && screen.contains(now->place))
            return now;
        std::optional<TControl> vertical, horizontal;
        for (const TControl& c : controls)
            if (c.window == wanted.window && c.role == QLatin1String("scroll bar") && c.showing &&
                !c.place.isEmpty() && client.intersects(c.place))
                (c.place.height() > c.place.width() ? vertical : horizontal) = c;
        if (vertical && now->place.bottom() > client.bottom())
            user.Wheel(*vertical, 20, 5);
        else if (vertical && now->place.top() < client.top())
            user.Wheel(*vertical, 20, 4);
        if (horizontal && now->place.right() > client.right())
            user.Wheel(*horizontal, 20, 5);
        else if (horizontal && now->place.left() < client.left())
            user.Wheel(*horizontal, 20, 4);
        if (!vertical && !horizontal)
            return now;
        QThread::msleep(300);
    }
    return now;
}

class DesignLargerThanALaptop : public ::testing::TestWithParam<TSmallScreenCase> {};

TEST_P(DesignLargerThanALaptop, ReachesItsLowestAndRightmostControls)
{
    const TSmallScreenCase& c = GetParam();
    TPrivateXvfb display(kLaptop);
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    TAccessibilityBus bus;
    ASSERT_TRUE(bus.Running()) << bus.Why().toStdString();
    std::unique_ptr<server::testing::TMeetingServer> server;
    if (c.needsServer) {
        server = std::make_unique<server::testing::TMeetingServer>("small_" +
                                                                  QString::fromLatin1(c.name).toLower().toStdString());
        ASSERT_TRUE(server->Running());
    }
    TDesktopProgram program(display, c.name, c.settings);
    if (c.database) {
        ASSERT_NO_FATAL_FAILURE(rudivi::testing::WriteClusterConnection(program.SettingsFile()));
    }
    for (const auto& [name, value] : bus.Environment())
        program.SetEnvironment(name, value);
    program.Start();
    std::optional<TXWindow> main = program.WaitForMainWindow(true);
    ASSERT_TRUE(main) << program.Output().toStdString() << Describe(display.Windows());
    const QRect screen(QPoint(0, 0), kLaptop);
    WaitFor(
        [&] {
            main = program.MainWindow();
            return main && screen.contains(main->Frame());
        },
        std::chrono::seconds(10));
    ASSERT_TRUE(main);
    EXPECT_TRUE(screen.contains(main->Frame())) << Describe(program.Windows());

    const TUser user(display, bus, program.Process().processId());
    QList<TControl> named;
    WaitFor(
        [&] {
            named = NamedControls(user.Controls(), main->caption);
            return named.size() > 3;
        },
        std::chrono::seconds(60));
    ASSERT_FALSE(named.isEmpty()) << Describe(user.Controls());
    const TControl lowest =
        *std::max_element(named.begin(), named.end(), [](const TControl& a, const TControl& b) {
            return a.place.bottom() < b.place.bottom();
        });
    const TControl rightmost =
        *std::max_element(named.begin(), named.end(), [](const TControl& a, const TControl& b) {
            return a.place.right() < b.place.right();
        });
    std::cout << c.name << ": lowest " << lowest.role.toStdString() << " \"" << lowest.name.toStdString()
              << "\", rightmost " << rightmost.role.toStdString() << " \"" << rightmost.name.toStdString() << "\"\n";
    for (const TControl& wanted : {lowest, rightmost}) {
        const std::optional<TControl> reached = Reach(user, wanted, main->client);
        ASSERT_TRUE(reached) << wanted.name.toStdString() << "\n" << Describe(user.Controls());
        EXPECT_TRUE(main->client.contains(reached->place) && screen.contains(reached->place))
            << wanted.role.toStdString() << " \"" << wanted.name.toStdString() << "\" at " << reached->place.x()
            << "," << reached->place.y() << " " << reached->place.width() << "x" << reached->place.height()
            << " outside the window's " << main->client.x() << "," << main->client.y() << " "
            << main->client.width() << "x" << main->client.height() << "\n"
            << Describe(user.Controls());
    }

    if (QLatin1String(c.name) != QLatin1String("Operator"))
        return;
    // A click that acts: the registration chosen and "Старт", both reached.
    for (const QString& caption : {QStringLiteral("Регистрация (поименно)"), QStringLiteral("Старт")}) {
        std::optional<TControl> button;
        for (const TControl& n : NamedControls(user.Controls(), main->caption))
            if (n.name == caption)
                button = n;
        ASSERT_TRUE(button) << caption.toStdString() << "\n" << Describe(user.Controls());
        button = Reach(user, *button, main->client);
        ASSERT_TRUE(button && main->client.contains(button->place)) << Describe(user.Controls());
        ASSERT_TRUE(user.Click(*button));
        QThread::msleep(500);
    }
    const QRegularExpression remaining(QStringLiteral("^\\d\\d:\\d\\d$"));
    EXPECT_TRUE(WaitFor(
        [&] {
            for (const TControl& n : user.Controls())
                if (n.window == main->caption && remaining.match(n.name).hasMatch())
                    return true;
            return false;
        },
        std::chrono::seconds(20)))
        << "no countdown\n" << Describe(user.Controls()) << program.Output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    EveryLargeDesign, DesignLargerThanALaptop,
    ::testing::Values(TSmallScreenCase{"Operator", true, "[Main]\r\nBounds=0;0;1280;880\r\n"},
                      TSmallScreenCase{"Mixer", true, "[Main]\r\nDCN=127.0.0.1\r\nDCN2=127.0.0.1\r\n[Video]\r\nPort=None\r\n"},
                      TSmallScreenCase{"Call", true}, TSmallScreenCase{"Agenda", true},
                      TSmallScreenCase{"Invite", false},
                      // designs that a laptop holds, or scaled to its monitor: nothing to scroll
                      TSmallScreenCase{"Member", true}, TSmallScreenCase{"Guest", false},
                      TSmallScreenCase{"Report", false, "", true}),
    [](const ::testing::TestParamInfo<TSmallScreenCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rudivi
