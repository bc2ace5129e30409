#include "vor_diag/python.hpp"

#include <algorithm>

namespace vor_diag {

namespace pl = vor::python_lint;
using vor_core::diagnostic::Diagnostic;
using vor_core::diagnostic::Severity;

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

std::vector<Diagnostic> python_diagnostics(const std::vector<pl::Finding>& findings,
                                           const pl::LineIndex& index, std::string_view) {
    std::vector<Diagnostic> out;
    for (const pl::Finding& f : findings) {
        if (out.size() >= 200)
            break;
        if (!f.range)
            continue;
        auto start = index.locate(f.range->start);
        auto end = index.locate(f.range->end);
        Diagnostic d;
        d.line = start.row - 1;
        // The engine's columns count characters, from 1.
        d.start_col = vor_core::CharCount{start.column - 1};
        d.end_col = std::max(vor_core::CharCount{end.row == start.row ? end.column - 1 : 0},
                             d.start_col + vor_core::CharCount{1});
        d.severity = f.level == pl::Level::Error || f.level == pl::Level::Fatal ? Severity::Error
                                                                                : Severity::Warning;
        d.message = std::string(f.code()) + ": " + f.message;
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<Diagnostic> python_run(std::string_view text, const LintConfig& config) {
    pl::Settings settings = python_lint_settings(config);
    auto findings = pl::lint(text, settings);
    pl::LineIndex index(text);
    return python_diagnostics(findings, index, text);
}

} // namespace vor_diag
