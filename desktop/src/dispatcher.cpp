/*
 * Routes named commands from the page to the command functions, turning their JSON payloads into
 * typed arguments. invoke looks the name up in a fixed table whose entries each set one of three
 * handler kinds: sync runs and answers on the calling thread, deferred takes its arguments on the
 * calling thread and then owns the answer function, and async runs wholly inside a job given to
 * host.spawn, or inline when there is none. Argument faults travel as ArgError and become error
 * answers with its text; other exceptions become error answers or, for async commands, null.
 * dispatch adds the not-found answer, and answer_text writes any answer as compact JSON.
 */
#include "vorpane_desktop/dispatcher.hpp"

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "vor_assist/config.hpp"
#include "vorpane_desktop/commands.hpp"

namespace vor::desktop {
namespace {

namespace cmd = commands;

// Raised while taking arguments; the call is rejected with its text.
struct ArgError {
    std::string text;
};

// Reads typed values from a command's payload by key; every reader reports a fault through fail,
// so the message always names the key and the command.
class Args {
  public:
    Args(std::string_view command, const Json& payload) : command_(command), payload_(payload) {}

    // A payload that is not an object counts as missing every key; fail never returns, so no value
    // is needed after it.
    const Json& raw(const char* key) const {
        if (payload_.is_object()) {
            auto it = payload_.find(key);
            if (it != payload_.end())
                return *it;
        }
        fail(key, "command " + std::string(command_) + " missing required key " + key);
    }

    std::string str(const char* key) const {
        const Json& v = raw(key);
        if (!v.is_string())
            fail(key, "invalid type: " + vor::json::describe(v) + ", expected a string");
        return v.get<std::string>();
    }

    // A key that may be left out (or null).
    std::optional<std::string> opt_str(const char* key) const {
        if (!payload_.is_object())
            return std::nullopt;
        auto it = payload_.find(key);
        if (it == payload_.end() || it->is_null())
            return std::nullopt;
        if (!it->is_string())
            fail(key, "invalid type: " + vor::json::describe(*it) + ", expected a string");
        return it->get<std::string>();
    }

    // A non-negative integer may be held as signed, so a signed value is range-checked before the
    // cast: -1 fails as an invalid value, while 1.5 or "3" fail as an invalid type.
    std::uint64_t u64(const char* key) const {
        const Json& v = raw(key);
        if (v.is_number_unsigned())
            return v.get<std::uint64_t>();
        if (v.is_number_integer()) {
            if (v.get<std::int64_t>() >= 0)
                return static_cast<std::uint64_t>(v.get<std::int64_t>());
            fail(key, "invalid value: " + vor::json::describe(v) + ", expected u64");
        }
        fail(key, "invalid type: " + vor::json::describe(v) + ", expected u64");
    }

    // A number that may be left out (or null).
    std::optional<std::uint64_t> opt_u64(const char* key) const {
        // has is checked first so find is dereferenced only for a present key; a present value
        // that is not a number still fails in u64.
        if (!has(key) || payload_.find(key)->is_null())
            return std::nullopt;
        return u64(key);
    }

    // A window of lines given as `first` and `count`; none when neither key is there. One
    // without the other is rejected as missing.
    std::optional<vor::core::render::LineWindow> window() const {
        // Given only first, u64("count") fails with count reported as missing; given only count,
        // first is reported.
        const bool has_first = has("first"), has_count = has("count");
        if (!has_first && !has_count)
            return std::nullopt;
        return vor::core::render::LineWindow{u64("first"), u64("count")};
    }

    bool boolean(const char* key) const {
        const Json& v = raw(key);
        if (!v.is_boolean())
            fail(key, "invalid type: " + vor::json::describe(v) + ", expected a boolean");
        return v.get<bool>();
    }

    // A channel travels as {"__channel__": id}.
    std::uint64_t channel(const char* key) const {
        // The id may be stored unsigned or as a non-negative signed integer; any other shape,
        // including an object without __channel__, fails as a wrong type.
        const Json& v = raw(key);
        if (v.is_object()) {
            auto it = v.find("__channel__");
            if (it != v.end() && it->is_number_unsigned())
                return it->get<std::uint64_t>();
            if (it != v.end() && it->is_number_integer() && it->get<std::int64_t>() >= 0)
                return static_cast<std::uint64_t>(it->get<std::int64_t>());
        }
        fail(key, "invalid type: " + vor::json::describe(v) + ", expected a channel");
    }

    bool has(const char* key) const { return payload_.is_object() && payload_.contains(key); }

  private:
    // Both refer to the caller's storage, so the name and payload given to the constructor must
    // outlive this Args.
    std::string_view command_;
    const Json& payload_;

