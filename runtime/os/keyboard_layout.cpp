/*
 * Switches the X keyboard to its Russian XKB group. SelectRussianKeyboardLayout first checks that
 * Qt runs on xcb, then opens its own XKB connection to the display Qt uses. It reads the rules'
 * layout list and the group names, lets RussianGroup pick the group, and locks the core keyboard
 * to it unless that group is already active. Lines go to the caller's log or to the run log. Each
 * of the three reasons nothing can be switched is reported at most once per process, through a
 * shared array of atomic flags.
 */
#include "runtime/os/keyboard_layout.h"

#include "runtime/runlog.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <atomic>
#include <memory>

// Xlib last: its macros (None, Bool, Status, ...) must not meet Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/XKBlib.h>

namespace rudivi::os {

namespace {

// Each reason why nothing can be switched is said once per process, so that
// a window shown again and again does not fill the log.
enum class TCannot { NoXkbPlatform, NoDisplay, NoRussianLayout, Count };
// There is one flag per TCannot value before Count. Being static, every flag starts false, so
// every reason starts unsaid.
std::atomic<bool> gSaid[static_cast<int>(TCannot::Count)];

void Say(const TLayoutLog& log, const QString& text)
{
    if (log)
        log(text);
    else
        WriteLog(text);
}

void SayOnce(const TLayoutLog& log, TCannot reason, const QString& text)
{
    // exchange sets the flag and returns its old value in one step, so two threads failing at once
    // still print the line only once.
    if (!gSaid[static_cast<int>(reason)].exchange(true))
        Say(log, text);
}

// Lets TDisplay close the connection XkbOpenDisplay made, on every return path of
// SelectRussianKeyboardLayout.
struct TDisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using TDisplay = std::unique_ptr<Display, TDisplayCloser>;

// The name of the X display Qt's xcb platform works on.
QByteArray QtDisplayName()
{
    // When there is no QGuiApplication, or Qt gives no X11 display, the DISPLAY variable is used.
    // An empty result later lets XkbOpenDisplay choose its default display.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->display())
        return QByteArray(DisplayString(x11->display()));
    return qgetenv("DISPLAY");
}

// The layout list of the rules names the display was configured with
// (the third of the NUL-separated texts of _XKB_RULES_NAMES), or "".
QString RulesLayouts(Display* display)
{
    // Asked with only-if-exists: when no client has created this atom, there is no property to
    // read and the result is empty.
    const Atom names = XInternAtom(display, "_XKB_RULES_NAMES", True);
    if (names == 0)
        return {};
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), names, 0, 1024, False, XA_STRING, &type, &format,
                           &items, &after, &data) != Success ||
        !data)
        return {};
    // Example: "evdev\0pc105\0us,ru\0\0" splits so that field 2 is "us,ru". value() gives an empty
    // array when there are fewer fields.
    const QList<QByteArray> fields = QByteArray(reinterpret_cast<const char*>(data), qsizetype(items)).split('\0');
    XFree(data);
    return QString::fromLatin1(fields.value(2));
}

struct TGroups {
    int count = 0;
    QStringList names;
};

TGroups GroupNames(Display* display)
{
    TGroups groups;
    // The description is released with all its parts (the True argument) before the function
    // returns, whatever the two queries yield.
    XkbDescPtr keyboard = XkbAllocKeyboard();
    if (!keyboard)
        return groups;
    keyboard->dpy = display;
    keyboard->device_spec = XkbUseCoreKbd;
    // Without the controls the count stays 0, and the name loop below then adds nothing.
    if (XkbGetControls(display, XkbGroupsWrapMask, keyboard) == Success && keyboard->ctrls)
        groups.count = keyboard->ctrls->num_groups;
    if (XkbGetNames(display, XkbGroupNamesMask, keyboard) == Success && keyboard->names) {
        // The loop is also bounded by XkbNumKbdGroups, the size of the names array. A group
        // without an atom gets an empty name, so list indices still equal group numbers.
        for (int i = 0; i < groups.count && i < XkbNumKbdGroups; ++i) {
            const Atom atom = keyboard->names->groups[i];
            char* name = atom ? XGetAtomName(display, atom) : nullptr;
            groups.names << (name ? QString::fromUtf8(name) : QString());
            if (name)
                XFree(name);
        }
    }
    XkbFreeKeyboard(keyboard, 0, True);
    return groups;
}

std::optional<int> ActiveGroup(Display* display)
{
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return std::nullopt;
    return int(state.group);
}

} // namespace

// The rules list is tried before the names. With rules "us, ru" and 2 groups, item 1 trims to "ru"
// and 1 is returned. Only indexes below groups count, so list entries beyond the configured groups
// are ignored.
std::optional<int> RussianGroup(const QString& rulesLayouts, const QStringList& groupNames, int groups)
{
    const QStringList layouts = rulesLayouts.split(QLatin1Char(','));
    for (int i = 0; i < groups && i < layouts.size(); ++i)
        if (layouts[i].trimmed() == QLatin1String("ru"))
            return i;
    for (int i = 0; i < groups && i < groupNames.size(); ++i)
        if (groupNames[i].startsWith(QLatin1String("Russian")))
            return i;
    return std::nullopt;
}

bool SelectRussianKeyboardLayout(const TLayoutLog& log)
{
    // Checked before any X call: a Wayland or offscreen session returns false here without opening
    // a display.
    const QString platform = qGuiApp ? QGuiApplication::platformName() : QString();
    if (platform != QLatin1String("xcb")) {
        SayOnce(log, TCannot::NoXkbPlatform,
                QStringLiteral("Раскладка клавиатуры не переключается: у платформы «%1» нет XKB").arg(platform));
        return false;
    }
    const QByteArray name = QtDisplayName();
    int event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
    QByteArray nameText = name; // Xlib takes a writable text
    TDisplay display(XkbOpenDisplay(nameText.isEmpty() ? nullptr : nameText.data(), &event, &error, &major, &minor,
                                    &reason));
    if (!display) {
        SayOnce(log, TCannot::NoDisplay,
                QStringLiteral("Раскладка клавиатуры не переключается: дисплей «%1» не открыт с XKB (причина %2)")
                    .arg(QString::fromLocal8Bit(name))
                    .arg(reason));
        return false;
    }
    const QString layouts = RulesLayouts(display.get());
    const TGroups groups = GroupNames(display.get());
    const std::optional<int> russian = RussianGroup(layouts, groups.names, groups.count);
    if (!russian) {
        SayOnce(log, TCannot::NoRussianLayout,
                QStringLiteral("Русская раскладка клавиатуры не настроена (раскладки: %1)")
                    .arg(layouts.isEmpty() ? groups.names.join(QStringLiteral(", ")) : layouts));
        return false;
    }
    // When the group is already active, nothing is locked and nothing is logged, so a window shown
    // again and again stays quiet.
    if (ActiveGroup(display.get()) == russian)
        return true;
    XkbLockGroup(display.get(), XkbUseCoreKbd, unsigned(*russian));
    // Waits until the server has handled the lock request, so the state read next reflects it.
    XSync(display.get(), False);
    // The state is read back, and that read decides both the result and which line is logged.
    const bool switched = ActiveGroup(display.get()) == russian;
    Say(log, switched ? QStringLiteral("Включена русская раскладка клавиатуры")
                      : QStringLiteral("Русская раскладка клавиатуры не включилась"));
    return switched;
}

} // namespace rudivi::os
