/*
 * Lint and fix for JavaScript and TypeScript, with or without JSX, through the jsts_lint engine,
 * limited to its recommended lint rules. lint parses once, runs the analyzer, and turns each
 * diagnostic into a Warning with a 0-based line and character columns. It finds those positions
 * through a cached LineIndex over the parse's line starts. fix parses the current text again on
 * each pass, commits the first action of Always applicability, and starts over. It stops when no
 * action is picked, the text stops changing, or the pass count, the deadline or the memory
 * allowance runs out. Both honour the user's suppression settings and stop at text that does not
 * parse.
 */
#include "vor_diag/jsts.hpp"

#include <algorithm>

#include "vor/jsts_lint.hpp"

namespace vor::diag::jsts {

namespace engine = vor::jsts_lint;

namespace {

// None for any language outside these four, and lint and fix then return none as well.
std::optional<engine::SourceKind> source_kind(Language language) {
    switch (language) {
    case Language::TypeScript:
        return engine::SourceKind::TypeScript;
    case Language::TypeScriptReact:
        return engine::SourceKind::TypeScriptJsx;
    case Language::JavaScript:
        return engine::SourceKind::JavaScript;
    case Language::JavaScriptReact:
        return engine::SourceKind::JavaScriptJsx;
    default:
        return std::nullopt;
    }
}

// The analyzer for the recommended lint rules, with the services they need; none when the
// registry cannot be set up for them.
std::optional<engine::Analyzer> recommended_analyzer(engine::SourceKind kind) {
    // The filter holds only the lint category, and within it only the rules that recommended_rules
    // lists.
    engine::AnalysisFilter filter;
    filter.categories = {engine::Category::Lint};
    for (const RuleFilter& r : recommended_rules())
        filter.enabled.push_back({r.group, r.rule});
    engine::Services services{&engine::AriaRoles::standard(), &engine::AriaProperties::standard(),
                              kind};
    return engine::Analyzer::prepare(filter, services);
}

// A diagnostic's rule is the last segment of its category path, so "a/b/c" gives "c"; a diagnostic
// with no category gives "lint".
std::string_view rule_of(const engine::SignalDiagnostic& d) {
    if (!d.category)
        return "lint";
    std::string_view c = *d.category;
    std::size_t slash = c.rfind('/');
    return slash == std::string_view::npos ? c : c.substr(slash + 1);
}

// line_char_of over one text, for many offsets met mostly in increasing order, from the line
// starts the parse found: the characters of a line are counted on from the last offset asked
// for on it, so a long line is counted once, not once per finding.
class LineIndex {
  public:
    LineIndex(std::string_view text, const std::vector<std::uint32_t>& starts)
        : text_(text), starts_(starts) {}
    // Clamps the offset to the text and finds its line by binary search over the line starts. It
    // then counts characters, meaning bytes that are not UTF-8 continuation bytes, from the cached
    // point. Moving to another line, or backward on the same line, restarts the count at the
    // line's start. For example, "aé\nb" with starts {0, 4} gives at(3) = (0, 2).
    std::pair<std::size_t, std::size_t> at(std::size_t offset) {
        offset = std::min(offset, text_.size());
        auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
        // upper_bound finds the first start past the offset, and the line is the one before it.
        std::size_t line = static_cast<std::size_t>(it - starts_.begin()) - 1;
        if (line != line_ || offset < offset_) {
            line_ = line;
            offset_ = starts_[line];
            col_ = 0;
        }
        for (; offset_ < offset; ++offset_)
            if ((static_cast<unsigned char>(text_[offset_]) & 0xC0) != 0x80)
                ++col_;
        return {line, col_};
    }
    // (line, column) of `end`, counted from `start` on its line; on a later line, that line
    // is all that is told (column 0).
    std::pair<std::size_t, std::size_t> after(std::size_t start, std::size_t end) {
        // at(start) leaves the cache at start, so a following at() further along this line goes on
        // from there.
        auto [line, col] = at(start);
        // An end before start is taken as start, giving zero width, and the end is clamped to the
        // text.
        end = std::min(std::max(end, start), text_.size());
        // When the range ends at or past the next line's start, only that next line is reported.
        if (line + 1 < starts_.size() && end >= starts_[line + 1])
            return {line + 1, 0};
        for (std::size_t i = start; i < end; ++i)
            if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80)
                ++col;
        return {line, col};
    }

  private:
    std::string_view text_;
    const std::vector<std::uint32_t>& starts_;
    // line_ starting at SIZE_MAX means nothing is cached, so the first call always restarts the
    // count.
    std::size_t line_ = SIZE_MAX, offset_ = 0, col_ = 0;
};

// The limits of parsing one text within a job.
vor::lint_limits::Allowance parse_limits(std::string_view text,
                                         const vor::lint_limits::Deadline* deadline) {
    return {deadline, vor::lint_limits::engine_memory(text.size())};
}

} // namespace

