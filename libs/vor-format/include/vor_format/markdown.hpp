#pragma once
// Markdown: parsed as GitHub-flavoured CommonMark (tables, strikethrough, autolinks, task lists,
// footnotes) and written back in the style people write: "- " bullets at the margin, nested
// blocks under their item's text, ATX headings, "```" fences with the info string, "---" breaks,
// tables with one space inside the pipes, footnote definitions on their label's line; the text of
// paragraphs as the source wrote it (no re-wrapping, no added escapes), HTML as it stands, no
// blanks at line ends and one final line break. A front-matter block at the start ("---" or
// "+++" lines around it) is kept byte for byte. A text whose formatted form would render to other
// HTML or lose letters (a definition the HTML does not show) is refused, and so is one that
// formatting would make many times longer.
#include <string>
#include <string_view>

#include "vor/result.hpp"

namespace vor::format::markdown {

vor::Result<std::string> format(std::string_view text);

// The HTML a text renders to, raw HTML included: what formatting must keep.
std::string html(std::string_view text);

} // namespace vor::format::markdown
