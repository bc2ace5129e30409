// Shell operations from the page (dialogs, the keyring, the window) and the test builds'
// messages.
#include "shell_internal.hpp"

#include "vor/secret_store.hpp"

namespace vor::gtk_shell {

// Messages that read_message rejects are dropped without an answer. Each recognised op settles
// `cb`: dialogs and keyring calls do so later from their callbacks, the window ops at once, and an
// unknown op rejects with its name.
void on_shell_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    auto message = read_message(result);
    if (!message)
        return;
    State& s = state();
    std::uint64_t cb = (*message)["cb"].get<std::uint64_t>();
    std::string op = string_param(*message, "op");
    auto p = message->find("params");
    // Missing or non-object params become an empty object, so the lookups below read defaults
    // instead of failing.
    Json params = p != message->end() && p->is_object() ? *p : Json::object();
    if (op == "dialog.open") {
        file_dialog(cb, params, false);
    } else if (op == "dialog.save") {
        file_dialog(cb, params, true);
    } else if (op == "dialog.message") {
        message_dialog(cb, params);
    } else if (op == "secret.lookup") {
        // The keyring callbacks may run on another thread, which is allowed for settle. A found
        // secret resolves with its text, an absent one with null, and an error rejects with its
        // message.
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
        // The page turns interception on with its first close listener and off when the last one
        // is removed.
        s.intercept_close = bool_param(params, "on");
        settle(cb, true, nullptr);
    } else if (op == "window.destroy") {
        // Answers first, then destroys the window directly, so no delete-event and no close
        // request happens. on_destroy then clears the state and ends the loop.
        settle(cb, true, nullptr);
        if (s.window)
            gtk_widget_destroy(s.window);
    } else {
        settle(cb, false, Json("unknown shell operation " + op));
    }
}

void on_test_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    State& s = state();
    // Test messages count only while the view shows a page of the app's origin; a view without a
    // URI is checked as "".
    if (!s.view ||
        !is_app_uri(webkit_web_view_get_uri(s.view) ? webkit_web_view_get_uri(s.view) : ""))
        return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    gchar* text = jsc_value_to_string(value);
    auto parsed = vor::json::parse(text);
    g_free(text);
    // Text that does not parse as JSON is dropped, as is every message when no test hook is set.
    if (parsed && s.config->on_test_message)
        s.config->on_test_message(*parsed);
}

} // namespace vor::gtk_shell
