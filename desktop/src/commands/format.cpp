/*
 * Formatting and lint-configuration commands. format_document tries the built-in formatter for the
 * path's language, then an outside program chosen from the language and file name, then tidy. A
 * Failed error from either of the first two ends the call with that error; any other error kind
 * falls through to the next step. Each success answers a FormatResult with the formatter's name
 * and whether the text changed.
 */
#include "vor_format/format.hpp"
#include "vor_core/language.hpp"
#include "vor_diag/lint_config.hpp"
#include "vor_format/external.hpp"
#include "vorpane_desktop/commands.hpp"
#include "vorpane_desktop/records.hpp"

namespace vor::desktop::commands {

namespace {

// The last component of a path written with "/" or "\" separators.
std::string file_name_of(const std::string& path) {
    // A path ending in a separator gives an empty name, and a path with none is returned whole.
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

Answer answer(std::string formatted, std::string formatter, const std::string& original) {
    // Compared byte for byte, so output identical to the input reports unchanged even when a
    // formatter ran.
    bool changed = formatted != original;
    return to_json(FormatResult{std::move(formatted), std::move(formatter), changed});
}

} // namespace

// Built-in formatter first, then the language's outside program, then tidy.
Answer format_document(const std::string& path, const std::string& text) {
    auto language = vor::core::language::from_path(path);
    auto built_in = vor::format::format(language, text);
    if (built_in.ok()) {
        std::string formatter(built_in->formatter);
        return answer(std::move(built_in->text), std::move(formatter), text);
    }
    if (built_in.error().kind == vor::format::FormatError::Kind::Failed)
        return vor::err(built_in.error().message);

    if (auto tool = vor::format::external::external_tool(language, file_name_of(path))) {
        auto out = vor::format::external::run_external(tool->program, tool->args, text);
        if (out.ok())
            return answer(std::move(out).value(), tool->program, text);
        if (out.error().kind == vor::format::external::ExternalError::Kind::Failed)
            return vor::err(tool->program + ": " + out.error().message);
    }
    // tidy cannot fail, so every path that is not rejected above ends with an answer.
    return answer(vor::format::tidy(text), "tidy", text);
}

Answer lint_config() {
    return vor::diag::lint_config_value();
}

Answer set_lint_config(const Json& cfg) {
    auto saved = vor::diag::save_lint_config(cfg);
    if (!saved.ok())
        return vor::err(saved.error());
    return Json(nullptr);
}

} // namespace vor::desktop::commands
