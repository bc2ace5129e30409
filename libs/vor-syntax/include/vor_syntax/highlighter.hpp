#pragma once
// Styled ranges of every "\n"-separated line of one text, served to the render plan builder.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vor_core/document.hpp"
#include "vor_core/highlight.hpp"
#include "vor_core/render.hpp"
#include "vor_syntax/limits.hpp"

namespace vor::syntax {

using vor::core::Language;
using vor::core::render::StyleRole;

// Characters [start, end) of one line; never Plain in ranges we build.
struct StyleRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    StyleRole role = StyleRole::Plain;
    bool operator==(const StyleRange&) const = default;
};

using StyledLines = std::vector<std::vector<StyleRange>>;

// The styled lines of a text, or of a window of its lines (`first_line` on; the lines outside
// have no ranges).
class SyntaxHighlighter final : public vor::core::highlight::Highlighter {
  public:
    explicit SyntaxHighlighter(StyledLines lines, std::size_t first_line = 0)
        : lines_(std::move(lines)), first_line_(first_line) {}

    // Highlights a whole text in one pass, on the window's main thread; none without a grammar
    // or when highlighting fails (past the main thread's size limits or the time budget). With a
    // window, the text is still parsed whole but only the lines of the window are highlighted,
    // the query limited to their bytes.
    static std::optional<SyntaxHighlighter>
    for_source(Language language, std::string_view text,
               std::optional<vor::core::render::LineWindow> window = std::nullopt,
               limits::Deadline::Clock::duration budget = limits::time_budget);
    static std::optional<SyntaxHighlighter> for_document(const vor::core::document::Document& doc);

    // Spans that join to exactly `text`, ranges clipped to it; one Plain span without ranges.
    std::vector<vor::core::render::Span> line_spans(std::uint64_t line,
                                                    std::string_view text) const override;
    void line_runs(std::uint64_t line, std::string_view text,
                   std::vector<vor::core::render::Run>& out) const override;

    // Lines first_line() on.
    const StyledLines& lines() const { return lines_; }
    std::size_t first_line() const { return first_line_; }

  private:
    // The ranges of `line`, or nullptr when it has none.
    const std::vector<StyleRange>* ranges(std::uint64_t line) const;
    StyledLines lines_;
    std::size_t first_line_ = 0;
};

// Byte offset 0 and the offset after every "\n", in order: one entry per line.
std::vector<std::size_t> line_starts(std::string_view text);

} // namespace vor::syntax
