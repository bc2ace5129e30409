#include "vor/gtk_shell.hpp"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "page_script.hpp"
#include "vor/secret_store.hpp"

namespace vor::gtk_shell {
namespace {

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

State& state() {
    static State* s = new State(); // outlives the main loop: workers may still answer
    return *s;
}

// A script for the page, with string arguments when it carries long values. The page's script
// parser reads a literal of megabytes (a long file's text) many times slower than JSON.parse
// reads it, and JSON.parse reads a long string many times slower than it takes a string handed
// over as a value: a long value travels as the script's argument `json`, its long strings as
// arguments of their own.
struct Script {
    std::string source;
    std::vector<std::pair<std::string, std::string>> args; // name, UTF-8 text
};

// A string argument handed to WebKit without a copy: the text with its final NUL.
GVariant* string_variant(std::string text) {
    auto* owned = new std::string(std::move(text));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->c_str(), owned->size() + 1, [](gpointer p) { delete static_cast<std::string*>(p); },
        owned);
    GVariant* v = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE);
    g_bytes_unref(bytes);
    return v;
}

// Scripts for the page, in the order they were sent, from any thread.
class Outbox {
  public:
    void post(Script script) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(script));
        if (scheduled_)
            return;
        scheduled_ = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, &Outbox::drain_cb, this, nullptr);
    }

  private:
    static gboolean drain_cb(gpointer self) {
        static_cast<Outbox*>(self)->drain();
        return G_SOURCE_REMOVE;
    }

    // Scripts without arguments are joined into one evaluation; one with arguments is a call of
    // its own. WebKit runs both kinds in the order they were asked for.
    void drain() {
        std::deque<Script> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(queue_);
            scheduled_ = false;
        }
        WebKitWebView* view = state().view;
        if (!view || batch.empty())
            return;
        std::string joined;
        auto flush = [&] {
            if (joined.empty())
                return;
            webkit_web_view_evaluate_javascript(view, joined.data(),
                                                static_cast<gssize>(joined.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
            joined.clear();
        };
        for (auto& s : batch) {
            if (s.args.empty()) {
                joined += s.source;
                joined += '\n';
                continue;
            }
            flush();
            GVariantBuilder args;
            g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
            for (auto& [name, text] : s.args)
                g_variant_builder_add(&args, "{sv}", name.c_str(), string_variant(std::move(text)));
            // The web view reads the arguments during the call but never releases a floating
            // reference to them: every long text handed over this way stayed in memory for
            // good. The reference is ours, and released here.
            GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&args));
            webkit_web_view_call_async_javascript_function(
                view, s.source.data(), static_cast<gssize>(s.source.size()), arguments, nullptr,
                nullptr, nullptr, nullptr, nullptr);
            g_variant_unref(arguments);
        }
        flush();
    }

    std::mutex mutex_;
    std::deque<Script> queue_;
    bool scheduled_ = false;
};

Outbox& outbox() {
    static Outbox* o = new Outbox();
    return *o;
}

// The call `window.__VORPANE_IPC__.{name}({args},value)` in the page. JSON text is a valid script
// expression; a long one is handed over as arguments instead (Script).
Script call(std::string_view name, const std::string& args, Json value) {
    constexpr std::size_t literal_limit = 64 * 1024;
    Script script;
    std::string fill; // puts the long strings taken out back in place
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            if (!member.is_string())
                continue;
            auto& text = member.get_ref<std::string&>();
            if (text.size() < literal_limit ||
                !g_utf8_validate_len(text.data(), static_cast<gssize>(text.size()), nullptr))
                continue; // (the writer replaces what is not UTF-8)
            std::string arg = "s" + std::to_string(script.args.size());
            fill += "v[" + vor::json::write_compact(Json(key)) + "]=" + arg + ";";
            script.args.emplace_back(std::move(arg), std::move(text));
            member = nullptr;
        }
    }
    std::string text = vor::json::write_compact(value);
    const std::string target =
        "window.__VORPANE_IPC__&&window.__VORPANE_IPC__." + std::string(name) + "(" + args + ",";
    if (text.size() < literal_limit && script.args.empty()) {
        script.source = target + text + ");";
        return script;
    }
    script.args.emplace_back("json", std::move(text));
    script.source = "const v=JSON.parse(json);" + fill + target + "v);";
    return script;
}

