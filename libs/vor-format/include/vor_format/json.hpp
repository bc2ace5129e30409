#pragma once
// JSON in the pretty layout, written straight from the text's tokens: two-space indentation,
// members in source order, minimal string escaping, numbers with their exact value (the
// shortest double form where it has the same value, the source text otherwise), a final "\n".
// A key repeated in one object is refused. Errors read "{description} at line L column C".
#include <string>
#include <string_view>

#include "vor/result.hpp"

namespace vor::format::json {

vor::Result<std::string> format(std::string_view text);

} // namespace vor::format::json
