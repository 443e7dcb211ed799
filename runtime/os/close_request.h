#pragma once
// A request from outside to close the program (SIGTERM, as the Server sends to
// a service it closes) arrives as a call on the main thread, so the program can
// run the same orderly close as its own close menu.
#include <functional>

namespace rudivi::os {

// Installs the handler once per process; a later call replaces the function.
// Call it on the main thread after the application object exists. False when
// the signal handler cannot be installed.
bool OnCloseRequest(std::function<void()> handler);

} // namespace rudivi::os
