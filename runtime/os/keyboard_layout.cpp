#include "runtime/os/keyboard_layout.h"

namespace rudivi::os {

bool SelectRussianKeyboardLayout()
{
    // No desktop-neutral way exists to switch the session's layout from a
    // program, so nothing is done.
    return false;
}

} // namespace rudivi::os
