// xwindows: the top-level windows of an X display as a user's desktop has
// them, for tests. Under a window manager the clients of
// _NET_CLIENT_LIST_STACKING, bottom first; without one the root window's
// children that have a caption. One line a window, fields split by TAB:
//   id  transient-for  pid  x  y  width  height  left right top bottom
//   viewable  states  caption
// x and y place the client area on the root window; left, right, top and
// bottom are the frame the window manager put around it
// (_NET_FRAME_EXTENTS, 0 without one); pid is the process the window names
// (_NET_WM_PID, 0 for none); viewable is 1 when the window is
// mapped on the screen; states are its _NET_WM_STATE atoms joined by ","
// ("-" for none). The first line names the window manager: "wm NAME", or
// "wm -" when none runs.
//   xwindows [DISPLAY]
// With --probe it asks whether the window manager manages windows yet: it
// maps a small window of its own, waits until the window manager has framed
// it (_NET_FRAME_EXTENTS set on it, or it has a parent other than the root),
// destroys it, waits until the window manager has let it go, and ends 0; 1
// when that did not happen within 20 s. A window manager that names itself
// on the root window may still be starting up and lose a map request; the
// window is therefore mapped again while it waits, at growing intervals.
//   xwindows --probe [DISPLAY]
#include "testing/xvfb/x_property.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

Display* g_display = nullptr;

Atom Intern(const char* name) { return XInternAtom(g_display, name, False); }

std::vector<unsigned long> Longs(Window window, Atom property, Atom type)
{
    return rudivi::testing::PropertyLongs(g_display, window, property, type);
}

std::string Text(Window window, Atom property, Atom type)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(g_display, window, property, 0, 4096, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        text.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    return text;
}

std::string Caption(Window window)
{
    std::string caption = Text(window, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"));
    if (caption.empty())
        caption = Text(window, XA_WM_NAME, AnyPropertyType);
    for (char& c : caption)
        if (c == '\t' || c == '\n')
            c = ' ';
    return caption;
}

std::string WindowManager(Window root)
{
    const std::vector<unsigned long> check = Longs(root, Intern("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
    if (check.empty())
        return "-";
    const std::string name = Text(check.front(), Intern("_NET_WM_NAME"), Intern("UTF8_STRING"));
    return name.empty() ? "?" : name;
}

void PrintWindow(Window root, Window window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(g_display, window, &attributes))
        return;
    int x = 0;
    int y = 0;
    Window child = None;
    XTranslateCoordinates(g_display, window, root, 0, 0, &x, &y, &child);
    Window owner = None;
    XGetTransientForHint(g_display, window, &owner);
    const std::vector<unsigned long> pid = Longs(window, Intern("_NET_WM_PID"), XA_CARDINAL);
    std::vector<unsigned long> frame = Longs(window, Intern("_NET_FRAME_EXTENTS"), XA_CARDINAL);
    frame.resize(4, 0);
    std::string states;
    for (unsigned long atom : Longs(window, Intern("_NET_WM_STATE"), XA_ATOM)) {
        char* name = XGetAtomName(g_display, atom);
        if (!states.empty())
            states += ',';
        states += name ? name : "?";
        if (name)
            XFree(name);
    }
    std::printf("0x%lx\t0x%lx\t%lu\t%d\t%d\t%d\t%d\t%lu\t%lu\t%lu\t%lu\t%d\t%s\t%s\n", window, owner,
                pid.empty() ? 0UL : pid.front(), x, y,
                attributes.width, attributes.height, frame[0], frame[1], frame[2], frame[3],
                attributes.map_state == IsViewable ? 1 : 0, states.empty() ? "-" : states.c_str(),
                Caption(window).c_str());
}

using Clock = std::chrono::steady_clock;

// Waits for the events of the display until done() holds or the deadline
// passes; true when done() held.
bool WaitForState(const std::function<bool()>& done, Clock::time_point deadline)
{
    for (;;) {
        XSync(g_display, False);
        while (XPending(g_display) > 0) {
            XEvent event;
            XNextEvent(g_display, &event);
        }
        if (done())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        // Woken by the next event; the state is also read again at least every
        // 50 ms, since not every change of it sends this client an event.
        pollfd fd{ConnectionNumber(g_display), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left < 50 ? left : 50));
    }
}

Window Parent(Window window)
{
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(g_display, window, &root, &parent, &children, &count))
        return None;
    if (children)
        XFree(children);
    return parent;
}

bool Framed(Window root, Window window)
{
    if (!Longs(window, Intern("_NET_FRAME_EXTENTS"), XA_CARDINAL).empty())
        return true;
    const Window parent = Parent(window);
    return parent != None && parent != root;
}

bool Managed(Window root, Window window)
{
    for (unsigned long client : Longs(root, Intern("_NET_CLIENT_LIST"), XA_WINDOW))
        if (client == window)
            return true;
    return false;
}

int Probe(Window root)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    XSetWindowAttributes attributes{};
    attributes.event_mask = StructureNotifyMask | PropertyChangeMask;
    const Window window = XCreateWindow(g_display, root, 0, 0, 16, 16, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWEventMask, &attributes);
    XStoreName(g_display, window, "xwindows probe");
    XSelectInput(g_display, root, PropertyChangeMask);
    bool framed = false;
    for (auto patience = std::chrono::milliseconds(500); !framed && Clock::now() < deadline; patience *= 2) {
        XMapWindow(g_display, window);
        framed = WaitForState([&] { return Framed(root, window); }, std::min(deadline, Clock::now() + patience));
    }
    XDestroyWindow(g_display, window);
    // Gone from the window manager's clients before the tests' own windows come.
    const bool released = WaitForState([&] { return !Managed(root, window); }, deadline);
    if (!framed || !released) {
        std::fprintf(stderr, "xwindows: the window manager %s within 20 s\n",
                     framed ? "did not let go of its window" : "framed no window");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool probe = argc > 1 && std::strcmp(argv[1], "--probe") == 0;
    const int displayArg = probe ? 2 : 1;
    g_display = XOpenDisplay(argc > displayArg ? argv[displayArg] : nullptr);
    if (!g_display) {
        std::fprintf(stderr, "xwindows: the display does not open\n");
        return 1;
    }
    const Window root = DefaultRootWindow(g_display);
    if (probe) {
        const int result = Probe(root);
        XCloseDisplay(g_display);
        return result;
    }
    const std::string manager = WindowManager(root);
    std::printf("wm %s\n", manager.c_str());
    if (manager != "-") {
        for (unsigned long window : Longs(root, Intern("_NET_CLIENT_LIST_STACKING"), XA_WINDOW))
            PrintWindow(root, window);
    } else {
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(g_display, root, &rootReturn, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i)
                if (!Caption(children[i]).empty())
                    PrintWindow(root, children[i]);
            if (children)
                XFree(children);
        }
    }
    XCloseDisplay(g_display);
    return 0;
}
