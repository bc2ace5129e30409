#pragma once
// One tab's incremental analysis: each update derives a single edit from the previous text and
// reparses against the previous tree; colours are then asked for by window, the highlight query
// limited to the bytes of the window's lines, so what a view costs does not grow with the text.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "vor_core/diagnostic.hpp"
#include "vor_syntax/highlighter.hpp"
#include "vor_syntax/limits.hpp"
#include "vor_syntax/query.hpp"

namespace vor::syntax::incremental {

struct UpdateResult {
    bool parsed = false; // the new text has a syntax tree: highlight() gives its colours
    std::vector<vor::core::diagnostic::Diagnostic> diagnostics; // at most 200 syntax errors
    // The lines of the new text whose colours may differ from the previous text's, in line order,
    // apart and not touching: the edited lines and those of the ranges whose syntax changed.
    // Colours of every other line are the previous text's, on the lines they moved to. None when
    // the update had no tree of the previous text to compare with (then every line may differ).
    std::optional<std::vector<vor::core::render::LineWindow>> changed = std::nullopt;
};

class IncrementalAnalyzer {
  public:
    // None without a grammar, when the query does not compile or the parser refuses the grammar.
    static std::optional<IncrementalAnalyzer> create(Language language);

    IncrementalAnalyzer(IncrementalAnalyzer&&) noexcept;
    IncrementalAnalyzer& operator=(IncrementalAnalyzer&&) noexcept;
    ~IncrementalAnalyzer();

    // Takes the tab's new text and parses it against the previous tree. Past the size limits or
    // the time budget (limits.hpp; by default the analysis worker's for the text's size) the
    // result is empty, as for a failed parse, and the next update starts from a full parse.
    UpdateResult update(std::string_view new_text,
                        std::optional<limits::Deadline::Clock::duration> budget = std::nullopt);

    // The styled lines of `window` of text() (clamped to its lines). None without a tree of
    // text(), or when the deadline expired first.
    std::optional<SyntaxHighlighter> highlight(vor::core::render::LineWindow window,
                                               const limits::Deadline* deadline = nullptr) const;

    const std::string& text() const { return text_; }
    // line_starts(text()): one entry per "\n"-separated line.
    const std::vector<std::size_t>& starts() const { return starts_; }
    // The syntax tree of text(), or nullptr before the first successful parse.
    const TSTree* tree() const { return tree_; }

  private:
    IncrementalAnalyzer() = default;
    std::string text_;
    std::vector<std::size_t> starts_;
    std::shared_ptr<const Query> query_;
    TSParser* parser_ = nullptr;
    TSTree* tree_ = nullptr;
};

// Roles of lines `first`..`last` from the query's captures inside those lines' byte range: the
// last of consecutive captures of one node decides its role, later nodes paint over earlier.
// With a deadline, the walk stops early once it has expired (the caller then drops the result).
StyledLines capture_walk(const Query& query, const TSTree* tree, std::string_view text,
                         const std::vector<std::size_t>& starts, std::size_t first,
                         std::size_t last, const limits::Deadline* deadline = nullptr);

} // namespace vor::syntax::incremental
