#pragma once
// The window shell: one GTK window whose WebKit view shows the embedded page, with a bridge that
// carries the page's calls to the program and answers, channel events and window events back.
//
// Page side (injected before the page's scripts run): window.__VORPANE__ with invoke, channels,
// dialogs and window events; see page_script.cpp.
//
// Threads: `run` and every callback of Config run on the main (GTK) thread. `Answer` functions
// and `emit` may be called from any thread; what they send is queued in one first-in-first-out
// queue that the main loop drains in order into the page.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vor/assets.hpp"
#include "vor/json.hpp"
#include "vor/result.hpp"

namespace vor::gtk_shell {

using Json = vor::json::Json;
using AnswerFn = std::function<void(vor::Result<Json>)>;
using InvokeFn = std::function<void(std::string_view command, const Json& args, AnswerFn answer)>;

// Why the shell could not run.
struct Error {
    std::string kind;   // e.g. "Display", "Assets"
    std::string detail; // what went wrong
    // Kind("detail"), the form written after "error while running ...: ".
    std::string debug() const;
};

struct Config {
    std::string label = "main";
    std::string title;
    int width = 800, height = 600, min_width = 0, min_height = 0;
    // The page's origin is <scheme>://localhost.
    std::string scheme = "app";
    // Policy served with HTML pages; their script tokens are added to its script sources.
    std::string csp;
    const AssetTable* assets = nullptr;
    const AssetTable* icons = nullptr; // PNG files; may be null
    // Folder for the web view's lasting data (local storage).
    std::string data_dir;
    bool developer_tools = false;
    // The page's invoke calls. An unknown command must still be answered (rejected).
    InvokeFn invoke;

    // Test builds only: a script injected after the bridge, and the handler of the page's
    // posts to window.webkit.messageHandlers.vorpane_test.
    std::string test_script;
    std::function<void(const Json&)> on_test_message;
};

// Initialises GTK (without arguments), builds the window and runs the main loop until the
// window is destroyed. Returns an error when GTK, WebKit or the assets cannot start.
vor::Result<vor::Unit, Error> run(const Config& config);

// The policy served with `page`: `csp` with the page's script tokens appended to the script
// sources (a "script-src" directive built from "default-src" when there is none).
std::string page_policy(std::string_view csp, const AssetTable& assets, std::string_view page);

// Sends `event` to the page's channel `channel`. Any thread.
void emit(std::uint64_t channel, Json event);

// Test hooks (main thread, while `run` runs).
void request_close(); // as if the user closed the window
void snapshot(const std::string& png_path, std::function<void(bool)> done);
void evaluate(const std::string& script); // runs a script in the page, in queue order
std::vector<std::string> served_paths();  // every path the scheme handler answered

} // namespace vor::gtk_shell
