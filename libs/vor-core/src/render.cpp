#include "vor_core/render.hpp"

#include "vor_core/diagnostic.hpp"
#include "vor_core/document.hpp"
#include "vor_core/highlight.hpp"

namespace vor_core {
namespace render {

std::string_view role_name(StyleRole role) {
    switch (role) {
    case StyleRole::Plain: return "plain";
    case StyleRole::Keyword: return "keyword";
    case StyleRole::Type: return "type";
    case StyleRole::Function: return "function";
    case StyleRole::String: return "string";
    case StyleRole::Number: return "number";
    case StyleRole::Comment: return "comment";
    case StyleRole::Attribute: return "attribute";
    case StyleRole::Punctuation: return "punctuation";
    }
    return "plain";
}

RenderPlan RenderPlan::highlighted(const document::Document& doc, const highlight::Highlighter& h) {
    RenderPlan plan;
    const size_t n = doc.buffer.line_count();
    plan.total_lines = n;
    plan.rows.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        std::string line = doc.buffer.line(i).value_or(std::string());
        plan.rows.push_back(Row{i, h.line_spans(i, line)});
    }
    return plan;
}

RenderPlan RenderPlan::from_document(const document::Document& doc) {
    return highlighted(doc, highlight::PlainHighlighter());
}

vor::json::Json to_json(const Span& span) {
    vor::json::Json j = vor::json::Json::object();
    vor::json::append_member(j, "text", span.text);
    vor::json::append_member(j, "role", std::string(role_name(span.role)));
    return j;
}

vor::json::Json to_json(const Row& row) {
    vor::json::Json spans = vor::json::Json::array();
    auto& items = spans.get_ref<vor::json::Json::array_t&>();
    items.reserve(row.spans.size());
    for (const auto& s : row.spans) items.push_back(to_json(s));
    vor::json::Json j = vor::json::Json::object();
    vor::json::append_member(j, "line", row.line);
    vor::json::append_member(j, "spans", std::move(spans));
    return j;
}

vor::json::Json to_json(const RenderPlan& plan) {
    vor::json::Json rows = vor::json::Json::array();
    auto& items = rows.get_ref<vor::json::Json::array_t&>();
    items.reserve(plan.rows.size());
    for (const auto& r : plan.rows) items.push_back(to_json(r));
    vor::json::Json j = vor::json::Json::object();
    vor::json::append_member(j, "total_lines", plan.total_lines);
    vor::json::append_member(j, "rows", std::move(rows));
    return j;
}

} // namespace render

namespace highlight {
std::vector<render::Span> PlainHighlighter::line_spans(std::uint64_t, std::string_view text) const {
    return {render::Span{std::string(text), render::StyleRole::Plain}};
}
} // namespace highlight

namespace diagnostic {
vor::json::Json to_json(const Diagnostic& d) {
    vor::json::Json j = vor::json::Json::object();
    vor::json::append_member(j, "line", d.line);
    vor::json::append_member(j, "start_col", d.start_col);
    vor::json::append_member(j, "end_col", d.end_col);
    vor::json::append_member(j, "severity", d.severity == Severity::Error ? "error" : "warning");
    vor::json::append_member(j, "message", d.message);
    return j;
}

vor::json::Json to_json(const std::vector<Diagnostic>& list) {
    vor::json::Json arr = vor::json::Json::array();
    for (const auto& d : list) arr.push_back(to_json(d));
    return arr;
}
} // namespace diagnostic

} // namespace vor_core
