#pragma once
// An X window's property of format 32 (atoms, windows, cardinals), as the
// desktop tests read the window manager's hints.
#include <X11/Xlib.h>

#include <vector>

namespace rudivi::testing {

// The property's items, or none when the window lacks it or it is of
// another format.
inline std::vector<unsigned long> PropertyLongs(Display* display, Window window, Atom property, Atom type)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return items;
}

} // namespace rudivi::testing
