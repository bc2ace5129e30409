#pragma once
// Automatic lint fixes of one document.
//
// Entry points: `fix` (loads the lint settings, then calls `fix_with`) and `fix_with` (the
// settings given). `fix_with` chooses the fixer by language:
//   Python                    the Python lint engine's safe fixes (fix_python)
//   Shell, Rust, C, C++       the edits suggested by shellcheck, rustc or clang (fix_with_tool)
//   Go                        the edits of go vet -json in a temporary module (fix_go)
//   TypeScript, JavaScript    (and their React forms) up to 25 passes of the JavaScript/
//                             TypeScript engine's safe fixes (jsts::fix); never a syntax line.
// Every other language answers none.
// None means "no fixer for this language, or the fixer could not run"; a fixer that finds
// nothing to do answers the text unchanged with applied = 0. The built-in engines work within
// the time and memory budget of a job (vor/lint_limits.hpp): past it, they answer the text of
// the passes they completed (unchanged when none), never a pass half made.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vor/lint_limits.hpp"
#include "vor_core/language.hpp"
#include "vor_diag/lint_config.hpp"

namespace vor::diag {

struct FixResult {
    std::string text;                               // the fixed text, or the input unchanged
    std::uint64_t applied = 0;                      // fixes counted as applied; 0 when unchanged
    std::optional<std::uint64_t> syntax_error_line; // Python and Go only, and only when unchanged
    bool operator==(const FixResult&) const = default;
};

std::optional<FixResult> fix(vor::core::Language language, std::string_view text);
std::optional<FixResult> fix_with(vor::core::Language language, std::string_view text,
                                  const LintConfig& config);

// The fixers behind fix_with, for callers that know their language family.
std::optional<FixResult> fix_python(std::string_view text, const LintConfig& config,
                                    const vor::lint_limits::Deadline* deadline = nullptr);
// The edits of a language's outside tool: Shell, Rust, C and Cpp, and Go (fix_go); none for
// any other language.
std::optional<FixResult> fix_with_tool(vor::core::Language language, std::string_view text);
std::optional<FixResult> fix_go(std::string_view text);

// The rule shared by the outside tools' fixers: N is the parser's finding count, or the number
// of applied edits when that is 0; a changed text with N > 0 gives {new text, N}, anything else
// the input text with 0.
FixResult tool_fix_result(std::string_view text, std::string fixed, std::size_t findings,
                          std::size_t applied);

// Command lines of the fix runs (rustc runs as for the diagnostics: run_rustc).
std::vector<std::string> shellcheck_fix_args();
std::vector<std::string> clang_fix_args(bool cpp);
std::vector<std::string> go_vet_fix_args();

// go vet's JSON report from its standard output, or, when that holds none (older go writes it
// to standard error after "# package" lines), from standard error without its "# " lines.
std::string go_vet_report(std::string_view out, std::string_view err);

} // namespace vor::diag
