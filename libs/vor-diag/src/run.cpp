/*
 * Picks the diagnostics source for a language, either the built-in Python engine or the outside
 * tool's row, runs it, and then drops diagnostics whose codes the config disables.
 */
#include "vor_diag/run.hpp"

#include "outside_tools.hpp"
#include "vor_diag/python.hpp"

namespace vor::diag {

using vor::core::Language;
using vor::core::diagnostic::Diagnostic;

bool covers(Language language) {
    return language == Language::Python || detail::outside_tool(language) != nullptr;
}

// Loads the settings file on every call.
std::optional<std::vector<Diagnostic>> run(Language language, std::string_view text) {
    return run_with(language, text, LintConfig::load());
}

std::optional<std::vector<Diagnostic>> run_with(Language language, std::string_view text,
                                                const LintConfig& config) {
    std::vector<Diagnostic> list;
    if (language == Language::Python) {
        const vor::lint_limits::Deadline deadline; // the job's time
        list = python_run(text, config, &deadline);
    } else {
        const detail::OutsideTool* tool = detail::outside_tool(language);
        // None means that no tool covers the language or that its program couldn't run; an empty
        // list means it ran and found nothing.
        if (!tool)
            return std::nullopt;
        auto r = detail::run_outside(*tool, tool->lint_args, language, text);
        if (!r)
            return std::nullopt;
        list = tool->diagnostics(*r, text);
    }
    if (!config.disabled.empty())
        std::erase_if(list, [&](const Diagnostic& d) { return config.suppresses(d.message); });
    return list;
}

} // namespace vor::diag
