#pragma once
// Step 2 of the main block: the application settings of the program table.
#include "runtime/program.h"

class QApplication;

namespace rudivi::forms {

// Names the application ("Rudivi - Padmux" and "Rudivi - Relayon" for the tray
// services, the program's name otherwise) and gives the Operator, Agenda and
// Call their hint timing (200 ms before a hint shows, 20 ms between hints)
// and hint colour $00E9FCFC.
void InitApplication(QApplication& app, TProgram program);

// The hint timing and colour those three programs set. (Their 15000 ms before
// a hint hides has no application-wide setting in Qt; hints stay until the
// mouse leaves.)
inline constexpr int kHintPause = 200;
inline constexpr int kHintShortPause = 20;
inline constexpr unsigned kHintColor = 0x00E9FCFC;

} // namespace rudivi::forms
