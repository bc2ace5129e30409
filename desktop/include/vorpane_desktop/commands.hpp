#pragma once
// The command bodies the dispatcher calls once their arguments are taken. Each subsystem's
// commands live in their own source file under src/commands/.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "vor_core/render.hpp"
#include "vor_core/units.hpp"

#include "vorpane_desktop/dispatcher.hpp"

namespace vor::desktop::commands {

// A channel the page passed as an argument: events go back to the page in order.
struct Channel {
    std::uint64_t id = 0;
    std::function<void(const Json& event)> send;
};

// Synchronous commands (main thread).
Answer read_file(const std::string& path);
// Null when written; {"changedOnDisk": true, "stamp": S} when the file changed on disk and
// nothing was written (pass S back as `overwrite` to write over that state).
Answer write_file(const std::string& path, const std::string& text, const std::string& eol,
                  const std::optional<std::string>& overwrite = std::nullopt);
Answer list_dir(const std::string& path);
Answer rehighlight(const std::string& path, const std::string& text,
                   std::optional<vor::core::render::LineWindow> window);
Answer diagnostics(const std::string& path, const std::string& text);
Answer analyze_drop(std::uint64_t id);
Answer core_info();
Answer convert(const std::string& op, const std::string& text);
Answer lint_config();
Answer set_lint_config(const Json& cfg);
Answer assist_cancel(std::uint64_t id);

// One replacement in a text, in UTF-16 code units (the page's offsets): [from, to) of the old text
// becomes `insert`, and `length` is the length of the result, checked once applied.
struct Utf16Edit {
    vor::core::Utf16Count from;
    vor::core::Utf16Count to;
    std::string insert;
    vor::core::Utf16Count length;
};
// Applies `edit` to `text` (valid UTF-8), the offsets found by one walk over its bytes. On an
// offset past the end or inside a character written as a surrogate pair, `from` after `to`, or a
// result of another length, answers why and leaves `text` as it was.
std::optional<std::string> apply_utf16_edit(std::string& text, const Utf16Edit& edit);

// Analysis commands: queued to the analysis worker (analyzers.hpp) and answered from it.
struct AnalyzeRequest {
    std::uint64_t id = 0;
    std::string path;
    std::string text;
    // In place of `text`: the text of the tab's analysis `base` that the analyzer table holds,
    // with `edit` applied. Rejected, changing nothing, when that text is not held or the edit
    // does not fit it.
    struct Edited {
        std::uint64_t base = 0;
        Utf16Edit edit;
    };
    std::optional<Edited> edited;
    bool with_diagnostics = false;
    std::optional<vor::core::render::LineWindow> window; // none: every row
    // The generation whose rows of the window the caller holds: when the tab's analyzer still
    // has that generation's tree, the answer holds only the rows whose colours may differ.
    std::optional<std::uint64_t> since;
};
// Answers an Analysis, or null when a newer analyze of the same tab made it stale before it ran.
void analyze(AnalyzeRequest request, AnswerFn answer);
// Answers PlanRows, or null when the tab's analyzer is gone, holds another generation, or has no
// colours for that generation's text.
void analyze_rows(std::uint64_t id, std::uint64_t generation, vor::core::render::LineWindow window,
                  AnswerFn answer);
// The bodies the worker runs, with the analyzer table locked.
Json analyze_now(AnalyzeRequest& request);
Json analyze_rows_now(std::uint64_t id, std::uint64_t generation,
                      vor::core::render::LineWindow window);
// A copy of the text that tab `id`'s analysis `generation` analysed, which the analyzer table
// still holds; none once another analysis of the tab ran, the tab was dropped, or when nothing
// held it (a text past the size limits, a language without a grammar). Any thread.
std::optional<std::string> analysed_text(std::uint64_t id, std::uint64_t generation);
// Runs on a pool thread: it may wait for an outside formatter.
Answer format_document(const std::string& path, const std::string& text);

// Long commands: run on a pool thread. An exception escaping them answers null. ext_diagnostics
// and style_diags take their text as {path, text}, or as {path, id, generation}: the text that
// tab's analysis of that generation analysed (analysed_text), so that a long text crosses over
// once a pause; when it is no longer held the call is rejected and the caller sends the text.
Json ext_diagnostics(const std::string& path, const std::string& text);
Json style_diags(const std::string& path, const std::string& text);
Json fix_lints(const std::string& path, const std::string& text);

struct AssistRequest {
    std::uint64_t id = 0;
    std::string kind;
    std::string language;
    std::string code;
    std::string context;
    std::string instruction;
    Json config;
};
// Runs on a pool thread; streams events on `on_event`, then answers.
Answer assist(const AssistRequest& request, const Channel& on_event);

} // namespace vor::desktop::commands
