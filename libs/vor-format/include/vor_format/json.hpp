#pragma once
// JSON in the pretty layout: two-space indentation, members in source order (a repeated key
// keeps its first place and its last value), minimal string escaping, numbers from their
// parsed values, a final "\n". Errors read "{description} at line L column C".
#include <string>
#include <string_view>

#include "vor/result.hpp"

namespace vor_format::json {

vor::Result<std::string> format(std::string_view text);

} // namespace vor_format::json
