#include "vorpane_desktop/commands.hpp"

namespace vorpane_desktop_lib::commands {

// Conversions are not built yet: they answer null.
Answer convert(const std::string&, const std::string&) { return Json(nullptr); }

} // namespace vorpane_desktop_lib::commands
