#include "vorpane_desktop/commands.hpp"

namespace vorpane_desktop_lib::commands {

// The assistant is not built yet: it answers null and sends no event.
Answer assist(const AssistRequest&, const Channel&) { return Json(nullptr); }
Answer assist_cancel(std::uint64_t) { return Json(nullptr); }

} // namespace vorpane_desktop_lib::commands
