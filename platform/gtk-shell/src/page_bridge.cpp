// The page bridge: scripts to the page (answers, channel events, window events) in the order
// they were sent, from any thread, and the page's calls to the program.
#include "shell_internal.hpp"

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace vor::gtk_shell {

namespace {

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

} // namespace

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

void emit(std::uint64_t channel, Json event) {
    outbox().post(call("event", std::to_string(channel), std::move(event)));
}

void evaluate(const std::string& script) {
    outbox().post(Script{script, {}});
}

} // namespace vor::gtk_shell
