#pragma once
// The render plan: for every line of a document, its styled pieces. Only roles cross to the
// front end; the theme decides how a role looks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vor/json.hpp"

namespace vor::core::document {
struct Document;
}
namespace vor::core::highlight {
class Highlighter;
}

namespace vor::core::render {

enum class StyleRole : std::uint8_t {
    Plain = 0,
    Keyword,
    Type,
    Function,
    String,
    Number,
    Comment,
    Attribute,
    Punctuation,
};

std::string_view role_name(StyleRole role);

// A span given by its length in bytes of the line's text, for writers that need no copies.
struct Run {
    std::uint32_t bytes = 0;
    StyleRole role = StyleRole::Plain;
    bool operator==(const Run&) const = default;
};

struct Span {
    std::string text;
    StyleRole role = StyleRole::Plain;
    bool operator==(const Span&) const = default;
};

struct Row {
    std::uint64_t line = 0;
    std::vector<Span> spans;
    bool operator==(const Row&) const = default;
};

// Lines [first, first + count) of a text, counted from 0 as the editor's gutter counts them: the
// rows a view shows (plus a margin) and asks the back end to highlight.
struct LineWindow {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    // first + count, at most the largest line number.
    std::uint64_t end() const { return count > UINT64_MAX - first ? UINT64_MAX : first + count; }
    bool operator==(const LineWindow&) const = default;
};

struct RenderPlan {
    std::uint64_t total_lines = 0;
    // One row per line, in line order; a windowed plan holds only the rows of its window.
    std::vector<Row> rows;

    static RenderPlan highlighted(const document::Document& doc, const highlight::Highlighter& h);
    static RenderPlan from_document(const document::Document& doc);
    bool operator==(const RenderPlan&) const = default;
};

// The rows of the lines of `window` (clamped to the text's lines), each with `h`'s spans. Lines
// here are "\n"-separated, as the editor counts them: line i of `text` runs from starts[i] to the
// next "\n" (`starts`: offset 0 and the offset after every "\n", one entry per line); as in a
// whole plan, there is no row after a final "\n".
std::vector<Row> window_rows(std::string_view text, const std::vector<std::size_t>& starts,
                             LineWindow window, const highlight::Highlighter& h);

vor::json::Json to_json(const Span& span);
vor::json::Json to_json(const Row& row);
vor::json::Json to_json(const RenderPlan& plan);

// The compact JSON text of RenderPlan::highlighted(doc, h), written straight from the document's
// lines and the highlighter's runs without building the plan: its exact size first, so that a
// long plan's text is written into one buffer allocated once.
class PlanJson {
  public:
    PlanJson(const document::Document& doc, const highlight::Highlighter& h);
    std::size_t size() const { return size_; }
    // Writes size() bytes at `out`; returns out + size().
    char* write(char* out) const;

  private:
    const document::Document& doc_;
    const highlight::Highlighter& h_;
    std::size_t size_ = 0;
    std::string fallback_; // the JSON writer's text, for a document that is not valid UTF-8
};

// Appends PlanJson's text to `out`.
void append_plan_json(std::string& out, const document::Document& doc,
                      const highlight::Highlighter& h);

} // namespace vor::core::render
