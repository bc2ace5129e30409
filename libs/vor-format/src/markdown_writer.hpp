#pragma once
// The Markdown formatter's writer: a document tree parsed by cmark-gfm (with the table,
// strikethrough, autolink and task-list extensions and footnotes) written back as CommonMark in
// the style people write by hand:
// - "- " bullets at the margin, ordered items numbered from the list's first number with the
//   source's delimiter, nested blocks indented by the width of their item's marker;
// - ATX headings, "---" thematic breaks, fenced code with "```" and the info string, indented code
//   kept indented, tables with one space inside the pipes, "[^label]: " footnote definitions;
// - the text of paragraphs, headings and table cells as the source wrote it (emphasis, links,
//   escapes, entities, line breaks), less the blanks that end its lines;
// - HTML blocks and code byte for byte, one blank line between blocks (none in tight lists), no
//   blanks at the end of a line the writer makes, one final line break.
// The tree walk keeps its own stack, so depth costs heap, never the thread's stack, and each
// line's cost is its own length: the time grows linearly with the output.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct cmark_node;

namespace vor_format::markdown {

// Whether a piece of Markdown, parsed on its own, holds no block at all (link reference
// definitions, footnote definitions that nothing refers to, blank lines).
using InvisibleCheck = std::function<bool(std::string_view)>;

// The text of `document`, parsed from `source`. What the tree drops (link reference definitions,
// unreferenced footnote definitions) is copied from `source` to where it stood, when `invisible`
// confirms that it is nothing else. No value when the text would grow past `limit` bytes.
std::optional<std::string> write(cmark_node* document, std::string_view source,
                                 const InvisibleCheck& invisible, std::size_t limit);

} // namespace vor_format::markdown
