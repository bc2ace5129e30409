#pragma once
// The records the commands answer with; each has one JSON writer, keys in wire order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vor/json.hpp"
#include "vor_core/diagnostic.hpp"
#include "vor_core/render.hpp"

namespace vor::desktop {

namespace fileops {
// The lines of an opened file that read_file highlights: the first screen. The page asks for the
// rest as it scrolls.
inline constexpr std::uint64_t first_screen_lines = 200;

// The answer of read_file. `plan.total_lines` counts the whole text; `plan.rows` holds the rows of
// lines [0, first_screen_lines) only, and none at all when `limited`.
struct Opened {
    std::string path;
    std::string text;
    // Whether writing `text` back with the line-ending style `eol` gives the file's bytes: false
    // for a file that is not valid UTF-8 (its text holds replacement characters) and for a file
    // whose line endings are mixed.
    bool exact = true;
    // Why the file must not be written over, or empty: "notUtf8" (not valid UTF-8), "binary"
    // (not valid UTF-8 and a NUL byte in its first 8 KiB).
    std::string read_only;
    std::string language;
    std::string eol;
    std::string encoding;
    vor::core::render::RenderPlan plan;
    // The text is past the colour limit (vor::syntax::limits): shown without colours and without
    // syntax marks.
    bool limited = false;
};
vor::json::Json to_json(Opened o);
} // namespace fileops

// The answer of analyze. With a window asked, `plan.rows` holds only the rows of that window
// (clamped to the text); without one, every row. `generation` numbers the analyses of one tab
// that the back end ran: it grows with each, and analyze_rows names the text it highlights by
// it. `limited`: the text is past the colour limit, so its rows are plain (none for a window)
// and it has no syntax diagnostics.
struct Analysis {
    vor::core::render::RenderPlan plan;
    std::vector<vor::core::diagnostic::Diagnostic> diagnostics;
    std::uint64_t generation = 0;
    bool limited = false;
    // Set for an answer that holds only the rows of the window whose colours may differ from
    // those of generation `since`: every other row of the window is that generation's row.
    std::optional<std::uint64_t> since = std::nullopt;
};

// The answer of analyze_rows: rows of a window of the text of one generation of a tab.
struct PlanRows {
    std::uint64_t total_lines = 0;
    std::vector<vor::core::render::Row> rows;
    std::uint64_t generation = 0;
};

struct CoreInfo {
    std::string version;
    std::string language;
    std::string eol;
    std::string encoding;
    vor::core::render::RenderPlan plan;
};

struct FormatResult {
    std::string text;
    std::string formatter;
    bool changed = false;
};

struct FixLintsResult {
    std::string text;
    std::uint64_t applied = 0;
    std::optional<std::uint64_t> syntax_error_line;
};

struct DirEntry {
    std::string name;
    std::string path;
    bool is_dir = false;
    bool operator==(const DirEntry&) const = default;
};

vor::json::Json to_json(const Analysis& a);
vor::json::Json to_json(const PlanRows& r);
vor::json::Json to_json(const CoreInfo& c);
vor::json::Json to_json(FormatResult f);
vor::json::Json to_json(const std::optional<FixLintsResult>& f);
vor::json::Json to_json(const DirEntry& e);
vor::json::Json to_json(const std::vector<DirEntry>& entries);

} // namespace vor::desktop
