#pragma once
// What the parts of the window shell share (internal): the one window's state, the messages to
// the page, and the handlers that run() connects.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "vor/gtk_shell.hpp"

namespace vor::gtk_shell {

// Everything the one window needs; touched on the main thread only, except `Outbox`.
struct State {
    const Config* config = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::string origin; // "<scheme>://localhost"
    bool intercept_close = false;
    std::map<const Asset*, GBytes*> decoded; // decompressed assets, kept for the process
    std::vector<std::string> served;
    // Drag and drop: the paths of the current drag, where it is, and whether it was dropped.
    std::vector<std::string> drag_paths;
    bool drag_entered = false;
    bool drag_dropped = false;
    int drag_x = 0, drag_y = 0;
};

State& state();

// The page bridge (page_bridge.cpp). settle and window_event may be called from any thread.
// Settles the page's call `cb` with `value`: its answer, or its error when `ok` is false.
void settle(std::uint64_t cb, bool ok, Json value);
// Sends the window event `name` to the page.
void window_event(std::string_view name, Json payload);
// Whether `uri` is the app's origin or a path below it.
bool is_app_uri(std::string_view uri);
// The message of a post, when it comes from the app's own page.
std::optional<Json> read_message(WebKitJavascriptResult* result);
void on_ipc_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer);

// The assets (serve_assets.cpp).
void serve_request(WebKitURISchemeRequest* request, gpointer);

// Dialogs (dialogs.cpp).
std::string string_param(const Json& params, const char* key);
bool bool_param(const Json& params, const char* key);
void file_dialog(std::uint64_t cb, const Json& params, bool save);
void message_dialog(std::uint64_t cb, const Json& params);
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer);

// Shell operations from the page (shell_operations.cpp).
void on_shell_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer);
void on_test_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer);

// Automation (automation.cpp): TRUE in the test builds only.
extern const gboolean controlled_by_automation;
void allow_automation(WebKitWebContext* context);

// Drag and drop (drag_drop.cpp).
void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                  gpointer);
gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer);
void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer);
gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer);

// Icons (icons.cpp).
void set_icons(GtkWindow* window, const AssetTable* icons);

} // namespace vor::gtk_shell
