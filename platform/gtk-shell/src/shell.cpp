// The window: its web view and the main loop (run), navigation and menus, and the test hooks.
#include "shell_internal.hpp"

#include <functional>
#include <memory>

#include "page_script.hpp"

namespace vor::gtk_shell {

// The function-local static is initialised once, and because the State is never deleted, no
// destructor runs for it at exit.
State& state() {
    static State* s = new State(); // outlives the main loop: workers may still answer
    return *s;
}

namespace {

// Returning TRUE marks the decision as taken here. Every new-window request is refused, and so is
// any navigation away from the app's origin. FALSE leaves all other decisions to WebKit.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        // A request without a URI is refused like a foreign one.
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (!uri || !is_app_uri(uri)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
    bool devtools = state().config->developer_tools;
    // Iterates over a copy because removing items changes the menu's own item list.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* i = items; i; i = i->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(i->data);
        switch (webkit_context_menu_item_get_stock_action(item)) {
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        case WEBKIT_CONTEXT_MENU_ACTION_STOP:
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
            webkit_context_menu_remove(menu, item);
            break;
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
            if (!devtools)
                webkit_context_menu_remove(menu, item);
            break;
        default:
            break;
        }
    }
    g_list_free(items);
    // Returning TRUE suppresses the menu; this happens when the removals leave it empty.
    return webkit_context_menu_get_n_items(menu) == 0; // nothing left: no menu
}

// Without interception, FALSE lets GTK destroy the window. With it, TRUE keeps the window and the
// page's close handlers decide; unless one prevents it, the page then asks for window.destroy.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) {
    State& s = state();
    if (!s.intercept_close)
        return FALSE;
    window_event("closeRequested", nullptr);
    return TRUE;
}

// Clearing the pointers makes request_close, snapshot and window.destroy find no window. Quitting
// the loop lets run() return.
void on_destroy(GtkWidget*, gpointer) {
    State& s = state();
    s.view = nullptr;
    s.window = nullptr;
    gtk_main_quit();
}

} // namespace

// Formats as Kind("detail") and escapes quotes and backslashes; kind "Assets" with detail a"b
// gives Assets("a\"b").
std::string Error::debug() const {
    std::string out = kind + "(\"";
    for (char c : detail) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\")";
}

// gtk_window_close emits delete-event like the close button, so an intercepting page still gets
// asked.
void request_close() {
    if (state().window)
        gtk_window_close(GTK_WINDOW(state().window));
}

// Without a view, `done` runs at once with false; otherwise it runs later from the snapshot
// callback, with false also when the capture or the PNG write fails.
void snapshot(const std::string& png_path, std::function<void(bool)> done) {
    State& s = state();
    if (!s.view) {
        done(false);
        return;
    }
    struct Pending {
        std::string path;
        std::function<void(bool)> done;
    };
    // The path and callback travel on the heap through the C callback's user data; the unique_ptr
    // there frees them after `done` runs.
    auto* pending = new Pending{png_path, std::move(done)};
    webkit_web_view_get_snapshot(
        s.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> p(static_cast<Pending*>(data));
            cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
            bool ok = surface &&
                      cairo_surface_write_to_png(surface, p->path.c_str()) == CAIRO_STATUS_SUCCESS;
            if (surface)
                cairo_surface_destroy(surface);
            p->done(ok);
        },
        pending);
}

namespace {

// The page's process gives memory back soon after a large document leaves it. By default its
// engine starts freeing memory only far above what the page needs (a third of the machine's
// memory, up to 1 GB), so a closed tab's text and the garbage of its answers and keys stayed
// resident. Checked every 5 s: from 160 MB of the engine's own count on it drops what it can spare
// without a collection; from 200 MB on it also collects the page's garbage and returns free memory
// to the system. An idle empty page costs nothing measurable at these levels, typing in a large
// file is as fast, and a closed large tab's memory comes back (at 800 MB about 170 MB of it
// stayed). The process is never killed for its memory.
WebKitMemoryPressureSettings* page_memory_pressure() {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    // The thresholds are fractions of this 400 MB limit: 0.4 × 400 = 160 and 0.5 × 400 = 200.
    webkit_memory_pressure_settings_set_memory_limit(settings, 400);
    webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.4);
    webkit_memory_pressure_settings_set_strict_threshold(settings, 0.5);
    webkit_memory_pressure_settings_set_kill_threshold(settings, 0);
    webkit_memory_pressure_settings_set_poll_interval(settings, 5);
    return settings;
}

} // namespace

