/*
 * Rebuilds a TOML document from the parser's tokens and node tree, keeping every key, value and
 * comment in order but dropping the original white space and layout. run() walks the root's tokens
 * line by line: root Entry and header nodes go through entry() and header(), while Comment and
 * Newline tokens become comment lines, trailing comments and line ends. It then aligns trailing
 * comments and joins the lines, capping runs of blank lines. value(), array() and inline_table()
 * recurse into nested values, passing down the nesting level and the columns already used so
 * array() can choose between one line and one element a line. format() parses with a one-error
 * limit and formats only text that parsed with no error.
 */
#include <algorithm>

#include "vor/toml_format.hpp"

namespace vor::toml_format {
namespace {

// Columns are counted in characters.
std::size_t width(std::string_view s) {
    // Counts every byte except UTF-8 continuation bytes (10xxxxxx), so each encoded code point
    // adds one: "ü" is two bytes and width 1. Wide or combining characters get no special
    // treatment.
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

std::string_view trim_end(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Holds references to the text, the parse result and the style, so all three must outlive it;
// format() builds and runs it within one expression.
class Formatter {
  public:
    Formatter(std::string_view text, const Parsed& parsed, const Style& style)
        : s_(text), p_(parsed), style_(style) {}

    std::string run() {
        // One output line: a header or entry body (several physical lines when an array was
        // expanded) or a standalone comment, plus an optional trailing comment. Blank is a line
        // with neither.
        struct Line {
            enum Kind { Blank, Comment, Entry, Header } kind = Blank;
            std::string body;
            std::string comment;
        };
        std::vector<Line> lines;
        Line cur;
        const auto& kids = p_.root.children;
        std::size_t child = 0;
        // Whitespace tokens are never copied, so indentation and spacing are dropped. A root child
        // is consumed whole, so line breaks inside a multi-line array or string never end a Line
        // here.
        for (std::size_t ti = 0; ti < p_.tokens.size();) {
            // Root children are in token order, so comparing the next child's first token with ti
            // finds each one exactly when the walk reaches it.
            if (child < kids.size() && kids[child].first_token == ti) {
                const Node& n = kids[child++];
                // Any child that is not an Entry is rendered as a header; Error nodes exist only
                // after a recorded error, and format() never gets here in that case.
                cur.kind = n.kind == NodeKind::Entry ? Line::Entry : Line::Header;
                cur.body = n.kind == NodeKind::Entry ? entry(n, 0, 0, false) : header(n);
                ti = n.end_token;
                continue;
            }
            const Token& t = p_.tokens[ti++];
            // A comment that comes first on its line becomes a Comment line; one after an entry or
            // header on the same line becomes that line's trailing comment.
            if (t.kind == TokenKind::Comment) {
                if (cur.kind == Line::Blank) {
                    cur.kind = Line::Comment;
                    cur.body = trim_end(text(t));
                } else {
                    cur.comment = trim_end(text(t));
                }
            } else if (t.kind == TokenKind::Newline) {
                // Every Newline token closes the current Line, so an empty source line becomes a
                // Blank Line.
                lines.push_back(std::move(cur));
                cur = Line{};
            }
        }
        // Text without a final line break still keeps its last line.
        if (cur.kind != Line::Blank)
            lines.push_back(std::move(cur));

        // Comments after consecutive one-line entries start in one column.
        std::vector<std::size_t> comment_column(lines.size(), 0);
        // Example: "a = 1 # x" followed by "long = 22 # y" gives both lines column 9, the width of
        // the longer body. Entries in the group without a comment do not widen the column. Blank,
        // Comment, header and multi-line lines end a group.
        for (std::size_t i = 0; i < lines.size();) {
            auto alignable = [&](std::size_t k) {
                return lines[k].kind == Line::Entry &&
                       lines[k].body.find('\n') == std::string::npos;
            };
            // Outside a group the column is the body's own width, which later gives exactly one
            // space before the comment.
            if (!alignable(i)) {
                comment_column[i] = width(lines[i].body);
                ++i;
                continue;
            }
            std::size_t end = i;
            std::size_t column = 0;
            while (end < lines.size() && alignable(end)) {
                if (!lines[end].comment.empty())
                    column = std::max(column, width(lines[end].body));
                ++end;
            }
            for (std::size_t k = i; k < end; ++k)
                comment_column[k] = column;
            i = end;
        }

        std::string out;
        // The reserve is only a capacity guess; the output may be longer or shorter.
        out.reserve(s_.size() + s_.size() / 8 + 16);
        std::size_t blanks = 0;
        bool started = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            // Blank lines before the first non-blank line are dropped, and runs between lines are
            // capped at max_blank_lines. Trailing blank lines are dropped too, because blanks are
            // only written ahead of a following line.
            if (l.kind == Line::Blank) {
                if (started)
                    ++blanks;
                continue;
            }
            out.append(std::min(blanks, style_.max_blank_lines), '\n');
            blanks = 0;
            started = true;
            out += l.body;
            if (!l.comment.empty()) {
                std::size_t w = width(l.body);
                // Pads to the group column plus one: with column 9 and body width 5 this writes 5
                // spaces, so the comment starts at column 10. A body as wide as the column gets
                // exactly one space.
                out.append(comment_column[i] > w ? comment_column[i] - w + 1 : 1, ' ');
                out += l.comment;
            }
            out += '\n';
        }
        // An empty or all-blank document formats to a single line break, so the output still ends
        // with "\n".
        if (out.empty())
            out = "\n";
        return out;
    }

  private:
    std::string_view s_;
    const Parsed& p_;
    const Style& style_;

    std::string_view text(const Token& t) const { return s_.substr(t.start, t.end - t.start); }

    // Scans every token in the node's range, nested arrays included, so a comment inside an inner
    // array also makes the outer array expand.
    bool holds_comment(const Node& n) const {
        for (std::size_t i = n.first_token; i < n.end_token; ++i)
            if (p_.tokens[i].kind == TokenKind::Comment)
                return true;
        return false;
    }

    // Drops the white space inside dotted keys, so `a . b` comes out as `a.b`; quoted parts keep
    // their quotes and escapes as written.
    std::string key(const Node& k) const {
        std::string out;
        for (std::size_t i = k.first_token; i < k.end_token; ++i)
            if (p_.tokens[i].kind != TokenKind::Whitespace)
                out += text(p_.tokens[i]);
        return out;
    }

    // Example: `[ a.b ]` becomes `[a.b]`, and `[[ x ]]` becomes `[[x]]`.
    std::string header(const Node& h) const {
        bool array = h.kind == NodeKind::ArrayHeader;
        return (array ? "[[" : "[") + key(h.children.at(0)) + (array ? "]]" : "]");
    }

    // `used`: columns taken on the line before the entry; `single`: arrays stay on one line
    // unless they hold comments (inside inline tables).
    std::string entry(const Node& e, std::size_t level, std::size_t used, bool single) const {
        // The value starts right after `key = `, so its column is used plus that prefix's width.
        // At the top level used is 0; inside an inline table it is the entry's column.
        std::string k = key(e.children.at(0)) + " = ";
        return k + value(e.children.at(1), level, used + width(k), 0, single);
    }

    std::string value(const Node& v, std::size_t level, std::size_t used, std::size_t tail,
                      bool single) const {
        switch (v.kind) {
        case NodeKind::Array:
            return array(v, level, used, tail, single);
        case NodeKind::InlineTable:
            return inline_table(v, level, used);
        default:
            break;
        }
        // Any other node is a Value, whose first token is its one scalar or string token.
        const Token& t = p_.tokens.at(v.first_token);
        std::string_view raw = text(t);
        // Single-line tokens are copied verbatim. Only multi-line strings can contain line breaks,
        // and each "\r\n" in them is written as "\n" to match the output's line breaks.
        if (t.kind != TokenKind::MultiLineBasicString &&
            t.kind != TokenKind::MultiLineLiteralString)
            return std::string(raw);
        std::string out;
        out.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i)
            if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
                out += raw[i];
        return out;
    }

    // Always one line, except where an array inside it holds comments: entries get single = true,
    // so comment-free arrays ignore the width limit.
    std::string inline_table(const Node& t, std::size_t level, std::size_t used) const {
        if (t.children.empty())
            return "{}";
        std::string out = "{ ";
        for (std::size_t i = 0; i < t.children.size(); ++i) {
            if (i)
                out += ", ";
            // If an earlier entry produced an expanded array, the current column is measured from
            // the last line break in out rather than from used.
            std::size_t column = out.rfind('\n') == std::string::npos
                                     ? used + width(out)
                                     : width(out.substr(out.rfind('\n') + 1));
            out += entry(t.children[i], level, column, true);
        }
        return out + " }";
    }

    std::string array(const Node& a, std::size_t level, std::size_t used, std::size_t tail,
                      bool single) const {
        // A comment-free array is first tried on one line, with its elements rendered single and
        // at column 0, since only the joined width matters. Example: `xs = [1, 2]` has used 5 and
        // line width 6, and 5 + 6 + 0 <= 80 keeps it on one line.
        bool comments = holds_comment(a);
        if (!comments) {
            if (a.children.empty())
                return "[]";
            std::string line = "[";
            for (std::size_t i = 0; i < a.children.size(); ++i) {
                if (i)
                    line += ", ";
                line += value(a.children[i], level, 0, 0, true);
            }
            line += ']';
            // An element holding a multi-line string puts a line break in the candidate, which
            // forces expansion unless single is set.
            if (single || (line.find('\n') == std::string::npos &&
                           used + width(line) + tail <= style_.line_width))
                return line;
        }

        // One element a line; comments keep their place: after an element on its line, or on
        // lines of their own.
        struct Item {
            std::vector<std::string_view> before;
            const Node* element = nullptr;
            std::string_view comment;
        };
        // Each Item is one element, with the standalone comments before it and the comment that
        // followed it on its own line.
        std::vector<Item> items;
        std::vector<std::string_view> pending;
        // Starts true so that a comment on the `[` line, before any element, goes to pending and
        // is printed above the first element.
        bool line_since_element = true;
        std::size_t child = 0;
        // Skips the opening and closing bracket tokens. The original commas and white space are
        // ignored because the output writes its own.
        for (std::size_t ti = a.first_token + 1; ti + 1 < a.end_token;) {
            if (child < a.children.size() && a.children[child].first_token == ti) {
                const Node& e = a.children[child++];
                items.push_back(Item{std::move(pending), &e, {}});
                pending.clear();
                line_since_element = false;
                ti = e.end_token;
                continue;
            }
            const Token& t = p_.tokens[ti++];
            if (t.kind == TokenKind::Newline) {
                line_since_element = true;
            } else if (t.kind == TokenKind::Comment) {
                // A comment with no line break since the last element, even one after that
                // element's comma, stays on the element's line.
                if (!line_since_element && !items.empty())
                    items.back().comment = trim_end(text(t));
                else
                    pending.push_back(trim_end(text(t)));
            }
        }
        // Elements sit one indent deeper than the array's level: with indent_width 2, a top-level
        // array's elements get 2 spaces and its `]` gets none.
        std::string pad((level + 1) * style_.indent_width, ' ');
        std::string out = "[\n";
        for (const Item& item : items) {
            for (auto c : item.before)
                out.append(pad).append(c).append("\n");
            out += pad;
            // Elements start at column pad.size() with tail 1 for the comma written after them, so
            // a nested array is measured with that comma included.
            out += value(*item.element, level + 1, pad.size(), 1, false);
            out += ',';
            if (!item.comment.empty())
                out.append(" ").append(item.comment);
            out += '\n';
        }
        // Comments on their own lines after the last element stay just before the closing bracket.
        for (auto c : pending)
            out.append(pad).append(c).append("\n");
        out.append(level * style_.indent_width, ' ');
        out += ']';
        return out;
    }
};

} // namespace

Result<std::string> format(std::string_view text, const Style& style) {
    // A byte-order mark at the start is kept; the document is what follows it.
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    const std::size_t skip = text.starts_with(bom) ? bom.size() : 0;
    std::string_view doc = text.substr(skip);
    Parsed parsed = parse(doc, 1); // the first error is all it tells
    if (!parsed.errors.empty()) {
        const SyntaxError& e = parsed.errors.front();
        // Error offsets are relative to the text after the mark, so skip is added back: an error
        // at 4..5 after a mark is reported as 7..8.
        return err(e.message + " (" + std::to_string(e.start + skip) + ".." +
                   std::to_string(e.end + skip) + ")");
    }
    // The mark, if any, is written back unchanged ahead of the formatted document.
    return std::string(text.substr(0, skip)) + Formatter(doc, parsed, style).run();
}

} // namespace vor::toml_format
