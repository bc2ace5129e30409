/*
 * Bridges the in-process Python lint engine to editor diagnostics. It builds engine settings from
 * a LintConfig, runs the engine under a deadline, a memory limit and a finding cap, and converts
 * byte-offset findings to zero-based rows and character columns. Conversion goes through Columns,
 * which carries the column of the previous finding on a row forward instead of recounting from the
 * row start.
 */
#include "vor_diag/python.hpp"

#include <algorithm>

namespace vor::diag {

namespace pl = vor::python_lint;
using vor::core::diagnostic::Diagnostic;
using vor::core::diagnostic::Severity;

// Starts from the defaults and makes every stable or preview style rule, except E501 and W505,
// both enabled and fixable. E501 is switched on only when a line length is configured, and both
// engine limits then take that length. Disabled prefixes are applied by asking suppresses about a
// made-up "CODE: " message for each enabled rule, so "E7" removes every enabled rule whose code
// begins with E7.
pl::Settings python_lint_settings(const LintConfig& config) {
    pl::Settings s = pl::Settings::defaults();
    auto e501 = pl::rule_by_code("E501");
    auto w505 = pl::rule_by_code("W505");
    for (pl::RuleId id : pl::style_rules(true)) {
        auto status = pl::rule(id).status;
        if (status != pl::RuleStatus::Stable && status != pl::RuleStatus::Preview)
            continue;
        if (id == e501 || id == w505)
            continue;
        s.enabled.add(id);
        s.fixable.add(id);
    }
    if (config.line_length) {
        s.line_length = static_cast<std::size_t>(*config.line_length);
        s.line_too_long_limit = static_cast<std::size_t>(*config.line_length);
        if (e501)
            s.enabled.add(*e501);
    }
    if (!config.disabled.empty()) {
        for (pl::RuleId id : s.enabled.ids()) {
            if (config.suppresses(std::string(pl::rule(id).code) + ": ")) {
                s.enabled.remove(id);
                s.fixable.remove(id);
            }
        }
    }
    return s;
}

namespace {

// Characters (UTF-8 lead bytes) in a text.
std::size_t char_count(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Rows and character columns of byte offsets met in increasing order: the characters of a row
// are counted on from the last offset asked for on it, so a long line is counted once, not
// once per finding.
class Columns {
  public:
    Columns(const pl::LineIndex& index, std::string_view text) : index_(index), text_(text) {}
    // Fast path: an offset at or after the last one and no further than the row's newline extends
    // the cached column by the lead bytes in between. For example, going from offset 10 at column
    // 3 to offset 14 across "é" and two ASCII bytes gives column 6. Any other offset asks the
    // index afresh and records its row's end.
    pl::LineIndex::Location locate(std::size_t offset) {
        offset = std::min(offset, text_.size());
        if (at_ && offset >= offset_ && offset <= row_end_) {
            column_ += char_count(text_.substr(offset_, offset - offset_));
            offset_ = offset;
            return {row_, column_};
        }
        pl::LineIndex::Location l = index_.locate(offset);
        std::size_t nl = text_.find('\n', offset);
        at_ = true;
        row_ = l.row;
        offset_ = offset;
        column_ = l.column;
        row_end_ = nl == std::string_view::npos ? text_.size() : nl;
        return l;
    }
    // The end of the row of the last offset asked for (its "\n", or the text's end).
    std::size_t row_end() const { return row_end_; }

  private:
    const pl::LineIndex& index_;
    std::string_view text_;
    bool at_ = false;
    std::size_t row_ = 0, offset_ = 0, column_ = 0, row_end_ = 0;
};

} // namespace

// Stops at 200 diagnostics and skips findings without a range; offsets past the text are clamped
// to its end.
std::vector<Diagnostic> python_diagnostics(const std::vector<pl::Finding>& findings,
                                           const pl::LineIndex& index, std::string_view text) {
    std::vector<Diagnostic> out;
    Columns columns(index, text);
    for (const pl::Finding& f : findings) {
        if (out.size() >= 200)
            break;
        if (!f.range)
            continue;
        std::size_t start_at = std::min(f.range->start, text.size());
        std::size_t end_at = std::min(f.range->end, text.size());
        auto start = columns.locate(start_at);
        Diagnostic d;
        d.line = start.row - 1;
        // The engine's columns count characters, from 1.
        d.start_col = vor::core::CharCount{start.column - 1};
        // An end on the start's row: its column, counted from the start.
        const bool same_row = end_at >= start_at && end_at <= columns.row_end();
        const vor::core::CharCount end_col =
            same_row
                ? d.start_col +
                      vor::core::CharCount{char_count(text.substr(start_at, end_at - start_at))}
                : vor::core::CharCount{0};
        // An end on a later row, or an empty range, still spans one character. A start at 4 with
        // an end at 4 gives 5, and a start at 4 with three ASCII bytes to the end gives 7.
        d.end_col = std::max(end_col, d.start_col + vor::core::CharCount{1});
        d.severity = f.level == pl::Level::Error || f.level == pl::Level::Fatal ? Severity::Error
                                                                                : Severity::Warning;
        // The "CODE: " prefix is what LintConfig::suppresses reads.
        d.message = std::string(f.code()) + ": " + f.message;
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<Diagnostic> python_run(std::string_view text, const LintConfig& config,
                                   const vor::lint_limits::Deadline* deadline) {
    pl::Settings settings = python_lint_settings(config);
    pl::Limits limits;
    limits.deadline = deadline;
    // Memory is sized from the text length, and the engine's cap of 200 findings matches the cut
    // in python_diagnostics.
    limits.memory = vor::lint_limits::engine_memory(text.size());
    limits.max_findings = 200;
    auto linted = pl::lint(text, settings, limits);
    pl::LineIndex index(text);
    return python_diagnostics(linted.findings, index, text);
}

} // namespace vor::diag
