#pragma once
// Text conversions selected by an operation id ("case.snake", "json>yaml", ...).
#include <string>
#include <string_view>

#include "vor/result.hpp"

namespace vor::convert {

// Converts `text` with the conversion named `op` (compared exactly). Fails with a message meant
// for the user, "unknown conversion: {op}" when no conversion has that id.
vor::Result<std::string> apply(std::string_view op, std::string_view text);

} // namespace vor::convert