void settle(std::uint64_t cb, bool ok, Json value) {
    outbox().post(call("settle", std::to_string(cb) + (ok ? ",true" : ",false"), std::move(value)));
}

void window_event(std::string_view name, Json payload) {
    outbox().post(call("window", vor::json::write_compact(Json(name)), std::move(payload)));
}

bool is_app_uri(std::string_view uri) {
    const std::string& origin = state().origin;
    if (uri.substr(0, origin.size()) != origin)
        return false;
    return uri.size() == origin.size() || uri[origin.size()] == '/';
}

// ---- assets ---------------------------------------------------------------------------------

void serve_request(WebKitURISchemeRequest* request, gpointer) {
    State& s = state();
    std::string path = webkit_uri_scheme_request_get_path(request);
    const Asset* asset = s.config->assets->serve(path);
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GBytes*& bytes = s.decoded[asset];
    if (!bytes) {
        auto raw = decompress(*asset);
        if (!raw) {
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "%s: damaged asset",
                                        std::string(asset->path).c_str());
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        bytes = g_bytes_new(raw->data(), raw->size());
    }
    s.served.push_back(std::string(asset->path));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response,
                                                std::string(content_type(asset->path)).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (asset->path.ends_with(".html"))
        soup_message_headers_append(
            headers, "Content-Security-Policy",
            page_policy(s.config->csp, *s.config->assets, asset->path).c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// ---- calls from the page --------------------------------------------------------------------

// The message of a post, when it comes from the app's own page.
std::optional<Json> read_message(WebKitJavascriptResult* result) {
    State& s = state();
    if (!s.view)
        return std::nullopt;
    const char* uri = webkit_web_view_get_uri(s.view);
    if (!uri || !is_app_uri(uri))
        return std::nullopt; // another page: dropped
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value))
        return std::nullopt;
    gchar* text = jsc_value_to_string(value);
    auto parsed = vor::json::parse(text);
    g_free(text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    auto cb = parsed->find("cb");
    if (cb == parsed->end() || !cb->is_number_unsigned())
        return std::nullopt;
    return std::move(*parsed);
}

void on_ipc_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    auto message = read_message(result);
    if (!message)
        return;
    std::uint64_t cb = (*message)["cb"].get<std::uint64_t>();
    auto cmd = message->find("cmd");
    if (cmd == message->end() || !cmd->is_string()) {
        settle(cb, false, "the call names no command");
        return;
    }
    auto args = message->find("args");
    Json payload = args == message->end() ? Json::object() : *args;
    AnswerFn answer = [cb](vor::Result<Json> a) {
        if (a.ok())
            settle(cb, true, std::move(a).value());
        else
            settle(cb, false, Json(a.error()));
    };
    state().config->invoke(cmd->get<std::string>(), payload, std::move(answer));
}

// ---- dialogs --------------------------------------------------------------------------------

std::string string_param(const Json& params, const char* key) {
    auto it = params.find(key);
    return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool bool_param(const Json& params, const char* key) {
    auto it = params.find(key);
    return it != params.end() && it->is_boolean() && it->get<bool>();
}

struct PendingChooser {
    std::uint64_t cb;
    bool multiple;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingChooser> pending(static_cast<PendingChooser*>(data));
    Json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        Json paths = Json::array();
        for (GSList* f = files; f; f = f->next) {
            paths.push_back(static_cast<const char*>(f->data));
            g_free(f->data);
        }
        g_slist_free(files);
        if (pending->multiple)
            answer = paths;
        else if (!paths.empty())
            answer = paths[0];
    }
    settle(pending->cb, true, answer);
    g_object_unref(dialog);
}

