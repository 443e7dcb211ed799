#pragma once
// Keyboard layouts. The programs that take typed Russian text (Operator,
// Mixer, Agenda) ask for the Russian layout when their window is shown. On
// X11 the request locks the XKB group of the core keyboard to the group whose
// layout is Russian, as configured on the display (setxkbmap -layout us,ru);
// a session without XKB (the offscreen platform, Wayland) cannot be switched
// from a program, and says so once in the log. The request never fails the
// feature that asked and never loops.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace rudivi::os {

// The identifier of the Russian layout as the programs name it.
inline const QString kRussianLayout = QStringLiteral("00000419");

// Where the request's lines go; by default the program's run log.
using TLayoutLog = std::function<void(const QString&)>;

// Asks for the Russian layout. Returns true when it is active afterwards
// (switched to, or already active), false when there is none or the session
// gives no way to switch; callers go on either way.
bool SelectRussianKeyboardLayout(const TLayoutLog& log = {});

// The XKB group (0-based) of the Russian layout among `groups` groups: the
// first whose layout in the display's rules names ("us,ru", the layout list
// of _XKB_RULES_NAMES) is "ru", else the first whose group name starts with
// "Russian"; nothing when none is.
std::optional<int> RussianGroup(const QString& rulesLayouts, const QStringList& groupNames, int groups);

} // namespace rudivi::os
