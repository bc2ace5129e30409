#pragma once
// The Markdown formatter's writer: a document tree parsed by cmark-gfm (with the table,
// strikethrough, autolink and task-list extensions and footnotes) written back as CommonMark in
// the style people write by hand:
// - "- " bullets at the margin ("* " for a list right after another bullet list, which the same
//   marker would join to it), ordered items numbered from the list's first number with the
//   source's delimiter, nested blocks indented by the width of their item's marker;
// - ATX headings (a heading over several lines stays setext), "---" thematic breaks ("***" where
//   "---" would read as a heading underline or make a bullet's line a break), fenced code
//   with "```" and the info string, indented code kept indented (fenced right after a list, which
//   would take it in), tables with one space inside the pipes, "[^label]: " footnote definitions
//   with their later lines indented by four;
// - the text of paragraphs, headings and table cells as the source wrote it (emphasis, links,
//   escapes, entities, line breaks), each line at its container's margin (or four blanks in,
//   where it could otherwise start a block) and without end blanks: a hard break of blanks
//   becomes a backslash, except after a bare URL, which would take the backslash in;
// - HTML blocks and code byte for byte, one blank line between blocks (none in tight lists), one
//   final line break;
// - link reference definitions and unused footnote definitions, which the tree drops, copied
//   from the source where they stood.
// The tree walk keeps its own stack, so depth costs heap, never the thread's stack, and each
// line costs its own length: the time grows linearly with the output.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct cmark_node;

namespace vor::format::markdown {

// Whether a piece of Markdown, parsed on its own, holds no block at all (link reference
// definitions, footnote definitions that nothing refers to, blank lines).
using InvisibleCheck = std::function<bool(std::string_view)>;

// The text of `document`, parsed from `source`. What the tree drops (link reference definitions,
// unreferenced footnote definitions) is copied from `source` to where it stood, when `invisible`
// confirms that it is nothing else. No value when the text would grow past `limit` bytes.
std::optional<std::string> write(cmark_node* document, std::string_view source,
                                 const InvisibleCheck& invisible, std::size_t limit);

} // namespace vor::format::markdown
