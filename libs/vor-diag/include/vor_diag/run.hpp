#pragma once
// Lint diagnostics of one document: the producer by language (the Python engine, or shellcheck,
// rustc, go vet or clang), then the findings the user's lint settings switch off are dropped.
#include <optional>
#include <string_view>
#include <vector>

#include "vor_core/diagnostic.hpp"
#include "vor_core/language.hpp"
#include "vor_diag/lint_config.hpp"

namespace vor::diag {

// True for Python, Shell, Rust, Go, C and C++.
bool covers(vor::core::Language language);

// Loads the lint settings afresh and calls run_with. None when the language has no producer or
// its outside program cannot be run; otherwise a list (possibly empty).
std::optional<std::vector<vor::core::diagnostic::Diagnostic>> run(vor::core::Language language,
                                                                  std::string_view text);
std::optional<std::vector<vor::core::diagnostic::Diagnostic>>
run_with(vor::core::Language language, std::string_view text, const LintConfig& config);

} // namespace vor::diag
