#pragma once
// Keyboard layouts. The programs that take typed Russian text (Operator,
// Mixer, Agenda) ask for the Russian layout when their window is shown. On
// this desktop the layout belongs to the user's session, so the request is a
// wish: it never fails and never stops the feature that asked.
#include <QString>

namespace rudivi::os {

// The identifier of the Russian layout as the programs name it.
inline const QString kRussianLayout = QStringLiteral("00000419");

// Asks for the Russian layout. Returns true when it is known to be active,
// false when the desktop gives no way to tell or to switch (then nothing
// happens); callers go on either way, and never loop on the result.
bool SelectRussianKeyboardLayout();

} // namespace rudivi::os
