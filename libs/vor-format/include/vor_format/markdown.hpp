#pragma once
// Markdown: parsed as GitHub-flavoured CommonMark (tables, strikethrough, autolinks, task lists,
// footnotes) and rendered back with the renderer's defaults: "-" bullets, no line width, soft
// line breaks kept as line breaks. A front-matter block at the start ("---" or "+++" lines
// around it) is kept byte for byte. A text whose formatted form would render to other HTML
// is refused.
#include <string>
#include <string_view>

#include "vor/result.hpp"

namespace vor_format::markdown {

vor::Result<std::string> format(std::string_view text);

} // namespace vor_format::markdown
