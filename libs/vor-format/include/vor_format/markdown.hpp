#pragma once
// Markdown: parsed as CommonMark (no extensions) and rendered back with the renderer's
// defaults: "-" bullets, no line width, soft line breaks kept as line breaks.
#include <string>
#include <string_view>

#include "vor/result.hpp"

namespace vor_format::markdown {

vor::Result<std::string> format(std::string_view text);

} // namespace vor_format::markdown
