#include "vorpane_desktop/records.hpp"

#include <algorithm>

#include "vor_core/utf8.hpp"

namespace vorpane_desktop_lib {

using vor::json::append_member;
using vor::json::Json;

namespace {
// A record whose long text is most of it: `j` holds the member `key` as null, and the text is
// written once, straight into a buffer of the answer's exact size, the rest of the record around
// it. A text that is not UTF-8 goes through the writer, which replaces what is not.
Json with_text(Json j, const char* key, const std::string& text) {
    if (!vor_core::utf8::is_valid(text)) {
        j[key] = text;
        return j;
    }
    const std::string rest = vor::json::write_compact(j);
    const std::string hole = "\"" + std::string(key) + "\":null";
    const std::size_t at = rest.find(hole) + hole.size() - 4;
    std::vector<std::uint8_t> bytes(rest.size() - 4 + vor::json::string_size(text));
    char* out = reinterpret_cast<char*>(bytes.data());
    out = std::copy(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(at), out);
    out = vor::json::write_string(out, text);
    std::copy(rest.begin() + static_cast<std::ptrdiff_t>(at + 4), rest.end(), out);
    return vor::json::raw(std::move(bytes));
}
} // namespace

namespace fileops {
Json to_json(const Opened& o) {
    Json j = Json::object();
    append_member(j, "path", o.path);
    append_member(j, "text", nullptr);
    append_member(j, "exact", o.exact);
    append_member(j, "readOnly", o.read_only.empty() ? Json(nullptr) : Json(o.read_only));
    append_member(j, "language", o.language);
    append_member(j, "eol", o.eol);
    append_member(j, "encoding", o.encoding);
    append_member(j, "plan", vor_core::render::to_json(o.plan));
    append_member(j, "limited", o.limited);
    return with_text(std::move(j), "text", o.text);
}
} // namespace fileops

Json to_json(const Analysis& a) {
    Json j = Json::object();
    append_member(j, "plan", vor_core::render::to_json(a.plan));
    append_member(j, "diagnostics", vor_core::diagnostic::to_json(a.diagnostics));
    append_member(j, "generation", a.generation);
    append_member(j, "limited", a.limited);
    return j;
}

Json to_json(const PlanRows& r) {
    Json rows = Json::array();
    for (const auto& row : r.rows)
        rows.push_back(vor_core::render::to_json(row));
    Json j = Json::object();
    append_member(j, "total_lines", r.total_lines);
    append_member(j, "rows", std::move(rows));
    append_member(j, "generation", r.generation);
    return j;
}

Json to_json(const CoreInfo& c) {
    Json j = Json::object();
    append_member(j, "version", c.version);
    append_member(j, "language", c.language);
    append_member(j, "eol", c.eol);
    append_member(j, "encoding", c.encoding);
    append_member(j, "plan", vor_core::render::to_json(c.plan));
    return j;
}

Json to_json(const FormatResult& f) {
    Json j = Json::object();
    append_member(j, "text", nullptr);
    append_member(j, "formatter", f.formatter);
    append_member(j, "changed", f.changed);
    return with_text(std::move(j), "text", f.text);
}

Json to_json(const std::optional<FixLintsResult>& f) {
    if (!f)
        return nullptr;
    Json j = Json::object();
    append_member(j, "text", f->text);
    append_member(j, "applied", f->applied);
    append_member(j, "syntaxErrorLine",
                  f->syntax_error_line ? Json(*f->syntax_error_line) : Json(nullptr));
    return j;
}

Json to_json(const DirEntry& e) {
    Json j = Json::object();
    append_member(j, "name", e.name);
    append_member(j, "path", e.path);
    append_member(j, "is_dir", e.is_dir);
    return j;
}

Json to_json(const std::vector<DirEntry>& entries) {
    Json arr = Json::array();
    for (const auto& e : entries)
        arr.push_back(to_json(e));
    return arr;
}

} // namespace vorpane_desktop_lib
