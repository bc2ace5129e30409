#pragma once
// TOML through the lossless formatter of vor/toml_format.hpp with its default style. Fails
// with the first syntax error: "{message} ({start}..{end})", byte offsets from 0.
#include <string>
#include <string_view>

#include "vor/result.hpp"

namespace vor::format::toml {

// The label this formatter's results carry.
inline constexpr std::string_view label = "toml";

vor::Result<std::string> format(std::string_view text);

} // namespace vor::format::toml
