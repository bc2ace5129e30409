#pragma once
// Python documents, linted in process by the Python lint engine (vor/python_lint.hpp).
#include <string_view>
#include <vector>

#include "vor/python_lint.hpp"
#include "vor_core/diagnostic.hpp"
#include "vor_diag/lint_config.hpp"

namespace vor::diag {

// Engine settings from the user's lint settings: the engine's defaults plus every stable and
// preview rule of the E/W family (enabled and fixable) except E501 and W505; E501 with the
// line length when "lineLength" is set (enabled only); W505 never; then every enabled rule
// whose code the "disabled" list switches off is removed from both sets.
vor::python_lint::Settings python_lint_settings(const LintConfig& config);

// Findings as Diagnostic records: at most 200 (findings without a range are skipped and not
// counted), lines and columns from 0, columns in characters, at least one character wide and
// never past the first line; messages "{code}: {message}".
std::vector<vor::core::diagnostic::Diagnostic>
python_diagnostics(const std::vector<vor::python_lint::Finding>& findings,
                   const vor::python_lint::LineIndex& index, std::string_view text);

// Lints `text` (as "buffer.py") with the settings above, within the memory budget of a job
// and until `deadline` (if any); past either, the findings of the parts it checked. Always a
// list.
std::vector<vor::core::diagnostic::Diagnostic>
python_run(std::string_view text, const LintConfig& config,
           const vor::lint_limits::Deadline* deadline = nullptr);

} // namespace vor::diag
