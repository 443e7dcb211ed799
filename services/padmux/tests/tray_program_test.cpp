// The real Padmux on a private X display with a system tray: the test plays
// the tray (it owns the tray selection and docks the icon window that asks
// for it), right-clicks the icon as a user does and sees the menu open at the
// mouse, take the keyboard, and the main window stay unshown.
#include "testing/xvfb/private_xvfb.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <functional>
#include <optional>

namespace {

constexpr int kPatienceMs = 20000;

// A system tray as the freedesktop tray protocol has it: the owner of
// _NET_SYSTEM_TRAY_S0, announced on the root window, which reparents and maps
// every icon window that asks to be docked.
class TTrayHost {
public:
    explicit TTrayHost(const QString& display)
    {
        FDisplay = XOpenDisplay(display.toLocal8Bit().constData());
        if (!FDisplay)
            return;
        FRoot = DefaultRootWindow(FDisplay);
        FHost = XCreateSimpleWindow(FDisplay, FRoot, 0, 0, 120, 40, 0, 0, 0);
        XMapWindow(FDisplay, FHost);
        const Atom selection = XInternAtom(FDisplay, "_NET_SYSTEM_TRAY_S0", False);
        FOpcode = XInternAtom(FDisplay, "_NET_SYSTEM_TRAY_OPCODE", False);
        XSetSelectionOwner(FDisplay, selection, FHost, CurrentTime);
        XEvent manager{};
        manager.xclient.type = ClientMessage;
        manager.xclient.window = FRoot;
        manager.xclient.message_type = XInternAtom(FDisplay, "MANAGER", False);
        manager.xclient.format = 32;
        manager.xclient.data.l[0] = CurrentTime;
        manager.xclient.data.l[1] = static_cast<long>(selection);
        manager.xclient.data.l[2] = static_cast<long>(FHost);
        XSendEvent(FDisplay, FRoot, False, StructureNotifyMask, &manager);
        XSync(FDisplay, False);
    }
    ~TTrayHost()
    {
        if (FDisplay)
            XCloseDisplay(FDisplay);
    }
    TTrayHost(const TTrayHost&) = delete;
    TTrayHost& operator=(const TTrayHost&) = delete;

    bool Open() const { return FDisplay != nullptr; }

    // Waits for a dock request and docks its window at the host's corner.
    std::optional<Window> DockIcon()
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kPatienceMs) {
            while (XPending(FDisplay) > 0) {
                XEvent e;
                XNextEvent(FDisplay, &e);
                if (e.type == ClientMessage && e.xclient.message_type == FOpcode && e.xclient.data.l[1] == 0) {
                    const auto icon = static_cast<Window>(e.xclient.data.l[2]);
                    XReparentWindow(FDisplay, icon, FHost, 0, 0);
                    XMapWindow(FDisplay, icon);
                    XSync(FDisplay, False);
                    return icon;
                }
            }
            QThread::msleep(10);
        }
        return std::nullopt;
    }

    bool Viewable(Window w)
    {
        XWindowAttributes a{};
        return XGetWindowAttributes(FDisplay, w, &a) != 0 && a.map_state == IsViewable;
    }

    // The root's viewable children other than the host: where each lies.
    std::vector<std::pair<Window, XWindowAttributes>> ShownWindows()
    {
        std::vector<std::pair<Window, XWindowAttributes>> shown;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(FDisplay, FRoot, &root, &parent, &children, &count))
            return shown;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (children[i] != FHost && XGetWindowAttributes(FDisplay, children[i], &a) && a.map_state == IsViewable)
                shown.emplace_back(children[i], a);
        }
        if (children)
            XFree(children);
        return shown;
    }

    QString Name(Window w)
    {
        char* name = nullptr;
        QString text;
        if (XFetchName(FDisplay, w, &name) && name)
            text = QString::fromLocal8Bit(name);
        if (name)
            XFree(name);
        return text;
    }

private:
    Display* FDisplay = nullptr;
    Window FRoot = 0, FHost = 0;
    Atom FOpcode = 0;
};

bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > kPatienceMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool XdoTool(const QString& display, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(kPatienceMs) && tool.exitCode() == 0;
}

TEST(PadmuxTray, ARightClickOnTheIconOpensTheMenuAtTheMouse)
{
    rudivi::testing::TPrivateXvfb display;
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    TTrayHost tray(display.Display());
    ASSERT_TRUE(tray.Open());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // On X11 Qt reaches the session bus, whose library keeps a buffer to the
    // end; the leak check looks at everything else.
    QFile suppressions(dir.filePath(QStringLiteral("lsan.supp")));
    ASSERT_TRUE(suppressions.open(QIODevice::WriteOnly));
    suppressions.write("leak:libdbus-1.so\n");
    suppressions.close();
    QProcess padmux;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display.Display());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions.fileName());
    padmux.setProcessEnvironment(environment);
    padmux.setProcessChannelMode(QProcess::MergedChannels);
    padmux.start(QStringLiteral(RUDIVI_PADMUX_PROGRAM), {QStringLiteral("--unattended")});
    ASSERT_TRUE(padmux.waitForStarted());

    const std::optional<Window> icon = tray.DockIcon();
    ASSERT_TRUE(icon.has_value()) << "the icon never asked to be docked: " << padmux.readAll().toStdString();
    ASSERT_TRUE(WaitFor([&] { return tray.Viewable(*icon); }));
    ASSERT_TRUE(XdoTool(display.Display(), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                            QStringLiteral("11"), QStringLiteral("9")}));
    ASSERT_TRUE(XdoTool(display.Display(), {QStringLiteral("click"), QStringLiteral("3")}));
    // The menu: a pop-up window whose corner is at the mouse (the balloon
    // may still be up beside it); the main window is never shown.
    const auto menuShown = [&] {
        for (const auto& [window, a] : tray.ShownWindows())
            if (a.override_redirect && a.x == 11 && a.y == 9)
                return true;
        return false;
    };
    ASSERT_TRUE(WaitFor(menuShown)) << padmux.readAll().toStdString();
    for (const auto& [window, a] : tray.ShownWindows())
        EXPECT_NE(tray.Name(window), QStringLiteral("Padmux"));

    // The menu has the keyboard: Escape closes it.
    ASSERT_TRUE(XdoTool(display.Display(), {QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(WaitFor([&] { return !menuShown(); }));

    ::kill(static_cast<pid_t>(padmux.processId()), SIGTERM);
    ASSERT_TRUE(padmux.waitForFinished(kPatienceMs));
    EXPECT_EQ(padmux.exitCode(), 0) << padmux.readAll().toStdString();
}

} // namespace