const std::vector<RuleFilter>& recommended_rules() {
    // Built by the first caller; concurrent first callers wait for it.
    static const std::vector<RuleFilter> rules = [] {
        struct Collect : engine::RegistryVisitor {
            std::vector<RuleFilter> out;
            bool visit_category(engine::Category c) override { return c == engine::Category::Lint; }
            void visit_rule(const engine::RuleMeta& rule) override {
                // Only rules marked recommended are kept, each by its group and name.
                if (rule.recommended)
                    out.push_back({rule.group, rule.name});
            }
        } collect;
        engine::visit_registry(collect);
        return std::move(collect.out);
    }();
    return rules;
}

// A linear scan from the text's start: '\n' bytes give the 0-based line, then characters are
// counted from that line's start. For example, "ab\ncé" at offset 5 gives (1, 2).
std::pair<std::size_t, std::size_t> line_char_of(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 0, line_start = 0;
    for (std::size_t i = 0; i < offset; ++i)
        if (text[i] == '\n')
            ++line, line_start = i + 1;
    std::size_t col = 0;
    for (std::size_t i = line_start; i < offset; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++col;
    return {line, col};
}

std::optional<std::vector<Diagnostic>> lint(Language language, std::string_view text,
                                            const LintConfig& config,
                                            const vor::lint_limits::Deadline* deadline) {
    auto kind = source_kind(language);
    if (!kind)
        return std::nullopt;
    std::vector<Diagnostic> out;
    auto parsed = engine::Parsed::parse(text, *kind, parse_limits(text, deadline));
    // Text with parse errors gets an empty list rather than none, and no lint findings are
    // reported on it.
    if (!parsed.diagnostics().empty())
        return out;
    auto analyzer = recommended_analyzer(*kind);
    if (!analyzer)
        return out;

    LineIndex lines(text, parsed.line_starts());
    analyzer->run(parsed, {deadline}, [&](const engine::Signal& signal) {
        if (!signal.diagnostic)
            return engine::Flow::Continue;
        // Reaching max_findings breaks the run, so at most that many findings are kept.
        if (out.size() >= max_findings)
            return engine::Flow::Break;
        const auto& d = *signal.diagnostic;
        // Messages take the form "rule: description", which is what suppression settings are
        // matched against. Findings without a range are dropped.
        std::string message = std::string(rule_of(d)) + ": " + d.description;
        if (config.suppresses(message) || !d.range)
            return engine::Flow::Continue;
        auto [line, start] = lines.at(d.range->start);
        auto [end_line, end] = lines.after(d.range->start, d.range->end);
        // Each mark covers at least one character. A zero-width range on one line, or a range
        // running onto a later line, becomes [start, start+1); for example, start 4 and end 4 give
        // end 5.
        std::size_t end_col = end_line == line ? std::max(end, start + 1) : start + 1;
        out.push_back({line, vor::core::CharCount{start}, vor::core::CharCount{end_col},
                       vor::core::diagnostic::Severity::Warning, std::move(message)});
        return engine::Flow::Continue;
    });
    return out;
}

std::optional<Fixed> fix(Language language, std::string_view text, const LintConfig& config,
                         const vor::lint_limits::Deadline* deadline) {
    auto kind = source_kind(language);
    if (!kind)
        return std::nullopt;
    Fixed result{std::string(text), 0};
    // applied counts passes, and each pass commits one action, so max_fix_passes caps the number
    // of edits.
    while (result.applied < max_fix_passes && !(deadline && deadline->expired())) {
        // Each pass parses the current text, but the memory allowance stays sized from the
        // original text.
        auto parsed = engine::Parsed::parse(result.text, *kind, parse_limits(text, deadline));
        if (!parsed.diagnostics().empty())
            break;
        auto analyzer = recommended_analyzer(*kind);
        if (!analyzer)
            break;
        std::optional<engine::Mutation> picked;
        // The first action of Always applicability found ends the run, and the pass applies just
        // that one action.
        analyzer->run(parsed, {deadline}, [&](const engine::Signal& signal) {
            for (const engine::CodeAction& action : signal.actions) {
                if (action.applicability != engine::Applicability::Always)
                    continue;
                // Actions whose category names quickfix.suppressRule are passed over.
                if (action.category.find("quickfix.suppressRule") != std::string::npos)
                    continue;
                // Whether the user switched a rule off is asked in the same "rule: " form that
                // lint's messages use.
                if (action.rule && config.suppresses(std::string(action.rule->rule) + ": x"))
                    continue;
                picked = action.mutation;
                return engine::Flow::Break;
            }
            return engine::Flow::Continue;
        });
        if (!picked)
            break;
        std::string next = picked->commit(result.text);
        // If the action left the text unchanged, the next pass would pick it again, so the loop
        // stops here.
        if (next == result.text)
            break;
        result.text = std::move(next);
        ++result.applied;
        // The next pass would take about as much again: it starts only when that is left.
        if (parsed.memory() > parse_limits(text, deadline).memory / 2)
            break;
    }
    return result;
}

} // namespace vor::diag::jsts
