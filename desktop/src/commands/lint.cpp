#include "vorpane_desktop/commands.hpp"

namespace vorpane_desktop_lib::commands {

// Outside diagnostics, style marks and fixes are not built yet: they answer null.
Json ext_diagnostics(const std::string&, const std::string&) { return nullptr; }
Json style_diags(const std::string&, const std::string&) { return nullptr; }
Json fix_lints(const std::string&, const std::string&) { return nullptr; }

} // namespace vorpane_desktop_lib::commands
