// The desktop program's automation test build: the product's configuration on a shell that
// WebKit's WebDriver may drive (WebKitWebDriver starts this program for its session), plus test
// hooks for what WebDriver cannot reach. The page gets window.__vorpaneAutomation:
//
//   call({type: "respond", response: R, path: P})  the next native dialog is answered with
//                                                   response id R (a file dialog gets P chosen);
//                                                   its title is then pushed to .dialogs
//   call({type: "dialogs"})                        the titles of the native dialogs on screen
//   call({type: "screen", path: P})                 the whole screen, native dialogs included,
//                                                   written to P as PNG; resolves to true or false
//   call({type: "close"})                           the window's close button is pressed
//   call({type: "rss"})                             this process's resident memory, in MB
//
// Each call resolves once the hook has run.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtk/gtk.h>

#include "vorpane_desktop/memory.hpp"
#include "vorpane_desktop/shell.hpp"
#include "window_hooks.hpp"

namespace {

using vor::gtk_shell::Json;

const char* const page_helper = R"JS((() => {
  let next = 1;
  const waiting = new Map();
  window.__vorpaneAutomation = {
    dialogs: [],
    call(message) {
      const id = next++;
      return new Promise((resolve) => {
        waiting.set(id, resolve);
        window.webkit.messageHandlers.vorpane_test.postMessage(JSON.stringify({ ...message, id }));
      });
    },
    reply(id, value) {
      const resolve = waiting.get(id);
      waiting.delete(id);
      if (resolve) resolve(value);
    },
  };
})();)JS";

void reply(const Json& id, const Json& value) {
    vor::gtk_shell::evaluate("window.__vorpaneAutomation&&window.__vorpaneAutomation.reply(" +
                             vor::json::write_compact(id) + "," + vor::json::write_compact(value) +
                             ");");
}

double resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024;
    return -1;
}

void on_message(const Json& message) {
    std::string type = message.value("type", "");
    Json id = message.contains("id") ? message["id"] : Json(nullptr);
    if (type == "respond") {
        vor::test::answer_next_dialog(
            message.value("response", 0), message.value("path", ""), [](const std::string& title) {
                vor::gtk_shell::evaluate(
                    "window.__vorpaneAutomation&&window.__vorpaneAutomation.dialogs.push(" +
                    vor::json::write_compact(Json(title)) + ");");
            });
        reply(id, true);
    } else if (type == "dialogs") {
        reply(id, vor::test::visible_dialogs());
    } else if (type == "screen") {
        reply(id, vor::test::write_screen(message.value("path", "")));
    } else if (type == "rss") {
        reply(id, Json(resident_mb()));
    } else if (type == "close") {
        reply(id, true);
        vor::gtk_shell::request_close();
    } else {
        reply(id, false);
    }
}

} // namespace

int main() {
    std::signal(SIGPIPE, SIG_IGN); // as in the product: a closed pipe to a child is an error
    vor::desktop::give_back_free_memory_while_running();
    auto config = vor::desktop::shell_config();
    config.test_script = page_helper;
    config.on_test_message = on_message;
    auto result = vor::gtk_shell::run(config);
    if (!result) {
        std::fprintf(stderr, "error while running Vorpane: %s\n", result.error().debug().c_str());
        std::_Exit(101);
    }
    std::fflush(stdout);
    std::_Exit(0);
}
