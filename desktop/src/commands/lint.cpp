#include <cstdint>

#include "vor_core/diagnostic.hpp"
#include "vor_core/language.hpp"
#include "vor_diag/fix.hpp"
#include "vor_diag/run.hpp"
#include "vor_diag/style.hpp"
#include "vorpane_desktop/commands.hpp"
#include "vorpane_desktop/records.hpp"

namespace vor::desktop::commands {

namespace {

// Languages with a fixer: TypeScript, TypeScript React, JavaScript, JavaScript React, Python,
// Shell, Rust, Go, C and C++ (bits 0-3, 9, 14-16, 19, 20).
constexpr std::uint32_t fixable_languages = 0x19C20F;

bool in_fixable_set(vor::core::Language language) {
    auto n = static_cast<unsigned>(language);
    return n <= 20 && (fixable_languages >> n & 1u);
}

// The last component of a path written with "/" or "\" separators (empty after a trailing one).
std::string file_name_of(const std::string& path) {
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

// Lint findings of the document, or null when its language has no producer or the producer
// could not run.
Json ext_diagnostics(const std::string& path, const std::string& text) {
    auto language = vor::core::language::from_path(path);
    if (!vor::diag::covers(language))
        return nullptr;
    auto list = vor::diag::run(language, text);
    if (!list)
        return nullptr;
    return vor::core::diagnostic::to_json(*list);
}

// Style marks: null at once for a language without them, else the marks (null when neither the
// engine nor a formatter had anything to say).
Json style_diags(const std::string& path, const std::string& text) {
    auto language = vor::core::language::from_path(path);
    if (!vor::diag::styles(language))
        return nullptr;
    auto marks = vor::diag::style(language, file_name_of(path), text);
    if (!marks)
        return nullptr;
    return vor::core::diagnostic::to_json(*marks);
}

// The document with its automatic lint fixes applied, or null.
Json fix_lints(const std::string& path, const std::string& text) {
    auto language = vor::core::language::from_path(path);
    if (!in_fixable_set(language))
        return nullptr;
    auto fixed = vor::diag::fix(language, text);
    if (!fixed)
        return nullptr;
    return to_json(std::optional<FixLintsResult>(
        FixLintsResult{std::move(fixed->text), fixed->applied, fixed->syntax_error_line}));
}

} // namespace vor::desktop::commands
