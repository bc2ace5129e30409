#include "vor_core/diagnostic.hpp"
#include "vor_core/language.hpp"
#include "vor_diag/style.hpp"
#include "vorpane_desktop/commands.hpp"

namespace vorpane_desktop_lib::commands {

namespace {

// The last component of a path written with "/" or "\" separators (empty after a trailing one).
std::string file_name_of(const std::string& path) {
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

// Style marks: null at once for a language without them, else the marks (null when neither the
// engine nor a formatter had anything to say).
Json style_diags(const std::string& path, const std::string& text) {
    auto language = vor_core::language::from_path(path);
    if (!vor_diag::styles(language)) return nullptr;
    auto marks = vor_diag::style(language, file_name_of(path), text);
    if (!marks) return nullptr;
    return vor_core::diagnostic::to_json(*marks);
}

} // namespace vorpane_desktop_lib::commands
