#pragma once
// The records the commands answer with; each has one JSON writer, keys in wire order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vor/json.hpp"
#include "vor_core/diagnostic.hpp"
#include "vor_core/render.hpp"

namespace vorpane_desktop_lib {

namespace fileops {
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
    vor_core::render::RenderPlan plan;
};
vor::json::Json to_json(const Opened& o);
} // namespace fileops

struct Analysis {
    vor_core::render::RenderPlan plan;
    std::vector<vor_core::diagnostic::Diagnostic> diagnostics;
};

struct CoreInfo {
    std::string version;
    std::string language;
    std::string eol;
    std::string encoding;
    vor_core::render::RenderPlan plan;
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
vor::json::Json to_json(const CoreInfo& c);
vor::json::Json to_json(const FormatResult& f);
vor::json::Json to_json(const std::optional<FixLintsResult>& f);
vor::json::Json to_json(const DirEntry& e);
vor::json::Json to_json(const std::vector<DirEntry>& entries);

} // namespace vorpane_desktop_lib
