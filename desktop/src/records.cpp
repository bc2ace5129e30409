#include "vorpane_desktop/records.hpp"

namespace vor::desktop {

using vor::json::append_member;
using vor::json::Json;

namespace fileops {
// The text stays a string member: the window's shell hands a long one to the page as a value of
// its own, and JSON.parse reads only the rest.
Json to_json(Opened o) {
    Json j = Json::object();
    // Room for every member first: growing copies the members, the text among them.
    j.get_ref<Json::object_t&>().reserve(9);
    append_member(j, "path", std::move(o.path));
    append_member(j, "text", std::move(o.text)); // the writer replaces what is not UTF-8
    append_member(j, "exact", o.exact);
    append_member(j, "readOnly",
                  o.read_only.empty() ? Json(nullptr) : Json(std::move(o.read_only)));
    append_member(j, "language", std::move(o.language));
    append_member(j, "eol", std::move(o.eol));
    append_member(j, "encoding", std::move(o.encoding));
    append_member(j, "plan", vor::core::render::to_json(o.plan));
    append_member(j, "limited", o.limited);
    return j;
}
} // namespace fileops

Json to_json(const Analysis& a) {
    Json j = Json::object();
    append_member(j, "plan", vor::core::render::to_json(a.plan));
    append_member(j, "diagnostics", vor::core::diagnostic::to_json(a.diagnostics));
    append_member(j, "generation", a.generation);
    append_member(j, "limited", a.limited);
    if (a.since)
        append_member(j, "since", *a.since);
    return j;
}

Json to_json(const PlanRows& r) {
    Json rows = Json::array();
    for (const auto& row : r.rows)
        rows.push_back(vor::core::render::to_json(row));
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
    append_member(j, "plan", vor::core::render::to_json(c.plan));
    return j;
}

// The text stays a string member, as in Opened.
Json to_json(FormatResult f) {
    Json j = Json::object();
    j.get_ref<Json::object_t&>().reserve(3);
    append_member(j, "text", std::move(f.text));
    append_member(j, "formatter", std::move(f.formatter));
    append_member(j, "changed", f.changed);
    return j;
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

} // namespace vor::desktop
