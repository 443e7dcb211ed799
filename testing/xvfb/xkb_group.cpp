// xkbgroup: the test helper that asks an X display which XKB group of the
// core keyboard is active. Prints the group (0-based) on one line and ends 0;
// ends 1 when the display cannot be opened with XKB.
//   xkbgroup [DISPLAY]
#include <X11/Xlib.h>
#include <X11/XKBlib.h>

#include <cstdio>

int main(int argc, char** argv)
{
    int event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
    Display* display = XkbOpenDisplay(argc > 1 ? argv[1] : nullptr, &event, &error, &major, &minor, &reason);
    if (!display) {
        std::fprintf(stderr, "xkbgroup: the display cannot be opened with XKB (reason %d)\n", reason);
        return 1;
    }
    XkbStateRec state{};
    const int result = XkbGetState(display, XkbUseCoreKbd, &state) == Success ? 0 : 1;
    if (result == 0)
        std::printf("%d\n", int(state.group));
    XCloseDisplay(display);
    return result;
}
