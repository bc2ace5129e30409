/*
 * Builds a document's render plan line by line through a highlighter, either as row objects or as
 * its compact JSON text written directly into memory. PlanJson walks the same lines and runs
 * twice, first to count the exact output size, then to write into memory of that size, so both
 * passes must emit identical pieces. A text that is not valid UTF-8 goes through the generic JSON
 * value and writer instead. Highlighter run defaults and diagnostic JSON also live here.
 */
#include "vor_core/render.hpp"

#include "vor_core/diagnostic.hpp"
#include "vor_core/document.hpp"
#include "vor_core/highlight.hpp"
#include "vor_core/utf8.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace vor::core {
namespace render {

std::string_view role_name(StyleRole role) {
    switch (role) {
    case StyleRole::Plain:
        return "plain";
    case StyleRole::Keyword:
        return "keyword";
    case StyleRole::Type:
        return "type";
    case StyleRole::Function:
        return "function";
    case StyleRole::String:
        return "string";
    case StyleRole::Number:
        return "number";
    case StyleRole::Comment:
        return "comment";
    case StyleRole::Attribute:
        return "attribute";
    case StyleRole::Punctuation:
        return "punctuation";
    }
    // Reached only for a value outside the enum.
    return "plain";
}

RenderPlan RenderPlan::highlighted(const document::Document& doc, const highlight::Highlighter& h) {
    RenderPlan plan;
    const size_t n = doc.buffer.line_count();
    plan.total_lines = n;
    plan.rows.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // i is always below line_count(), so value_or never takes its default.
        std::string line = doc.buffer.line(i).value_or(std::string());
        plan.rows.push_back(Row{i, h.line_spans(i, line)});
    }
    return plan;
}

RenderPlan RenderPlan::from_document(const document::Document& doc) {
    return highlighted(doc, highlight::PlainHighlighter());
}

// n counts rows: the starts minus a last entry equal to text.size(), which marks a final "\n",
// unless it is the only entry; "a\nb\n" with starts {0,2,4} gives n = 2.
std::vector<Row> window_rows(std::string_view text, const std::vector<std::size_t>& starts,
                             LineWindow window, const highlight::Highlighter& h) {
    // As in a whole plan, a final line break opens no further row.
    const std::uint64_t n =
        starts.size() - (starts.size() > 1 && starts.back() == text.size() ? 1 : 0);
    // Both ends clamp to n, and end() saturates, so a window starting past the text yields no rows
    // and one reaching the largest line number stops at the last line.
    const std::uint64_t first = std::min(window.first, n);
    const std::uint64_t end = std::min(window.end(), n);
    std::vector<Row> rows;
    rows.reserve(end > first ? end - first : 0);
    for (std::uint64_t i = first; i < end; ++i) {
        const std::size_t from = starts[i];
        // The "- 1" leaves out the "\n" just before the next start; the last line runs to the
        // text's end.
        const std::size_t to = i + 1 < starts.size() ? starts[i + 1] - 1 : text.size();
        rows.push_back(Row{i, h.line_spans(i, text.substr(from, to - from))});
    }
    return rows;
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
    for (const auto& s : row.spans)
        items.push_back(to_json(s));
    vor::json::Json j = vor::json::Json::object();
    vor::json::append_member(j, "line", row.line);
    vor::json::append_member(j, "spans", std::move(spans));
    return j;
}

vor::json::Json to_json(const RenderPlan& plan) {
    vor::json::Json rows = vor::json::Json::array();
    auto& items = rows.get_ref<vor::json::Json::array_t&>();
    items.reserve(plan.rows.size());
    for (const auto& r : plan.rows)
        items.push_back(to_json(r));
    vor::json::Json j = vor::json::Json::object();
    vor::json::append_member(j, "total_lines", plan.total_lines);
    vor::json::append_member(j, "rows", std::move(rows));
    return j;
}