// {"filters": [{"name": N, "extensions": ["ts", ...]}]}: one filter each, "*" for any file.
void add_filters(GtkFileChooser* chooser, const Json& params) {
    auto filters = params.find("filters");
    if (filters == params.end() || !filters->is_array())
        return;
    for (const auto& f : *filters) {
        if (!f.is_object())
            continue;
        auto ext = f.find("extensions");
        if (ext == f.end() || !ext->is_array())
            continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, string_param(f, "name").c_str());
        for (const auto& e : *ext) {
            if (!e.is_string())
                continue;
            std::string x = e.get<std::string>();
            gtk_file_filter_add_pattern(filter, x == "*" ? "*" : ("*." + x).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter); // takes the filter
    }
}

void file_dialog(std::uint64_t cb, const Json& params, bool save) {
    State& s = state();
    bool directory = !save && bool_param(params, "directory");
    bool multiple = !save && bool_param(params, "multiple");
    GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string title = string_param(params, "title");
    if (title.empty())
        title = save ? "Save File" : directory ? "Open Folder" : "Open File";
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), GTK_WINDOW(s.window), action, save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    std::string default_path = string_param(params, "defaultPath");
    if (!default_path.empty()) {
        gchar* dir = g_path_get_dirname(default_path.c_str());
        gchar* base = g_path_get_basename(default_path.c_str());
        if (g_path_is_absolute(default_path.c_str()) && g_file_test(dir, G_FILE_TEST_IS_DIR))
            gtk_file_chooser_set_current_folder(chooser, dir);
        if (save)
            gtk_file_chooser_set_current_name(chooser, base);
        else if (g_path_is_absolute(default_path.c_str()))
            gtk_file_chooser_set_filename(chooser, default_path.c_str());
        g_free(dir);
        g_free(base);
    }
    if (save)
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, params);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    auto* pending = new PendingChooser{cb, multiple};
    g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

struct PendingMessage {
    std::uint64_t cb;
    std::vector<std::string> buttons;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingMessage> pending(static_cast<PendingMessage*>(data));
    Json answer = nullptr;
    if (response >= 0 && static_cast<size_t>(response) < pending->buttons.size())
        answer = pending->buttons[static_cast<size_t>(response)];
    settle(pending->cb, true, answer);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

GtkMessageType message_type(std::string_view kind) {
    if (kind == "warning")
        return GTK_MESSAGE_WARNING;
    if (kind == "error")
        return GTK_MESSAGE_ERROR;
    return GTK_MESSAGE_INFO;
}

void message_dialog(std::uint64_t cb, const Json& params) {
    State& s = state();
    auto pending = std::make_unique<PendingMessage>();
    pending->cb = cb;
    auto buttons = params.find("buttons");
    if (buttons != params.end() && buttons->is_array())
        for (const auto& b : *buttons)
            if (b.is_string())
                pending->buttons.push_back(b.get<std::string>());
    if (pending->buttons.empty())
        pending->buttons.push_back("OK");
    GtkWidget* dialog = gtk_message_dialog_new(
        GTK_WINDOW(s.window), GTK_DIALOG_MODAL, message_type(string_param(params, "kind")),
        GTK_BUTTONS_NONE, "%s", string_param(params, "message").c_str());
    std::string title = string_param(params, "title");
    gtk_window_set_title(GTK_WINDOW(dialog),
                         title.empty() ? s.config->title.c_str() : title.c_str());
    for (size_t i = 0; i < pending->buttons.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(dialog), pending->buttons[i].c_str(),
                              static_cast<gint>(i));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending.release());
    gtk_widget_show(dialog);
}

// The page's alert and confirm, as native dialogs.
struct PendingScriptDialog {
    WebKitScriptDialog* dialog;
};

