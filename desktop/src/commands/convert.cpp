#include "vor_convert/lib.hpp"
#include "vorpane_desktop/commands.hpp"

namespace vor::desktop::commands {

// The converted text as a JSON string; a failed conversion rejects the call with its message.
Answer convert(const std::string& op, const std::string& text) {
    auto result = vor::convert::apply(op, text);
    if (!result)
        return vor::err(result.error());
    return Json(std::move(result).value());
}

} // namespace vor::desktop::commands
