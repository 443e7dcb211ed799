#pragma once
// A user before a program's windows on the private desktop: finds a control
// where the program shows it (as it tells it to assistive technology,
// testing/xvfb/private_atspi.h), clicks it, types into it and turns the
// mouse wheel over it with the X server's mouse and keys.
#include "runtime/tests/program_folder.h"
#include "testing/programs/desktop_program.h"
#include "testing/xvfb/private_atspi.h"
#include "testing/xvfb/private_xvfb.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <chrono>
#include <optional>
#include <string>

namespace rudivi::testing {

inline std::string Describe(const QList<TControl>& controls)
{
    std::string text;
    for (const TControl& c : controls)
        text += QStringLiteral("[%1] %2 \"%3\" (%4) %5,%6 %7x%8%9%10\n")
                    .arg(c.window, c.role, c.name, c.text)
                    .arg(c.place.x())
                    .arg(c.place.y())
                    .arg(c.place.width())
                    .arg(c.place.height())
                    .arg(c.showing ? "" : " hidden")
                    .arg(c.enabled ? "" : " disabled")
                    .toStdString();
    return text;
}

// A user before the program `pid`'s windows.
class TUser {
public:
    TUser(const TPrivateXvfb& display, const TAccessibilityBus& bus, qint64 pid)
        : FDisplay(display), FBus(bus), FPid(pid)
    {
    }

    QList<TControl> Controls() const { return FBus.Controls(FPid); }

    // The `index`-th shown control of that role and name in the window whose
    // caption begins with `window` (any name when `name` is null), once it is
    // there and enabled.
    std::optional<TControl> WaitFor(const QString& window, const QString& role, const QString& name,
                                    int index = 0) const
    {
        std::optional<TControl> found;
        rudivi::testing::WaitFor(
            [&] {
                int seen = 0;
                for (const TControl& c : Controls())
                    if (c.showing && !c.place.isEmpty() && c.window.startsWith(window) && c.role == role &&
                        (name.isNull() || c.name == name) && seen++ == index) {
                        found = c;
                        return c.enabled;
                    }
                return false;
            },
            std::chrono::seconds(60));
        return found;
    }

    bool Click(const TControl& control) const
    {
        const QPoint at = control.Centre();
        return XDoTool(FDisplay.Display(), {QStringLiteral("mousemove"), QString::number(at.x()),
                                            QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    }
    bool Click(const QString& window, const QString& role, const QString& name, int index = 0) const
    {
        const std::optional<TControl> control = WaitFor(window, role, name, index);
        return control && control->enabled && Click(*control);
    }
    // Clicked into, its text selected and replaced by `text`.
    bool Type(const TControl& control, const QString& text) const
    {
        return Click(control) && XDoTool(FDisplay.Display(), {QStringLiteral("key"), QStringLiteral("ctrl+a")}) &&
               XDoTool(FDisplay.Display(), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                            text});
    }

    // The wheel turned `times` notches over the control (button 5 down,
    // 4 up).
    bool Wheel(const TControl& control, int times, int button = 5) const
    {
        const QPoint at = control.Centre();
        return XDoTool(FDisplay.Display(),
                       {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                        QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
                        QStringLiteral("--delay"), QStringLiteral("30"), QString::number(button)});
    }

private:
    const TPrivateXvfb& FDisplay;
    const TAccessibilityBus& FBus;
    qint64 FPid;
};

} // namespace rudivi::testing