// Checks run before GTK is touched: a page must resolve for "/", an invoke handler must exist, and
// a display must open. The function then blocks in gtk_main until the window is destroyed. Only
// the pointer to `config` is kept, so it must outlive the loop.
vor::Result<vor::Unit, Error> run(const Config& config) {
    State& s = state();
    if (!config.assets || !config.assets->serve("/"))
        return vor::Err{Error{"Assets", "no page among the embedded files"}};
    if (!config.invoke)
        return vor::Err{Error{"Config", "no invoke handler"}};
    if (!gtk_init_check(nullptr, nullptr))
        return vor::Err{Error{"Display", "cannot open a display (gtk_init_check failed)"}};

    s.config = &config;
    // is_app_uri, and the first load below, build on this origin.
    s.origin = config.scheme + "://localhost";

    // Local storage lives under the data folder, so settings last across restarts.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", config.data_dir.c_str(), "base-cache-directory",
        (config.data_dir + "/cache").c_str(), nullptr);
    WebKitMemoryPressureSettings* pressure = page_memory_pressure();
    auto* context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                        "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    g_object_unref(data);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Every request of the app's scheme goes to serve_request.
    webkit_web_context_register_uri_scheme(context, config.scheme.c_str(), serve_request, nullptr,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marking the scheme secure and CORS-enabled lets the page's requests under it be treated like
    // those of an https origin.
    webkit_security_manager_register_uri_scheme_as_secure(security, config.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config.scheme.c_str());
    allow_automation(context);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // These names must match the handlers the page script posts to: vorpane_ipc for invoke and
    // vorpane_shell for shell operations.
    webkit_user_content_manager_register_script_message_handler(content, "vorpane_ipc");
    webkit_user_content_manager_register_script_message_handler(content, "vorpane_shell");
    g_signal_connect(content, "script-message-received::vorpane_ipc", G_CALLBACK(on_ipc_message),
                     nullptr);
    g_signal_connect(content, "script-message-received::vorpane_shell",
                     G_CALLBACK(on_shell_message), nullptr);
    // Copied into a std::string because webkit_user_script_new needs a NUL-terminated string.
    std::string script(page_script());
    // Injected at document start in the top frame only, so __VORPANE__ exists before any of the
    // page's own scripts run.
    WebKitUserScript* bridge =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    // The test channel and its script exist only when a test script is configured.
    if (!config.test_script.empty()) {
        webkit_user_content_manager_register_script_message_handler(content, "vorpane_test");
        g_signal_connect(content, "script-message-received::vorpane_test",
                         G_CALLBACK(on_test_message), nullptr);
        WebKitUserScript* test =
            webkit_user_script_new(config.test_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, test);
        webkit_user_script_unref(test);
    }

    // Both references are dropped right after the view is created from them.
    GtkWidget* view_widget = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                     "is-controlled-by-automation", controlled_by_automation, nullptr));
    g_object_unref(content);
    g_object_unref(context);
    s.view = WEBKIT_WEB_VIEW(view_widget);
    WebKitSettings* settings = webkit_web_view_get_settings(s.view);
    // Matches the context menu filter, which keeps "Inspect Element" only when developer tools are
    // on.
    webkit_settings_set_enable_developer_extras(settings, config.developer_tools);
    // Together with on_decide_policy, these keep the page in this one window and stop swipe
    // gestures from leaving it.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    g_signal_connect(view_widget, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view_widget, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(view_widget, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
    g_signal_connect(view_widget, "drag-data-received", G_CALLBACK(on_drag_data), nullptr);
    g_signal_connect(view_widget, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
    g_signal_connect(view_widget, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
    g_signal_connect(view_widget, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);

    s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(s.window);
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_role(window, config.label.c_str());
    // The label serves both as the window role and as the widget name.
    gtk_widget_set_name(s.window, config.label.c_str());
    gtk_window_set_default_size(window, config.width, config.height);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    // Only min_width and min_height are read, because only GDK_HINT_MIN_SIZE is passed.
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    set_icons(window, config.icons);
    gtk_container_add(GTK_CONTAINER(s.window), view_widget);
    g_signal_connect(s.window, "delete-event", G_CALLBACK(on_delete), nullptr);
    g_signal_connect(s.window, "destroy", G_CALLBACK(on_destroy), nullptr);

    // The load starts before the window is shown; serve_request answers it once the loop runs.
    webkit_web_view_load_uri(s.view, (s.origin + std::string(page_path)).c_str());
    gtk_widget_show_all(s.window);
    gtk_widget_grab_focus(view_widget);
    // Returns after on_destroy calls gtk_main_quit.
    gtk_main();
    return vor::Unit{};
}

} // namespace vor::gtk_shell
