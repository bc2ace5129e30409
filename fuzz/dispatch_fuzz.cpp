// The dispatcher: a command picked by the first byte (or a name made of fuzz bytes) with the
// rest read as its JSON arguments (or, when that is no JSON, as one string). Every call must be
// answered exactly once (a call never answered hangs the run, which the test's time limit ends).
// Paths are kept inside a private folder, assistant requests go to a closed local port, and outside
// programs are not found.
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "fuzz.hpp"
#include "vor/json.hpp"
#include "vorpane_desktop/dispatcher.hpp"

namespace {

using vor::json::Json;

constexpr std::array<std::string_view, 17> commands = {
    "read_file",    "write_file",      "list_dir",    "rehighlight", "diagnostics",     "analyze",
    "analyze_drop", "ext_diagnostics", "style_diags", "fix_lints",   "format_document", "convert",
    "lint_config",  "set_lint_config", "core_info",   "assist",      "assist_cancel",
};

// The last part of a path, with ".." taken out: a file in the current (private) folder.
std::string confine(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    for (std::size_t at; (at = name.find("..")) != std::string::npos;)
        name.replace(at, 2, "_");
    return name.empty() ? "x" : name;
}

void keep_inside(Json& args) {
    if (!args.is_object())
        return;
    if (auto p = args.find("path"); p != args.end() && p->is_string())
        *p = confine(p->get<std::string>());
    // At most four analyzers live at once.
    if (auto id = args.find("id"); id != args.end() && id->is_number_unsigned())
        *id = id->get<std::uint64_t>() % 4;
    if (auto c = args.find("config"); c != args.end() && c->is_object())
        if (auto url = c->find("base_url"); url != c->end() && url->is_string())
            *url = "http://127.0.0.1:9";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vor::fuzz::enter_sandbox("vor-fuzz-dispatch");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vor::fuzz::Input in(data, size);
    std::size_t pick = in.pick(commands.size() + 1);
    std::string name(pick < commands.size() ? commands[pick] : in.piece(24));
    std::string rest = in.text(200);
    auto parsed = vor::json::parse(rest);
    Json args = parsed ? std::move(*parsed) : Json(rest);
    keep_inside(args);

    // Analysis answers from its own worker thread, so the count outlives this call, and the call
    // waits for the first answer.
    struct Answers {
        std::mutex m;
        std::condition_variable cv;
        int count = 0;
    };
    auto answers = std::make_shared<Answers>();
    vor::desktop::Host host; // no pool: long commands run right here
    vor::desktop::dispatch(host, name, args, [answers](vor::desktop::Answer a) {
        (void)vor::desktop::answer_text(a);
        std::lock_guard lock(answers->m);
        if (++answers->count != 1)
            std::abort(); // answered twice
        answers->cv.notify_all();
    });
    {
        std::unique_lock lock(answers->m);
        answers->cv.wait(lock, [&] { return answers->count > 0; });
    }
    if (name == "write_file" && args.is_object())
        if (auto p = args.find("path"); p != args.end() && p->is_string()) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(p->get<std::string>(), ec))
                std::filesystem::remove(p->get<std::string>(), ec);
        }
    return 0;
}
