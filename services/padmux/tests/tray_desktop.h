#pragma once
// A user's desktop for the tray services' tests, on a private X display with
// a window manager (openbox): a panel with a system tray that the test plays
// as desktops do (it owns the tray selection and docks the icon window that
// asks for it), another program's window that is the active one, and the
// scenario of a right click on the docked icon: the menu opens at the mouse
// with its items, takes the keyboard from that window and closes on Escape or
// on a click elsewhere, a double click shows the About box, the menu's last
// item ("Остановить") ends the program in order, and the main window is never
// shown.
#include "testing/xvfb/private_xvfb.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// After gtest: Xlib's macros (None, Bool) break its headers.
#include "testing/xvfb/x_property.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace rudivi::testing::tray {

inline constexpr int kPatienceMs = 20000;

inline bool WaitFor(const std::function<bool()>& done, int patienceMs = kPatienceMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > patienceMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Windows come and go between a query and the next request about them (the
// balloon closing, a menu closing, the window manager's frames); Xlib's
// default handler would end the test at the first BadWindow. Such an error
// only means the window is gone, and the request reports failure.
inline int IgnoreVanishedWindow(Display*, XErrorEvent*) { return 0; }

// The test's own connection to the desktop: the tray panel, another
// program's window, and what it sees of the tray service's windows.
class TDesktop {
public:
    explicit TDesktop(const QString& display)
    {
        XSetErrorHandler(IgnoreVanishedWindow);
        FDisplay = XOpenDisplay(display.toLocal8Bit().constData());
        if (FDisplay)
            FRoot = DefaultRootWindow(FDisplay);
    }
    ~TDesktop()
    {
        if (FDisplay)
            XCloseDisplay(FDisplay);
    }
    TDesktop(const TDesktop&) = delete;
    TDesktop& operator=(const TDesktop&) = delete;

    bool Open() const { return FDisplay != nullptr; }

    // A panel as desktops have one: a dock window at the top-left corner that
    // the window manager keeps without a frame; once it is on the screen it
    // takes the tray selection and says so on the root window.
    bool StartTray()
    {
        FTray = CreateWindow(QByteArrayLiteral("Tray"), QRect(0, 0, 240, 30));
        SetWindowType(FTray, "_NET_WM_WINDOW_TYPE_DOCK");
        if (!MapManaged(FTray))
            return false;
        const Atom selection = Intern("_NET_SYSTEM_TRAY_S0");
        XSetSelectionOwner(FDisplay, selection, FTray, CurrentTime);
        if (XGetSelectionOwner(FDisplay, selection) != FTray)
            return false;
        XEvent manager{};
        manager.xclient.type = ClientMessage;
        manager.xclient.window = FRoot;
        manager.xclient.message_type = Intern("MANAGER");
        manager.xclient.format = 32;
        manager.xclient.data.l[0] = CurrentTime;
        manager.xclient.data.l[1] = static_cast<long>(selection);
        manager.xclient.data.l[2] = static_cast<long>(FTray);
        XSendEvent(FDisplay, FRoot, False, StructureNotifyMask, &manager);
        XSync(FDisplay, False);
        return true;
    }

    // Waits for a dock request and docks its window in the panel: reparented,
    // mapped and told it is embedded, as the tray protocol has it.
    std::optional<Window> DockIcon()
    {
        const Atom opcode = Intern("_NET_SYSTEM_TRAY_OPCODE");
        std::optional<Window> icon;
        WaitFor([&] {
            while (!icon && XPending(FDisplay) > 0) {
                XEvent e;
                XNextEvent(FDisplay, &e);
                if (e.type == ClientMessage && e.xclient.message_type == opcode && e.xclient.data.l[1] == 0)
                    icon = static_cast<Window>(e.xclient.data.l[2]);
            }
            return icon.has_value();
        });
        if (!icon)
            return std::nullopt;
        XReparentWindow(FDisplay, *icon, FTray, 4, 4);
        XMapWindow(FDisplay, *icon);
        XEvent embedded{};
        embedded.xclient.type = ClientMessage;
        embedded.xclient.window = *icon;
        embedded.xclient.message_type = Intern("_XEMBED");
        embedded.xclient.format = 32;
        embedded.xclient.data.l[0] = CurrentTime;
        embedded.xclient.data.l[1] = 0; // XEMBED_EMBEDDED_NOTIFY
        embedded.xclient.data.l[3] = static_cast<long>(FTray);
        XSendEvent(FDisplay, *icon, False, NoEventMask, &embedded);
        XSync(FDisplay, False);
        return icon;
    }

    // The program the user works in: a managed window that the window manager
    // makes the active one, which counts the keys it gets.
    bool StartOtherProgram()
    {
        FOther = CreateWindow(QByteArrayLiteral("Notes"), QRect(600, 300, 400, 300));
        XSelectInput(FDisplay, FOther, KeyPressMask);
        return MapManaged(FOther) && WaitFor([&] { return ActiveWindow() == FOther; });
    }
    QRect OtherProgram() { return Where(FOther); }
    int KeysOfOtherProgram()
    {
        XSync(FDisplay, False);
        XEvent e;
        while (XCheckTypedWindowEvent(FDisplay, FOther, KeyPress, &e))
            ++FOtherKeys;
        return FOtherKeys;
    }

    bool Viewable(Window w)
    {
        XWindowAttributes a{};
        return XGetWindowAttributes(FDisplay, w, &a) != 0 && a.map_state == IsViewable;
    }

    // Where a window lies on the screen.
    QRect Where(Window w)
    {
        XWindowAttributes a{};
        int x = 0, y = 0;
        Window child = 0;
        if (!XGetWindowAttributes(FDisplay, w, &a) ||
            !XTranslateCoordinates(FDisplay, w, FRoot, 0, 0, &x, &y, &child))
            return {};
        return QRect(x, y, a.width, a.height);
    }

    // The pop-ups the process shows (its menus): its viewable windows on the
    // root that bypass the window manager, tooltips (the balloon) aside.
    std::vector<Window> PopupsOf(qint64 pid)
    {
        std::vector<Window> popups;
        const Atom tooltip = Intern("_NET_WM_WINDOW_TYPE_TOOLTIP");
        for (const Window w : Children(FRoot)) {
            XWindowAttributes a{};
            const std::vector<unsigned long> owner = Longs(w, Intern("_NET_WM_PID"), XA_CARDINAL);
            const std::vector<unsigned long> types = Longs(w, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM);
            if (owner.size() == 1 && static_cast<qint64>(owner[0]) == pid && XGetWindowAttributes(FDisplay, w, &a) &&
                a.map_state == IsViewable && a.override_redirect &&
                std::find(types.begin(), types.end(), tooltip) == types.end())
                popups.push_back(w);
        }
        return popups;
    }

    // Whether a viewable window anywhere on the screen (a top-level one or a
    // client inside the window manager's frame) has this caption.
    bool ShowsWindowNamed(const QString& caption) { return ShowsWindowNamed(FRoot, caption, 0); }

    // The viewable top-level windows, for a failure's message: id, owner
    // process, place, override-redirect flag and caption.
    std::string Describe()
    {
        std::string text;
        for (const Window w : Children(FRoot)) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(FDisplay, w, &a) || a.map_state != IsViewable)
                continue;
            const std::vector<unsigned long> owner = Longs(w, Intern("_NET_WM_PID"), XA_CARDINAL);
            char* name = nullptr;
            XFetchName(FDisplay, w, &name);
            const QRect at = Where(w);
            text += QStringLiteral("\n  %1 pid %2 at %3,%4 %5x%6%7 \"%8\"")
                        .arg(w, 0, 16)
                        .arg(owner.empty() ? 0 : static_cast<qint64>(owner[0]))
                        .arg(at.x())
                        .arg(at.y())
                        .arg(at.width())
                        .arg(at.height())
                        .arg(a.override_redirect ? QStringLiteral(" override-redirect") : QString())
                        .arg(name ? QString::fromLocal8Bit(name) : QString())
                        .toStdString();
            if (name)
                XFree(name);
            for (const unsigned long type : Longs(w, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM)) {
                char* typeName = XGetAtomName(FDisplay, type);
                text += std::string(" ") + (typeName ? typeName : "?");
                if (typeName)
                    XFree(typeName);
            }
        }
        return text;
    }

private:
    Atom Intern(const char* name) { return XInternAtom(FDisplay, name, False); }

    Window CreateWindow(const QByteArray& name, const QRect& at)
    {
        const Window w = XCreateSimpleWindow(FDisplay, FRoot, at.x(), at.y(), static_cast<unsigned>(at.width()),
                                             static_cast<unsigned>(at.height()), 0, 0, 0xD0D0D0);
        XStoreName(FDisplay, w, name.constData());
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = at.x();
        hints.y = at.y();
        hints.width = at.width();
        hints.height = at.height();
        XSetWMNormalHints(FDisplay, w, &hints);
        return w;
    }

    // Maps a window the window manager manages and waits until it is on the
    // screen.
    bool MapManaged(Window w)
    {
        XMapWindow(FDisplay, w);
        XSync(FDisplay, False);
        return WaitFor([&] { return Viewable(w); });
    }

    void SetWindowType(Window w, const char* type)
    {
        const Atom value = Intern(type);
        XChangeProperty(FDisplay, w, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
    }

    Window ActiveWindow()
    {
        const std::vector<unsigned long> active = Longs(FRoot, Intern("_NET_ACTIVE_WINDOW"), XA_WINDOW);
        return active.size() == 1 ? static_cast<Window>(active[0]) : 0;
    }

    std::vector<Window> Children(Window parent)
    {
        std::vector<Window> children;
        Window root = 0, up = 0;
        Window* list = nullptr;
        unsigned count = 0;
        if (XQueryTree(FDisplay, parent, &root, &up, &list, &count) && list)
            children.assign(list, list + count);
        if (list)
            XFree(list);
        return children;
    }

    std::vector<unsigned long> Longs(Window w, Atom property, Atom type)
    {
        return PropertyLongs(FDisplay, w, property, type);
    }

    bool ShowsWindowNamed(Window parent, const QString& caption, int depth)
    {
        for (const Window w : Children(parent)) {
            char* name = nullptr;
            const bool named = XFetchName(FDisplay, w, &name) && name && QString::fromLocal8Bit(name) == caption;
            if (name)
                XFree(name);
            if ((named && Viewable(w)) || (depth < 2 && ShowsWindowNamed(w, caption, depth + 1)))
                return true;
        }
        return false;
    }

    Display* FDisplay = nullptr;
    Window FRoot = 0;
    Window FTray = 0;
    Window FOther = 0;
    int FOtherKeys = 0;
};

// Moves the mouse there and clicks. One xdotool run: its motion and button
// reach the server in order ("mousemove --sync" would wait for a motion that
// never comes when the mouse is already there). A click comes no sooner than
// the double-click time (Qt's 400 ms) after the one before, as a user's next
// click does: sooner, the program takes it for the second half of a double
// click (a fast machine opened, read and closed the menu within 335 ms).
inline bool ClickAt(const QString& display, const QPoint& at, int button)
{
    constexpr auto kApart = std::chrono::milliseconds(600);
    static std::chrono::steady_clock::time_point last;
    std::this_thread::sleep_until(last + kApart);
    const bool clicked = XDoTool(display, {QStringLiteral("mousemove"), QString::number(at.x()),
                                           QString::number(at.y()), QStringLiteral("click"), QString::number(button)});
    last = std::chrono::steady_clock::now();
    return clicked;
}

// The words on a window as a reader sees them (the window's picture, enlarged,
// read by OCR), joined by blanks.
inline QString ReadWindow(const QString& display, Window w, const QTemporaryDir& dir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    // One thread: tesseract's own threads crawl on a loaded machine.
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    const QString shot = dir.filePath(QStringLiteral("window.png"));
    const auto run = [&](const QString& program, const QStringList& arguments) {
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(program, arguments);
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
            return QString();
        return QString::fromUtf8(tool.readAllStandardOutput());
    };
    run(QStringLiteral("import"), {QStringLiteral("-window"), QString::number(w), shot});
    run(QStringLiteral("convert"), {shot, QStringLiteral("-resize"), QStringLiteral("400%"), shot});
    return run(QStringLiteral("tesseract"), {shot, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("rus+eng"),
                                             QStringLiteral("--psm"), QStringLiteral("6")})
        .simplified();
}

// A text with the Latin letters that OCR takes for Cyrillic ones of the same
// shape (and the other way round) written as the Cyrillic ones, so that a
// word read in the wrong script still matches.
inline QString FoldScripts(const QString& text)
{
    static const QString latin = QStringLiteral("AaBCcEeHKMmnOoPpTrXxy");
    static const QString cyrillic = QStringLiteral("АаВСсЕеНКМмпОоРрТгХху");
    QString folded = text;
    for (QChar& c : folded)
        if (const qsizetype at = latin.indexOf(c); at >= 0)
            c = cyrillic[at];
    return folded;
}

// The tray service PROGRAM (its main window captioned CAPTION) started on the
// desktop, its icon docked, right-clicked three times and double-clicked once
// as a user does.
inline void RightClickTheIcon(const QString& program, const QString& caption, const QStringList& items)
{
    TPrivateXvfb display;
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    // The window the fixture's readiness probe mapped is gone again.
    EXPECT_TRUE(display.Windows().isEmpty());
    TDesktop desktop(display.Display());
    ASSERT_TRUE(desktop.Open());
    // Mapped once, at once: the fixture is ready only when openbox takes it.
    ASSERT_TRUE(desktop.StartTray());
    ASSERT_TRUE(desktop.StartOtherProgram());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess service;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display.Display());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_TRUE(PassOverSessionBusLeak(environment, dir.filePath(QStringLiteral("lsan.supp"))));
    service.setProcessEnvironment(environment);
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start(program, {QStringLiteral("--unattended")});
    ASSERT_TRUE(service.waitForStarted());
    // What the service wrote: its notes, and the boxes it would have shown,
    // which --unattended answers and writes down.
    QByteArray written;
    const auto said = [&] {
        // Without an event loop the process's output is taken in by a wait.
        service.waitForReadyRead(10);
        written += service.readAll();
        return QString::fromUtf8(written);
    };
    const auto output = [&] { return said().toStdString() + "\nwindows:" + desktop.Describe(); };

    const std::optional<Window> icon = desktop.DockIcon();
    ASSERT_TRUE(icon.has_value()) << "the icon never asked to be docked: " << output();
    ASSERT_TRUE(WaitFor([&] { return desktop.Viewable(*icon); }));
    // The user aims at the icon's upper left, where the balloon, whose arrow
    // points at the icon's centre, never lies.
    const QRect iconArea = desktop.Where(*icon);
    ASSERT_FALSE(iconArea.isEmpty());
    const QPoint mouse = iconArea.topLeft() + QPoint(iconArea.width() / 4, iconArea.height() / 4);

    // The menu: the program's pop-up, its corner at the mouse.
    std::optional<Window> menu;
    const auto menuAtMouse = [&] {
        menu.reset();
        for (const Window w : desktop.PopupsOf(service.processId()))
            if (desktop.Where(w).topLeft() == mouse)
                menu = w;
        return menu.has_value();
    };
    const auto menuClosed = [&] { return desktop.PopupsOf(service.processId()).empty(); };
    const auto openMenu = [&] { return ClickAt(display.Display(), mouse, 3) && WaitFor(menuAtMouse); };

    ASSERT_TRUE(openMenu()) << output();
    // Read until the menu shows every item: it may be on the screen before
    // it is painted.
    QString words;
    const auto showsItems = [&] {
        words = ReadWindow(display.Display(), *menu, dir);
        return std::all_of(items.begin(), items.end(),
                           [&](const QString& item) { return FoldScripts(words).contains(FoldScripts(item)); });
    };
    EXPECT_TRUE(WaitFor(showsItems, 3 * kPatienceMs)) << words.toStdString() << " lacks one of: "
                                                      << items.join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(desktop.ShowsWindowNamed(caption));

    // The menu has the keyboard, though the other program's window was the
    // active one: Escape closes the menu and never reaches that window, which
    // has the keyboard again once the menu is gone.
    ASSERT_TRUE(XDoTool(display.Display(), {QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(WaitFor(menuClosed)) << output();
    EXPECT_EQ(desktop.KeysOfOtherProgram(), 0);
    ASSERT_TRUE(XDoTool(display.Display(), {QStringLiteral("key"), QStringLiteral("a")}));
    EXPECT_TRUE(WaitFor([&] { return desktop.KeysOfOtherProgram() == 1; }));

    // A click elsewhere closes the menu as well.
    ASSERT_TRUE(openMenu()) << output();
    ASSERT_TRUE(ClickAt(display.Display(), desktop.OtherProgram().center(), 1));
    EXPECT_TRUE(WaitFor(menuClosed)) << output();

    // A double click on the icon shows the About box ("Rudivi - " and the
    // name, a line with "V" and the version).
    ASSERT_TRUE(XDoTool(display.Display(), {QStringLiteral("mousemove"), QString::number(mouse.x()),
                                            QString::number(mouse.y()), QStringLiteral("click"),
                                            QStringLiteral("--repeat"), QStringLiteral("2"),
                                            QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
    EXPECT_TRUE(WaitFor([&] { return said().contains(QStringLiteral("Rudivi - ") + caption + QStringLiteral("\nV")); }))
        << output();

    // The last item, "Остановить", ends the program in order; the main window
    // was never shown.
    ASSERT_TRUE(openMenu()) << output();
    EXPECT_FALSE(desktop.ShowsWindowNamed(caption));
    ASSERT_TRUE(XDoTool(display.Display(), {QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")}));
    ASSERT_TRUE(service.waitForFinished(kPatienceMs)) << output();
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0) << output();
    EXPECT_EQ(desktop.KeysOfOtherProgram(), 1);
}

} // namespace rudivi::testing::tray
