/*
 * Holds the fixed table of outside linters, one row per language, and the two entry points that
 * find a row and run its program. Each row pairs a program and a Runner with function pointers
 * that build command lines and parse whichever stream the program reports on. Clang and rustc
 * report on stderr and shellcheck on stdout, while go vet's diagnostics come from stderr and its
 * fixes from both streams. C and C++ share one clang row builder.
 */
#include "outside_tools.hpp"

#include "vor_core/utf8.hpp"
#include "vor_diag/fix.hpp"

namespace vor::diag::detail {

using vor::core::Language;

namespace {

using Runner = OutsideTool::Runner;

constexpr bool is_cpp(Language language) {
    return language == Language::Cpp;
}

// Captureless lambdas convert to the row's function pointers, which lets the whole table be
// constexpr; is_cpp picks C++ rather than C arguments.
constexpr OutsideTool clang(Language language) {
    return {
        .language = language,
        .program = "clang",
        .runner = Runner::standard_input,
        .lint_args = [](Language l) { return clang_args(is_cpp(l)); },
        .fix_args = [](Language l) { return clang_fix_args(is_cpp(l)); },
        .diagnostics = [](const ToolOutput& run,
                          std::string_view text) { return parse_clang(run.err, text); },
        .fixes = [](const ToolOutput& run,
                    std::string_view text) { return parse_clang_fixits(run.err, text); },
        .syntax_line = false,
    };
}

constexpr OutsideTool table[] = {
    {
        .language = Language::Shell,
        .program = "shellcheck",
        .runner = Runner::standard_input,
        .lint_args = [](Language) { return shellcheck_args(); },
        .fix_args = [](Language) { return shellcheck_fix_args(); },
        .diagnostics = [](const ToolOutput& run,
                          std::string_view text) { return parse_shellcheck(run.out, text); },
        .fixes = [](const ToolOutput& run,
                    std::string_view text) { return parse_shellcheck_fixes(run.out, text); },
        .syntax_line = false,
    },
    {
        .language = Language::Rust,
        .program = "rustc",
        .runner = Runner::rustc,
        .lint_args = nullptr,
        .fix_args = nullptr,
        .diagnostics = [](const ToolOutput& run, std::string_view) { return parse_rustc(run.err); },
        .fixes = [](const ToolOutput& run, std::string_view) { return parse_rustc_fixes(run.err); },
        .syntax_line = false,
    },
    clang(Language::C),
    clang(Language::Cpp),
    {
        .language = Language::Go,
        .program = "go",
        .runner = Runner::go_module,
        .lint_args = [](Language) { return go_vet_args(); },
        .fix_args = [](Language) { return go_vet_fix_args(); },
        .diagnostics = [](const ToolOutput& run,
                          std::string_view text) { return parse_go_vet(run.err, text); },
        .fixes =
            [](const ToolOutput& run, std::string_view) {
                return parse_go_vet_fixes(go_vet_report(run.out, run.err));
            },
        .syntax_line = true,
    },
};

} // namespace

// A linear search that returns the first matching row. The pointer refers to the static table and
// stays valid for the program's lifetime; languages without a row, Python among them, give null.
const OutsideTool* outside_tool(Language language) {
    for (const OutsideTool& tool : table)
        if (tool.language == language)
            return &tool;
    return nullptr;
}

std::optional<ToolOutput> run_outside(const OutsideTool& tool, OutsideTool::Args args,
                                      Language language, std::string_view text) {
    // args is called only for the standard_input and go_module runners, so a rustc row may leave
    // its Args null.
    switch (tool.runner) {
    case Runner::standard_input:
        return run_tool(tool.program, args(language), text);
    case Runner::rustc:
        return run_rustc(text);
    case Runner::go_module: {
        // Here the raw module output is decoded lossily, so every runner hands back decoded text.
        auto run = go_module_run(text, args(language));
        if (!run)
            return std::nullopt;
        return ToolOutput{vor::core::utf8::decode_lossy(run->out),
                          vor::core::utf8::decode_lossy(run->err)};
    }
    }
    // Reached only when runner holds a value that no case names.
    return std::nullopt;
}

} // namespace vor::diag::detail
