#pragma once
// Style marks: the lint findings of the JavaScript/TypeScript engine, then the lines where a
// text drifts from what its formatter makes of it.
#include <optional>
#include <string_view>
#include <vector>

#include "vor/lint_limits.hpp"
#include "vor_core/diagnostic.hpp"
#include "vor_core/language.hpp"
#include "vor_diag/lint_config.hpp"

namespace vor::diag {

using vor::core::Language;
using vor::core::diagnostic::Diagnostic;

inline constexpr std::size_t max_style_marks = 200;

// Whether style marks apply to the language: the built-in formatters' languages (JSON, TOML,
// Markdown) and every language with an outside formatter, except Python.
bool styles(Language language);

// Loads the lint settings, then `style_with`.
std::optional<std::vector<Diagnostic>> style(Language language, std::string_view file_name,
                                             std::string_view text);

// At most 200 marks, engine findings first; none when style marks do not apply, are switched
// off for the language, or no formatter could run (and the engine had nothing to say).
std::optional<std::vector<Diagnostic>> style_with(Language language, std::string_view file_name,
                                                  std::string_view text, const LintConfig& config);

// The drift marks alone (at most 200) between a text and its formatted form, named after
// `formatter`. Trailing "\n" on either side are ignored. None at all when the diff does not end
// before `deadline` (if any).
std::vector<Diagnostic> drift_marks(std::string_view text, std::string_view formatted,
                                    std::string_view formatter,
                                    const vor::lint_limits::Deadline* deadline = nullptr);

} // namespace vor::diag