void on_script_dialog_response(GtkDialog* widget, gint response, gpointer data) {
    std::unique_ptr<PendingScriptDialog> pending(static_cast<PendingScriptDialog*>(data));
    if (webkit_script_dialog_get_dialog_type(pending->dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(pending->dialog, response == GTK_RESPONSE_OK);
    webkit_script_dialog_close(pending->dialog);
    webkit_script_dialog_unref(pending->dialog);
    gtk_widget_destroy(GTK_WIDGET(widget));
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM)
        return FALSE;
    State& s = state();
    bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    GtkWidget* widget = gtk_message_dialog_new(GTK_WINDOW(s.window), GTK_DIALOG_MODAL,
                                               confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                               confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
                                               "%s", webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(widget), s.config->title.c_str());
    webkit_script_dialog_ref(dialog);
    auto* pending = new PendingScriptDialog{dialog};
    g_signal_connect(widget, "response", G_CALLBACK(on_script_dialog_response), pending);
    gtk_widget_show(widget);
    return TRUE;
}

// ---- shell operations from the page ---------------------------------------------------------

void on_shell_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    auto message = read_message(result);
    if (!message)
        return;
    State& s = state();
    std::uint64_t cb = (*message)["cb"].get<std::uint64_t>();
    std::string op = string_param(*message, "op");
    auto p = message->find("params");
    Json params = p != message->end() && p->is_object() ? *p : Json::object();
    if (op == "dialog.open") {
        file_dialog(cb, params, false);
    } else if (op == "dialog.save") {
        file_dialog(cb, params, true);
    } else if (op == "dialog.message") {
        message_dialog(cb, params);
    } else if (op == "secret.lookup") {
        vor::secret_store::lookup(string_param(params, "origin"),
                                  [cb](vor::Result<std::optional<std::string>> r) {
                                      if (!r)
                                          settle(cb, false, Json(r.error()));
                                      else
                                          settle(cb, true, r->has_value() ? Json(**r) : Json());
                                  });
    } else if (op == "secret.store") {
        vor::secret_store::store(
            string_param(params, "origin"), string_param(params, "secret"),
            [cb](vor::Result<vor::Unit> r) { settle(cb, r.ok(), r ? Json() : Json(r.error())); });
    } else if (op == "secret.clear") {
        vor::secret_store::clear(string_param(params, "origin"), [cb](vor::Result<vor::Unit> r) {
            settle(cb, r.ok(), r ? Json() : Json(r.error()));
        });
    } else if (op == "window.interceptClose") {
        s.intercept_close = bool_param(params, "on");
        settle(cb, true, nullptr);
    } else if (op == "window.destroy") {
        settle(cb, true, nullptr);
        if (s.window)
            gtk_widget_destroy(s.window);
    } else {
        settle(cb, false, Json("unknown shell operation " + op));
    }
}

void on_test_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    State& s = state();
    if (!s.view ||
        !is_app_uri(webkit_web_view_get_uri(s.view) ? webkit_web_view_get_uri(s.view) : ""))
        return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    gchar* text = jsc_value_to_string(value);
    auto parsed = vor::json::parse(text);
    g_free(text);
    if (parsed && s.config->on_test_message)
        s.config->on_test_message(*parsed);
}

// ---- automation (test builds only) ---------------------------------------------------------

#ifdef VOR_GTK_SHELL_AUTOMATION
// A WebDriver session (WebKitWebDriver) drives the one web view: the view is made "controlled
// by automation", and the session's request for a browsing context is answered with it.
constexpr gboolean controlled_by_automation = TRUE;

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer) {
    return state().view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, state().config->title.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view),
                     nullptr);
}

void allow_automation(WebKitWebContext* context) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
}
#else
constexpr gboolean controlled_by_automation = FALSE;
void allow_automation(WebKitWebContext*) {}
#endif

// ---- navigation, menus, window --------------------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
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
    return webkit_context_menu_get_n_items(menu) == 0; // nothing left: no menu
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) {
    State& s = state();
    if (!s.intercept_close)
        return FALSE;
    window_event("closeRequested", nullptr);
    return TRUE;
}

