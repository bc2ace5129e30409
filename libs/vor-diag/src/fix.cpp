/*
 * Automatic fixes for one document, chosen by language: Python goes to the Python engine,
 * JavaScript and TypeScript to the jsts engine, and every other language to an outside tool. An
 * outside tool's report is parsed into byte replacements, which are then applied to the text. fix
 * loads the lint settings and hands them to fix_with, which makes one Deadline for the engine
 * runs. Each path gives either the fixed text with a count of fixes, or the unchanged text with 0.
 * When nothing was fixed, the Python and tool paths also report the earliest syntax-error line.
 * None means the language has no fixer or its run failed.
 */
#include "vor_diag/fix.hpp"

#include <algorithm>

#include "outside_tools.hpp"
#include "text_util.hpp"
#include "vor/json.hpp"
#include "vor/lines.hpp"
#include "vor_diag/fixes.hpp"
#include "vor_diag/jsts.hpp"
#include "vor_diag/python.hpp"
#include "vor_diag/tools.hpp"

namespace vor::diag {

using vor::core::Language;
namespace pl = vor::python_lint;

// shellcheck and clang read the document from standard input ("-"). clang is also asked for
// machine-readable fix-its, and it is told the language because standard input has no file name to
// tell it from.
std::vector<std::string> shellcheck_fix_args() {
    return {"-f", "json", "-"};
}
std::vector<std::string> clang_fix_args(bool cpp) {
    return {"-fsyntax-only", "-fdiagnostics-parseable-fixits", "-x", cpp ? "c++" : "c", "-"};
}
// -json makes vet print its report as JSON, the shape that go_vet_report and parse_go_vet_fixes
// read.
std::vector<std::string> go_vet_fix_args() {
    return {"vet", "-json", "./..."};
}

std::optional<FixResult> fix(Language language, std::string_view text) {
    return fix_with(language, text, LintConfig::load());
}

std::optional<FixResult> fix_with(Language language, std::string_view text,
                                  const LintConfig& config) {
    // Only the Python and JS/TS engine paths are given this deadline; fix_with_tool is called
    // without it.
    const vor::lint_limits::Deadline deadline; // the job's time
    switch (language) {
    case Language::Python:
        return fix_python(text, config, &deadline);
    case Language::TypeScript:
    case Language::TypeScriptReact:
    case Language::JavaScript:
    case Language::JavaScriptReact: {
        auto fixed = jsts::fix(language, text, config, &deadline);
        if (!fixed)
            return std::nullopt;
        // The engine path reports no syntax-error line.
        return FixResult{std::move(fixed->text), fixed->applied, std::nullopt};
    }
    default:
        return fix_with_tool(language, text);
    }
}

std::optional<FixResult> fix_python(std::string_view text, const LintConfig& config,
                                    const vor::lint_limits::Deadline* deadline) {
    pl::Settings settings = python_lint_settings(config);
    pl::Limits limits;
    limits.deadline = deadline;
    // The memory allowance is sized from the text's length, as for the JS/TS parses.
    limits.memory = vor::lint_limits::engine_memory(text.size());
    auto outcome = pl::lint_fix(text, settings, limits);
    if (!outcome)
        return std::nullopt;
    // outcome->applied holds a fix count for each rule code, and the total decides whether
    // anything changed. For example, two codes with 2 and 1 fixes give 3.
    std::uint64_t applied = 0;
    for (const auto& [code, n] : outcome->applied)
        applied += n;
    if (applied > 0)
        return FixResult{std::move(outcome->source), applied, std::nullopt};
    // Nothing was fixed, so the original text goes back, with the line of the earliest
    // invalid-syntax finding that has a range.
    FixResult r{std::string(text), 0, std::nullopt};
    pl::LineIndex index(text);
    for (const pl::Finding& f : outcome->remaining) {
        if (f.code() != pl::invalid_syntax || !f.range)
            continue;
        // LineIndex::locate gives 1-based rows; the reported line is 0-based, and the lowest one
        // among these findings is kept.
        std::uint64_t line = index.locate(f.range->start).row - 1;
        if (!r.syntax_error_line || line < *r.syntax_error_line)
            r.syntax_error_line = line;
    }
    return r;
}

FixResult tool_fix_result(std::string_view text, std::string fixed, std::size_t findings,
                          std::size_t applied) {
    // Parsers that counted no findings fall back to the number of replacements applied. For
    // example, findings 0 and applied 2 give 2, while findings 3 give 3 whatever was applied.
    std::size_t n = findings != 0 ? findings : applied;
    // A report whose replacements left the text as it was counts as no fix at all.
    if (fixed != text && n != 0)
        return FixResult{std::move(fixed), n, std::nullopt};
    return FixResult{std::string(text), 0, std::nullopt};
}

std::optional<FixResult> fix_with_tool(Language language, std::string_view text) {
    const detail::OutsideTool* tool = detail::outside_tool(language);
    if (!tool)
        return std::nullopt;
    // The run uses the tool's fix command line, not its diagnostics one.
    auto run = detail::run_outside(*tool, tool->fix_args, language, text);
    if (!run)
        return std::nullopt;
    ParsedFixes parsed = tool->fixes(*run, text);
    auto [fixed, applied] = apply_replacements(text, std::move(parsed.replacements));
    FixResult r = tool_fix_result(text, std::move(fixed), parsed.findings, applied);
    // When nothing was applied, the same run's output is read again as diagnostics, and the lowest
    // Error line is kept. Tools without syntax_line skip this step.
    if (tool->syntax_line && r.applied == 0) {
        for (const auto& d : tool->diagnostics(*run, text))
            if (d.severity == Severity::Error &&
                (!r.syntax_error_line || d.line < *r.syntax_error_line))
                r.syntax_error_line = d.line;
    }
    return r;
}

// Finds vet's JSON object report. It may come on standard output, or in standard error mixed with
// lines starting "# " and with plain findings. When no object is found, standard output is
// returned as it is.
std::string go_vet_report(std::string_view out, std::string_view err) {
    auto is_object = [](std::string_view s) {
        auto v = vor::json::parse(s);
        return v.ok() && v->is_object();
    };
    if (is_object(out))
        return std::string(out);
    std::string rest;
    for (std::string_view line : vor::split_lines(err, vor::CarriageReturn::drop)) {
        if (line.starts_with("# "))
            continue;
        rest.append(line);
        rest += '\n';
    }
    if (is_object(rest))
        return rest;
    // Plain findings may stand around the report: take it from its opening line to its closing one.
    std::size_t open = rest.starts_with("{") ? 0 : rest.find("\n{");
    std::size_t close = rest.rfind("\n}");
    if (open != std::string::npos && close != std::string::npos) {
        // open points at the "\n" before "{" unless the report starts the text, so it steps past
        // that newline. close + 2 keeps the closing "\n}". For example, rest "a.go:3: x\n{\n}\n"
        // gives open 10, close 11 and inner "{\n}".
        if (open != 0)
            ++open;
        // This check rules out a closing line found before the opening one.
        if (close + 2 > open) {
            std::string inner = rest.substr(open, close + 2 - open);
            if (is_object(inner))
                return inner;
        }
    }
    return std::string(out);
}

std::optional<FixResult> fix_go(std::string_view text) {
    return fix_with_tool(Language::Go, text);
}

} // namespace vor::diag
