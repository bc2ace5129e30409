#pragma once
// The outside programs behind the diagnostics (run.cpp) and the fixes (fix.cpp), one row a
// language: how the program is run for each, and how its reports are read. Python and the
// JavaScript/TypeScript family have engines of their own and no row.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vor_core/language.hpp"
#include "vor_diag/fixes.hpp"
#include "vor_diag/tools.hpp"

namespace vor::diag::detail {

struct OutsideTool {
    // How the program gets the text and is started.
    enum class Runner {
        standard_input, // run_tool: the text on standard input
        rustc,          // run_rustc: its command line names an output file of its own
        go_module,      // go_module_run: the text as main.go of a temporary module
    };
    using Args = std::vector<std::string> (*)(vor::core::Language);

    vor::core::Language language;
    const char* program; // looked up on PATH by run_tool (run_rustc and go_module_run name theirs)
    Runner runner;
    Args lint_args; // the diagnostics run's command line (none for rustc: run_rustc makes it)
    Args fix_args;  // the fix run's command line (likewise)
    std::vector<Diagnostic> (*diagnostics)(const ToolOutput& run, std::string_view text);
    ParsedFixes (*fixes)(const ToolOutput& run, std::string_view text);
    // A fix run that changes nothing answers the first line of an error among the run's
    // diagnostics as its syntax error line.
    bool syntax_line;
};

// The row of `language`, or none.
const OutsideTool* outside_tool(vor::core::Language language);

// Runs the tool on `text` with the command line `args` gives for `language` (both outputs
// decoded, invalid UTF-8 replaced). None when the program could not run (run_tool).
std::optional<ToolOutput> run_outside(const OutsideTool& tool, OutsideTool::Args args,
                                      vor::core::Language language, std::string_view text);

} // namespace vor::diag::detail