void on_destroy(GtkWidget*, gpointer) {
    State& s = state();
    s.view = nullptr;
    s.window = nullptr;
    gtk_main_quit();
}

// Drag and drop: the web view keeps its own handling (the page sees HTML drag events; a drop
// that would load the file as a page is refused by the navigation policy); the shell adds the
// dropped paths as window events.
Json drag_payload(std::string_view type) {
    State& s = state();
    Json j = Json::object();
    vor::json::append_member(j, "type", type);
    if (type == "leave")
        return j;
    if (type != "over") {
        Json paths = Json::array();
        for (const auto& p : s.drag_paths)
            paths.push_back(p);
        vor::json::append_member(j, "paths", std::move(paths));
    }
    Json pos = Json::object();
    vor::json::append_member(pos, "x", s.drag_x);
    vor::json::append_member(pos, "y", s.drag_y);
    vor::json::append_member(j, "position", std::move(pos));
    return j;
}

void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                  gpointer) {
    State& s = state();
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris)
        return;
    std::vector<std::string> paths;
    for (gchar** u = uris; *u; ++u) {
        gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
        if (path)
            paths.push_back(path);
        g_free(path);
    }
    g_strfreev(uris);
    if (paths.empty())
        return;
    s.drag_paths = std::move(paths);
    if (!s.drag_entered) {
        s.drag_entered = true;
        s.drag_dropped = false;
        window_event("dragDrop", drag_payload("enter"));
    }
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer) {
    // The position is kept from the first motion on; "over" starts once the paths are known.
    State& s = state();
    bool moved = x != s.drag_x || y != s.drag_y;
    s.drag_x = x;
    s.drag_y = y;
    if (s.drag_entered && moved)
        window_event("dragDrop", drag_payload("over"));
    return FALSE;
}

gboolean drag_leave_later(gpointer) {
    State& s = state();
    if (s.drag_entered && !s.drag_dropped)
        window_event("dragDrop", drag_payload("leave"));
    s.drag_entered = false;
    s.drag_dropped = false;
    return G_SOURCE_REMOVE;
}

// GTK sends "drag-leave" just before "drag-drop": decide once both had their turn.
void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer) {
    g_idle_add(drag_leave_later, nullptr);
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer) {
    State& s = state();
    if (s.drag_entered && !s.drag_dropped) {
        s.drag_dropped = true;
        s.drag_x = x;
        s.drag_y = y;
        window_event("dragDrop", drag_payload("drop"));
    }
    return FALSE;
}

void set_icons(GtkWindow* window, const AssetTable* icons) {
    if (!icons)
        return;
    GList* list = nullptr;
    for (const auto& asset : icons->entries) {
        if (!asset.path.ends_with(".png"))
            continue;
        auto raw = decompress(asset);
        if (!raw)
            continue;
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(raw->data()),
                                    raw->size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
                list = g_list_append(list, g_object_ref(pixbuf));
        } else {
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
    }
    if (list) {
        gtk_window_set_icon_list(window, list);
        g_list_free_full(list, g_object_unref);
    }
}

} // namespace

std::string Error::debug() const {
    std::string out = kind + "(\"";
    for (char c : detail) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\")";
}

