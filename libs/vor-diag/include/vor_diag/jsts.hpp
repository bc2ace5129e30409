#pragma once
// The JavaScript/TypeScript lint engine as the diagnostics use it: findings of the recommended
// rules on one text, and repeated passes of safe fixes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vor/lint_limits.hpp"
#include "vor_core/diagnostic.hpp"
#include "vor_core/language.hpp"
#include "vor_diag/lint_config.hpp"

namespace vor::diag::jsts {

using vor::core::Language;
using vor::core::diagnostic::Diagnostic;

inline constexpr std::size_t max_findings = 200;
inline constexpr std::size_t max_fix_passes = 25;

struct RuleFilter {
    std::string_view group;
    std::string_view rule;
    bool operator==(const RuleFilter&) const = default;
};

// Every recommended lint rule of the engine, in registry order; built once per process
// (thread-safe), then shared read-only.
const std::vector<RuleFilter>& recommended_rules();

// None for a language other than the four JavaScript/TypeScript ones; an empty list for a
// text that does not parse. Findings are warnings "{rule}: {description}", at most 200, minus
// the rules the settings switch off. Within the memory budget of a job and until `deadline`
// (if any): a text whose tree would not fit counts as one that does not parse, and a run that
// meets the deadline answers the findings so far.
std::optional<std::vector<Diagnostic>> lint(Language language, std::string_view text,
                                            const LintConfig& config,
                                            const vor::lint_limits::Deadline* deadline = nullptr);

struct Fixed {
    std::string text;
    std::size_t applied = 0; // passes that changed the text, 0 to 25
};
// None for a language other than the four; otherwise the text after up to 25 passes of one
// safe fix each (never a suppression, never a rule switched off). No pass starts after
// `deadline` (if any), and the limits of `lint` apply to each.
std::optional<Fixed> fix(Language language, std::string_view text, const LintConfig& config,
                         const vor::lint_limits::Deadline* deadline = nullptr);

// (line, character column) of a byte offset, both from 0; only "\n" ends a line. The offset is
// clamped to the text's end.
std::pair<std::size_t, std::size_t> line_char_of(std::string_view text, std::size_t offset);

} // namespace vor::diag::jsts
