#include <csignal>

#include "vorpane_desktop/memory.hpp"
#include "vorpane_desktop/shell.hpp"

namespace {
// Writing to a child whose input is closed must come back as an error, not end the editor.
// Set before main runs; child processes get the default action back when they start.
const bool sigpipe_ignored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();
} // namespace

int main() {
    (void)sigpipe_ignored;
    vor::desktop::give_back_free_memory_while_running();
    vor::desktop::run();
}