std::string page_policy(std::string_view csp, const AssetTable& assets, std::string_view page) {
    std::string tokens;
    for (auto h : assets.script_hashes)
        (tokens += ' ') += h;
    for (auto h : assets.inline_hashes_of(page))
        (tokens += ' ') += h;
    std::string policy(csp);
    auto find_directive = [&](std::string_view name) -> std::pair<size_t, size_t> {
        size_t start = 0;
        while (start <= policy.size()) {
            size_t end = policy.find(';', start);
            if (end == std::string::npos)
                end = policy.size();
            size_t b = policy.find_first_not_of(' ', start);
            if (b != std::string::npos && b < end && policy.compare(b, name.size(), name) == 0 &&
                (b + name.size() == end || policy[b + name.size()] == ' '))
                return {b, end};
            start = end + 1;
        }
        return {std::string::npos, std::string::npos};
    };
    if (tokens.empty())
        return policy;
    auto [b, e] = find_directive("script-src");
    if (b != std::string::npos) {
        policy.insert(e, tokens);
        return policy;
    }
    // No script-src: it starts from the default sources.
    std::string sources = "'self'";
    auto [db, de] = find_directive("default-src");
    if (db != std::string::npos)
        sources = policy.substr(db + 11, de - db - 11);
    size_t first = sources.find_first_not_of(' ');
    sources = first == std::string::npos ? std::string() : sources.substr(first);
    std::string directive = "script-src " + sources + tokens;
    if (!policy.empty() && policy.back() != ';' &&
        policy.find_last_not_of(' ') != std::string::npos)
        policy += "; ";
    else if (!policy.empty())
        policy += ' ';
    return policy + directive;
}

void emit(std::uint64_t channel, Json event) {
    outbox().post(call("event", std::to_string(channel), std::move(event)));
}

void request_close() {
    if (state().window)
        gtk_window_close(GTK_WINDOW(state().window));
}

void evaluate(const std::string& script) {
    outbox().post(Script{script, {}});
}

std::vector<std::string> served_paths() {
    return state().served;
}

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
    webkit_memory_pressure_settings_set_memory_limit(settings, 400);
    webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.4);
    webkit_memory_pressure_settings_set_strict_threshold(settings, 0.5);
    webkit_memory_pressure_settings_set_kill_threshold(settings, 0);
    webkit_memory_pressure_settings_set_poll_interval(settings, 5);
    return settings;
}

} // namespace

vor::Result<vor::Unit, Error> run(const Config& config) {
    State& s = state();
    if (!config.assets || !config.assets->serve("/"))
        return vor::Err{Error{"Assets", "no page among the embedded files"}};
    if (!config.invoke)
        return vor::Err{Error{"Config", "no invoke handler"}};
    if (!gtk_init_check(nullptr, nullptr))
        return vor::Err{Error{"Display", "cannot open a display (gtk_init_check failed)"}};

    s.config = &config;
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
    webkit_web_context_register_uri_scheme(context, config.scheme.c_str(), serve_request, nullptr,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, config.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config.scheme.c_str());
    allow_automation(context);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "vorpane_ipc");
    webkit_user_content_manager_register_script_message_handler(content, "vorpane_shell");
    g_signal_connect(content, "script-message-received::vorpane_ipc", G_CALLBACK(on_ipc_message),
                     nullptr);
    g_signal_connect(content, "script-message-received::vorpane_shell",
                     G_CALLBACK(on_shell_message), nullptr);
    std::string script(page_script());
    WebKitUserScript* bridge =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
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

    GtkWidget* view_widget = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                     "is-controlled-by-automation", controlled_by_automation, nullptr));
    g_object_unref(content);
    g_object_unref(context);
    s.view = WEBKIT_WEB_VIEW(view_widget);
    WebKitSettings* settings = webkit_web_view_get_settings(s.view);
    webkit_settings_set_enable_developer_extras(settings, config.developer_tools);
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
    gtk_widget_set_name(s.window, config.label.c_str());
    gtk_window_set_default_size(window, config.width, config.height);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    set_icons(window, config.icons);
    gtk_container_add(GTK_CONTAINER(s.window), view_widget);
    g_signal_connect(s.window, "delete-event", G_CALLBACK(on_delete), nullptr);
    g_signal_connect(s.window, "destroy", G_CALLBACK(on_destroy), nullptr);

    webkit_web_view_load_uri(s.view, (s.origin + std::string(page_path)).c_str());
    gtk_widget_show_all(s.window);
    gtk_widget_grab_focus(view_widget);
    gtk_main();
    return vor::Unit{};
}

} // namespace vor::gtk_shell
