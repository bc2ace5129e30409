#pragma once
// The desktop program's start-up: the compiled-in window configuration and the shell's run.
#include "vor/gtk_shell.hpp"

namespace vor::desktop {

// The compiled-in context: the window "main", the content security policy, the embedded page
// and icons, the web view's data folder, and the invoke handler that hands every call of the
// page to the dispatcher (long commands on the blocking pool).
vor::gtk_shell::Config shell_config();

// Builds the context, runs the window until it is destroyed, then ends the process (status 0).
// A shell that cannot start ends the process with status 101 after writing
// "error while running Vorpane: <error>" to standard error.
[[noreturn]] void run();

} // namespace vor::desktop
