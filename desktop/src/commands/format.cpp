#include "vorpane_desktop/commands.hpp"

namespace vorpane_desktop_lib::commands {

// Formatting and lint settings are not built yet: they answer null.
Answer format_document(const std::string&, const std::string&) { return Json(nullptr); }
Answer lint_config() { return Json(nullptr); }
Answer set_lint_config(const Json&) { return Json(nullptr); }

} // namespace vorpane_desktop_lib::commands