namespace {

char* put(char* out, std::string_view s) {
    std::memcpy(out, s.data(), s.size());
    return out + s.size();
}

// Counts decimal digits exactly as put_number writes them: 0 gives 1, 12345 gives 5.
size_t number_size(std::uint64_t n) {
    size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

char* put_number(char* out, std::uint64_t n) {
    // 20 characters hold the longest uint64 value, 18446744073709551615.
    return std::to_chars(out, out + 20, n).ptr;
}

constexpr std::string_view row_open = "{\"line\":";
constexpr std::string_view spans_open = ",\"spans\":[";
constexpr std::string_view span_open = "{\"text\":";
constexpr std::string_view role_open = ",\"role\":\"";

// Walks the plan's pieces once, for sizing and for writing alike.
template <class Visit>
void walk_plan(const document::Document& doc, const highlight::Highlighter& h, Visit&& visit) {
    const size_t n = doc.buffer.line_count();
    std::vector<Run> runs;
    for (size_t i = 0; i < n; ++i) {
        // Lines are views into the document's text, so neither pass copies them; runs is reused
        // across lines because line_runs replaces its contents.
        const std::string_view line = doc.buffer.line_view(i).value_or(std::string_view());
        h.line_runs(i, line, runs);
        visit.row(i, line, runs);
    }
}

} // namespace

PlanJson::PlanJson(const document::Document& doc, const highlight::Highlighter& h)
    : doc_(doc), h_(h) {
    // write() treats a non-empty fallback_ as this path and copies it verbatim, skipping the walk.
    if (!utf8::is_valid(doc.text())) {
        // The JSON writer replaces ill-formed bytes; leave that to it.
        fallback_ = vor::json::write_compact(to_json(RenderPlan::highlighted(doc, h)));
        size_ = fallback_.size();
        return;
    }
    const size_t n = doc.buffer.line_count();
    // The fixed outer text: the opening up to total_lines, its digits, the rows array opening, and
    // 2 for the closing "]}".
    size_t size = std::string_view("{\"total_lines\":").size() + number_size(n) +
                  std::string_view(",\"rows\":[").size() + 2;
    struct Sizer {
        size_t& size;
        void row(size_t i, std::string_view line, const std::vector<Run>& runs) {
            // Per row: a separating comma after the first row, the line member, its digits, the
            // spans opening, and 2 for the closing "]}".
            size += (i ? 1 : 0) + row_open.size() + number_size(i) + spans_open.size() + 2;
            size_t at = 0;
            for (size_t k = 0; k < runs.size(); ++k) {
                // A run is cut to the bytes left in the line, so a run longer than the line gives
                // shorter or empty text and never reads past the line; Writer clamps the same way.
                const size_t len = std::min<size_t>(runs[k].bytes, line.size() - at);
                // Per span: its comma, the text key, the JSON string size of the piece, the role
                // key with its opening quote, the role name, and 2 for the closing quote and
                // brace.
                size += (k ? 1 : 0) + span_open.size() +
                        vor::json::string_size(line.substr(at, len)) + role_open.size() +
                        role_name(runs[k].role).size() + 2;
                at += len;
            }
        }
    } sizer{size};
    // Calls the highlighter for every line, and write() calls it again, so the highlighter must
    // return the same runs both times for size() to be exact.
    walk_plan(doc, h, sizer);
    size_ = size;
}

char* PlanJson::write(char* out) const {
    if (!fallback_.empty())
        return put(out, fallback_);
    out = put(out, "{\"total_lines\":");
    // Recomputes the count the constructor sized; the buffer is immutable, so the digits agree.
    out = put_number(out, doc_.buffer.line_count());
    out = put(out, ",\"rows\":[");
    struct Writer {
        char*& out;
        void row(size_t i, std::string_view line, const std::vector<Run>& runs) {
            // Every step mirrors a term in Sizer::row; changing one side without the other makes
            // write() overrun or fall short of size().
            if (i)
                *out++ = ',';
            out = put(out, row_open);
            out = put_number(out, i);
            out = put(out, spans_open);
            size_t at = 0;
            for (size_t k = 0; k < runs.size(); ++k) {
                if (k)
                    *out++ = ',';
                out = put(out, span_open);
                const size_t len = std::min<size_t>(runs[k].bytes, line.size() - at);
                out = vor::json::write_string(out, line.substr(at, len));
                at += len;
                out = put(out, role_open);
                out = put(out, role_name(runs[k].role));
                out = put(out, "\"}");
            }
            out = put(out, "]}");
        }
    } writer{out};
    walk_plan(doc_, h_, writer);
    return put(out, "]}");
}

void append_plan_json(std::string& out, const document::Document& doc,
                      const highlight::Highlighter& h) {
    const PlanJson plan(doc, h);
    const size_t at = out.size();
    // Grows out by exactly size() bytes and fills them in place, keeping the contents before at.
    out.resize(at + plan.size());
    plan.write(out.data() + at);
}

} // namespace render

namespace highlight {

void Highlighter::line_runs(std::uint64_t line, std::string_view text,
                            std::vector<render::Run>& out) const {
    // Clears first, then adds one run per span with the byte length of the span's text, so the
    // runs cover the same bytes as the spans.
    out.clear();
    for (const auto& span : line_spans(line, text))
        out.push_back(render::Run{static_cast<std::uint32_t>(span.text.size()), span.role});
}

void PlainHighlighter::line_runs(std::uint64_t, std::string_view text,
                                 std::vector<render::Run>& out) const {
    // Always one run, even for an empty line, which then yields one span of zero bytes.
    out.assign(1, render::Run{static_cast<std::uint32_t>(text.size()), render::StyleRole::Plain});
}

std::vector<render::Span> PlainHighlighter::line_spans(std::uint64_t, std::string_view text) const {
    return {render::Span{std::string(text), render::StyleRole::Plain}};
}
} // namespace highlight

namespace diagnostic {
vor::json::Json to_json(const Diagnostic& d) {
    vor::json::Json j = vor::json::Json::object();
    vor::json::append_member(j, "line", d.line);
    vor::json::append_member(j, "start_col", d.start_col.value());
    vor::json::append_member(j, "end_col", d.end_col.value());
    // Any severity other than Error is written as "warning".
    vor::json::append_member(j, "severity", d.severity == Severity::Error ? "error" : "warning");
    vor::json::append_member(j, "message", d.message);
    return j;
}

vor::json::Json to_json(const std::vector<Diagnostic>& list) {
    vor::json::Json arr = vor::json::Json::array();
    for (const auto& d : list)
        arr.push_back(to_json(d));
    return arr;
}
} // namespace diagnostic

} // namespace vor::core
