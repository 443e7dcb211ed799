// xclose: asks an X11 window to close as a window manager's close button
// does, by the WM_DELETE_WINDOW message of WM_PROTOCOLS, for tests on a
// private Xvfb that has no window manager. Ends 0 when the message was sent.
//   xclose WINDOW_ID [DISPLAY]
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: xclose WINDOW_ID [DISPLAY]\n");
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    Display* display = XOpenDisplay(argc > 2 ? argv[2] : nullptr);
    if (!display || window == 0) {
        std::fprintf(stderr, "xclose: no display or no window\n");
        return 1;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent ? 0 : 1;
}
