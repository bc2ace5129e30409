#include "vorpane_desktop/commands.hpp"

namespace vorpane_desktop_lib::commands {

// Outside diagnostics and fixes are not built yet: they answer null. (Style marks: style.cpp.)
Json ext_diagnostics(const std::string&, const std::string&) { return nullptr; }
Json fix_lints(const std::string&, const std::string&) { return nullptr; }

} // namespace vorpane_desktop_lib::commands