    // Thrown as ArgError rather than a std::exception so invoke can tell argument faults from
    // command failures and answer with the text as it stands.
    [[noreturn]] void fail(const char* key, const std::string& reason) const {
        throw ArgError{"invalid args `" + std::string(key) + "` for command `" +
                       std::string(command_) + "`: " + reason};
    }
};

using SyncFn = Answer (*)(const Args&);
using AsyncFn = void (*)(const Host&, const Args&, const AnswerFn&);
// Takes its arguments on the calling thread (a rejection is answered at once), then hands the
// call to a worker of its own that answers it.
using DeferredFn = void (*)(const Args&, AnswerFn);

// invoke tries deferred first, then sync, then async.
struct Command {
    std::string_view name;
    SyncFn sync = nullptr;
    AsyncFn async = nullptr;
    DeferredFn deferred = nullptr;
};

std::string sent_text(const Args& a) {
    return a.str("text");
}

// The text ext_diagnostics and style_diags read: `text`, or with `generation` the text the tab
// `id`'s analysis of that generation analysed. Rejected when that text is no longer held.
std::string findings_text(const Args& a) {
    // Without generation the sent text is read; with it, id and generation are both required and
    // the text comes from the tab's stored analysis.
    if (!a.has("generation"))
        return a.str("text");
    const std::uint64_t id = a.u64("id");
    const std::uint64_t generation = a.u64("generation");
    auto text = cmd::analysed_text(id, generation);
    if (!text)
        throw ArgError{"no analysed text of generation " + std::to_string(generation) +
                       " for tab " + std::to_string(id)};
    return std::move(*text);
}

// analyze's text as {base, edit: {from, to, insert}, length}: a replacement, in UTF-16 code units,
// of the text of the tab's analysis `base`.
cmd::AnalyzeRequest::Edited edited_text(const Args& a) {
    // A nested Args over the edit object, named analyze so its faults name that command; edit must
    // be present before any of its members are read.
    const Args edit("analyze", a.raw("edit"));
    return {a.u64("base"), cmd::Utf16Edit{vor::core::Utf16Count{edit.u64("from")},
                                          vor::core::Utf16Count{edit.u64("to")}, edit.str("insert"),
                                          vor::core::Utf16Count{a.u64("length")}}};
}

// Long commands whose failure answers null.
template <Json (*Body)(const std::string&, const std::string&),
          std::string (*Text)(const Args&) = sent_text>
void path_text_job(const Host&, const Args& a, const AnswerFn& answer) {
    // path and text are read outside the try, so their ArgError reaches the job wrapper in invoke
    // and is answered as an error; only a throw from Body becomes a null answer.
    std::string path = a.str("path");
    std::string text = Text(a);
    Json result;
    try {
        result = Body(path, text);
    } catch (...) {
        result = nullptr;
    }
    answer(std::move(result));
}

// Formatting may wait for an outside formatter (up to its time limit), so it is answered from a
// worker like the long commands, with the answers and errors of a synchronous command.
void format_job(const Host&, const Args& a, const AnswerFn& answer) {
    auto path = a.str("path");
    auto text = a.str("text");
    // Unlike path_text_job, a throw from format_document is answered as an error naming the
    // failure rather than as null.
    Answer result = Json(nullptr);
    try {
        result = cmd::format_document(path, text);
    } catch (const std::exception& e) {
        result = vor::err(std::string("format_document failed: ") + e.what());
    } catch (...) {
        result = vor::err("format_document failed");
    }
    answer(std::move(result));
}

void assist_job(const Host& host, const Args& a, const AnswerFn& answer) {
    cmd::AssistRequest r;
    r.id = a.u64("id");
    r.kind = a.str("kind");
    r.language = a.str("language");
    r.code = a.str("code");
    r.context = a.str("context");
    r.instruction = a.str("instruction");
    // The config is parsed here only to check it; cmd::assist parses it again from r.config.
    r.config = a.raw("config");
    // A config that cannot be read is an argument fault, reported before `onEvent` is looked at.
    if (auto cfg = vor::assist::config::AssistConfig::from_json(r.config); !cfg.ok())
        throw ArgError{"invalid args `config` for command `assist`: " + cfg.error()};
    // Read after every other argument, so a bad onEvent is reported only once the rest are valid.
    std::uint64_t channel_id = a.channel("onEvent");
    // The emitter is copied into the channel and checked per event, so an empty emit drops events
    // without failing the request.
    auto emit = host.emit;
    cmd::Channel channel{channel_id, [emit, channel_id](const Json& event) {
                             if (emit)
                                 emit(channel_id, event);
                         }};
    Answer result = Json(nullptr);
    try {
        result = cmd::assist(r, channel);
    } catch (const std::exception& e) {
        result = vor::err(std::string("assist failed: ") + e.what());
    } catch (...) {
        result = vor::err("assist failed");
    }
    answer(std::move(result));
}

// Built once, on first use, as a function-local static; invoke scans it linearly by name.
const std::array<Command, 18>& command_table() {
    static const std::array<Command, 18> table = {{
        {"read_file", [](const Args& a) { return cmd::read_file(a.str("path")); }},
        {"write_file",
         [](const Args& a) {
             // Arguments go into locals first because the order in which call arguments are
             // evaluated is unspecified; this way the first faulty key in path, text, eol order is
             // the one reported.
             auto path = a.str("path");
             auto text = a.str("text");
             auto eol = a.str("eol");
             return cmd::write_file(path, text, eol, a.opt_str("overwrite"));
         }},
        {"list_dir", [](const Args& a) { return cmd::list_dir(a.str("path")); }},
        {"rehighlight",
         [](const Args& a) {
             auto path = a.str("path");
             auto text = a.str("text");
             return cmd::rehighlight(path, text, a.window());
         }},
        {"diagnostics",
         [](const Args& a) {
             auto path = a.str("path");
             return cmd::diagnostics(path, a.str("text"));
         }},
        {"analyze", nullptr, nullptr,
         [](const Args& a, AnswerFn answer) {
             cmd::AnalyzeRequest r;
             r.id = a.u64("id");
             r.path = a.str("path");
             // The presence of base selects an edit against an earlier analysis; otherwise the
             // whole text is required.
             if (a.has("base"))
                 r.edited = edited_text(a);
             else
                 r.text = a.str("text");
             r.with_diagnostics = a.boolean("withDiagnostics");
             r.window = a.window();
             r.since = a.opt_u64("since");
             cmd::analyze(std::move(r), std::move(answer));
         }},
        {"analyze_rows", nullptr, nullptr,
         [](const Args& a, AnswerFn answer) {
             auto id = a.u64("id");
             auto generation = a.u64("generation");
             // Here first and count are both required, unlike window(), where both may be left
             // out.
             auto window = vor::core::render::LineWindow{a.u64("first"), a.u64("count")};
             cmd::analyze_rows(id, generation, window, std::move(answer));
         }},
        {"analyze_drop", [](const Args& a) { return cmd::analyze_drop(a.u64("id")); }},
        {"core_info", [](const Args&) { return cmd::core_info(); }},
        {"format_document", nullptr, &format_job},
        {"convert",
         [](const Args& a) {
             auto op = a.str("op");
             return cmd::convert(op, a.str("text"));
         }},
        {"lint_config", [](const Args&) { return cmd::lint_config(); }},
        {"set_lint_config", [](const Args& a) { return cmd::set_lint_config(a.raw("cfg")); }},
        {"ext_diagnostics", nullptr, &path_text_job<cmd::ext_diagnostics, findings_text>},
        {"style_diags", nullptr, &path_text_job<cmd::style_diags, findings_text>},
        {"fix_lints", nullptr, &path_text_job<cmd::fix_lints>},
        {"assist", nullptr, &assist_job},
        {"assist_cancel", [](const Args& a) { return cmd::assist_cancel(a.u64("id")); }},
    }};
    return table;
}

} // namespace

// The loop does not stop at a match, so with a repeated name the later entry would win. Returns
// false only for an unknown name, without calling answer.
bool invoke(const Host& host, std::string_view command, const Json& args, AnswerFn answer) {
    const Command* found = nullptr;
    for (const auto& c : command_table())
        if (c.name == command)
            found = &c;
    if (!found)
        return false;

    if (found->deferred) {
        try {
            // Argument faults are answered here on the calling thread; once the handler has taken
            // answer, the command answers it itself.
            found->deferred(Args(command, args), answer);
        } catch (const ArgError& e) {
            answer(vor::err(e.text));
        } catch (const std::exception& e) {
            answer(vor::err(std::string(command) + " failed: " + e.what()));
        }
        return true;
    }

    if (found->sync) {
        Answer result = Json(nullptr);
        try {
            result = found->sync(Args(command, args));
        } catch (const ArgError& e) {
            result = vor::err(e.text);
        } catch (const std::exception& e) {
            result = vor::err(std::string(command) + " failed: " + e.what());
        } catch (...) {
            result = vor::err(std::string(command) + " failed");
        }
        // Every outcome of a sync command, success or any throw, is answered exactly once, here.
        answer(std::move(result));
        return true;
    }

    // Long command: everything, argument errors included, is answered from the worker.
    auto job = [host, name = std::string(command), args = Json(args), answer = std::move(answer),
                fn = found->async]() {
        try {
            fn(host, Args(name, args), answer);
        } catch (const ArgError& e) {
            answer(vor::err(e.text));
        } catch (...) {
            answer(Json(nullptr));
        }
    };
    // Without a spawner the job runs on the calling thread before invoke returns.
    if (host.spawn)
        host.spawn(std::move(job));
    else
        job();
    return true;
}

void dispatch(const Host& host, std::string_view command, const Json& args, AnswerFn answer) {
    // answer is moved into invoke, so this copy is kept to report an unknown command.
    AnswerFn keep = answer;
    if (!invoke(host, command, args, std::move(answer)))
        keep(vor::err("Command " + std::string(command) + " not found"));
}

std::string answer_text(const Answer& answer) {
    // An error answer is written as its error value turned into JSON.
    return answer.ok() ? vor::json::write_compact(answer.value())
                       : vor::json::write_compact(Json(answer.error()));
}

} // namespace vor::desktop
