#include "markdown_writer.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
// The node record itself, for what the public functions do not tell: a list item's indentation,
// a footnote definition's label, and a leaf block's text by its length.
#include <cmark-gfm/node.h>

namespace vor::format::markdown {
namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

std::string_view type_name(cmark_node* n) {
    const char* s = cmark_node_get_type_string(n);
    return s ? s : "";
}

// The source text of a leaf block, its containers' prefixes taken off. Read by its size: the
// buffer of an empty one is not terminated.
std::string_view content_of(cmark_node* n) {
    if (n->content.size <= 0 || !n->content.ptr)
        return {};
    return {reinterpret_cast<const char*>(n->content.ptr),
            static_cast<std::size_t>(n->content.size)};
}

std::string_view literal_of(cmark_node* n) {
    const char* s = cmark_node_get_literal(n);
    return s ? s : "";
}

int first_line(cmark_node* n) {
    return cmark_node_get_start_line(n);
}

// The pieces of a text between its '\n', without the empty one after a final break.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos)
            nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// Whether a source line, less its containers' blanks and quote markers, is a setext underline.
bool is_underline(std::string_view line) {
    const std::size_t at = line.find_first_not_of(" \t>");
    if (at == std::string_view::npos || (line[at] != '=' && line[at] != '-'))
        return false;
    const std::size_t end = line.find_first_not_of(line[at], at);
    return end == std::string_view::npos ||
           line.find_first_not_of(" \t\r", end) == std::string_view::npos;
}

// The last source line of a node. The parser reports some ends as column 0 of the next line,
// and an HTML block that ends on its first line as column 0 of the line before; its literal
// tells how many lines it has. A setext heading followed by more text is reported to end on
// the next line, which may hold a definition the tree drops: its end is its underline.
int last_line(cmark_node* n, const std::vector<std::string_view>& source) {
    const int start = first_line(n);
    if (cmark_node_get_type(n) == CMARK_NODE_HTML_BLOCK && start > 0) {
        const int lines = static_cast<int>(lines_of(literal_of(n)).size());
        return start + std::max(lines, 1) - 1;
    }
    int line = cmark_node_get_end_line(n);
    if (line > 0 && cmark_node_get_end_column(n) == 0)
        --line;
    if (cmark_node_get_type(n) == CMARK_NODE_HEADING && n->as.heading.setext && line > start &&
        line <= static_cast<int>(source.size())) {
        const auto at = [&](int l) { return source[static_cast<std::size_t>(l - 1)]; };
        if (!is_underline(at(line)) && is_underline(at(line - 1)))
            --line;
    }
    return std::max(line, start);
}

// A source text's lines: CommonMark ends a line at "\n", "\r\n" or a lone "\r".
std::vector<std::string_view> source_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

bool is_blank_char(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim_end(std::string_view s) {
    while (!s.empty() && is_blank_char(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view trim(std::string_view s) {
    s = trim_end(s);
    while (!s.empty() && is_blank_char(s.front()))
        s.remove_prefix(1);
    return s;
}

std::size_t trailing_spaces(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && s[s.size() - 1 - n] == ' ')
        ++n;
    return n;
}

std::size_t longest_run(std::string_view s, char c) {
    std::size_t best = 0, run = 0;
    for (char ch : s) {
        run = ch == c ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// A heading's text after "# ": a closing run of '#' after a blank would be taken for the closing
// sequence, so its first '#' is escaped.
std::string atx_text(std::string_view text) {
    std::size_t run = text.size();
    while (run > 0 && text[run - 1] == '#')
        --run;
    std::string out(text);
    if (run < text.size() && (run == 0 || is_blank_char(text[run - 1])))
        out.insert(run, "\\");
    return out;
}

// A backslash after a bare URL would become part of the link: such a line break keeps its blanks.
bool ends_in_bare_url(std::string_view line) {
    const std::size_t blank = line.find_last_of(" \t");
    const std::string_view word = blank == std::string_view::npos ? line : line.substr(blank + 1);
    return word.find("://") != std::string_view::npos ||
           word.find("www.") != std::string_view::npos;
}

bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// An HTML tag that starts an HTML block able to interrupt a paragraph.
bool starts_html_block(std::string_view s) {
    static constexpr std::string_view block_tags[] = {
        "address", "article",  "aside",    "base",     "basefont", "blockquote", "body",
        "caption", "center",   "col",      "colgroup", "dd",       "details",    "dialog",
        "dir",     "div",      "dl",       "dt",       "fieldset", "figcaption", "figure",
        "footer",  "form",     "frame",    "frameset", "h1",       "h2",         "h3",
        "h4",      "h5",       "h6",       "head",     "header",   "hr",         "html",
        "iframe",  "legend",   "li",       "link",     "main",     "menu",       "menuitem",
        "nav",     "noframes", "ol",       "optgroup", "option",   "p",          "param",
        "pre",     "script",   "section",  "source",   "style",    "summary",    "table",
        "tbody",   "td",       "textarea", "tfoot",    "th",       "thead",      "title",
        "tr",      "track",    "ul"};
    if (s.size() < 2 || s[0] != '<')
        return false;
    if (s[1] == '!' || s[1] == '?')
        return true;
    std::size_t i = s[1] == '/' ? 2 : 1;
    std::size_t j = i;
    while (j < s.size() && (is_ascii_alpha(s[j]) || (j > i && s[j] >= '0' && s[j] <= '9')))
        ++j;
    if (j == i || (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '>' && s[j] != '/'))
        return false;
    std::string name(s.substr(i, j - i));
    for (char& c : name)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return std::find(std::begin(block_tags), std::end(block_tags), name) != std::end(block_tags);
}

// Whether a paragraph's later line, written at its container's margin, could start a block of
// its own or turn the lines before it into a heading or a table head. Such a line stood indented
// (or lazily outside its container) in the source, where it could not.
bool could_interrupt(std::string_view s) {
    if (s.empty())
        return false;
    const char c = s[0];
    if (c == '>')
        return true;
    if (c == '#') {
        std::size_t n = s.find_first_not_of('#');
        return n <= 6 && (n == std::string_view::npos || is_blank_char(s[n]));
    }
    if ((c == '`' || c == '~') && s.starts_with(std::string(3, c)))
        return true;
    if (c == '<')
        return starts_html_block(s);
    if (s.starts_with("[^") && s.find("]:") != std::string_view::npos)
        return true; // a footnote definition
    // Thematic breaks, setext underlines and table delimiter rows: marks and blanks alone.
    if (s.find_first_not_of("-=*_|: \t") == std::string_view::npos)
        return true;
    if ((c == '-' || c == '+' || c == '*') && s.size() > 1 && is_blank_char(s[1]))
        return !trim(s.substr(1)).empty();
    // Only an ordered list that starts at 1 interrupts a paragraph.
    const std::size_t digits = s.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos || digits > 9 ||
        (s[digits] != '.' && s[digits] != ')'))
        return false;
    const std::string_view number = s.substr(0, digits);
    if (number.back() != '1' || number.find_first_not_of('0') != digits - 1)
        return false;
    return digits + 1 < s.size() && is_blank_char(s[digits + 1]) &&
           !trim(s.substr(digits + 1)).empty();
}

// A position in a source line while the prefixes of its containers are taken off, in columns
// with tab stops of four; a tab that is only partly taken leaves its other columns as blanks.
class Cursor {
  public:
    explicit Cursor(std::string_view line) : line_(line) {}

    bool at_end() const { return partial_ == 0 && pos_ >= line_.size(); }

    // Moves over `n` columns: of blanks only, or of anything when `any`. False when a character
    // stops it early.
    bool skip(int n, bool any) {
        while (n > 0) {
            if (partial_ > 0) {
                int take = std::min(partial_, n);
                partial_ -= take;
                n -= take;
                continue;
            }
            if (pos_ >= line_.size())
                return false;
            char c = line_[pos_];
            if (c == '\t') {
                int width = 4 - col_ % 4;
                ++pos_;
                col_ += width;
                if (width <= n) {
                    n -= width;
                } else {
                    partial_ = width - n;
                    n = 0;
                }
            } else if (c == ' ' || any) {
                ++pos_;
                ++col_;
                --n;
            } else {
                return false;
            }
        }
        return true;
    }

    // A block quote's marker: up to three blanks, '>', and one optional blank.
    bool quote() {
        int blanks = 0;
        while (blanks < 3 && partial_ > 0) {
            --partial_;
            ++blanks;
        }
        while (blanks < 3 && partial_ == 0 && pos_ < line_.size() && line_[pos_] == ' ') {
            ++pos_;
            ++col_;
            ++blanks;
        }
        if (partial_ > 0 || pos_ >= line_.size() || line_[pos_] != '>')
            return false;
        ++pos_;
        ++col_;
        if (pos_ < line_.size() && line_[pos_] == ' ') {
            ++pos_;
            ++col_;
        } else if (pos_ < line_.size() && line_[pos_] == '\t') {
            int width = 4 - col_ % 4;
            ++pos_;
            col_ += width;
            partial_ = width - 1;
        }
        return true;
    }

    // A footnote definition's "[^label]:" and the blanks after it.
    bool after_label() {
        std::size_t colon = line_.find("]:", pos_);
        if (colon == std::string_view::npos)
            return false;
        partial_ = 0;
        pos_ = colon + 2;
        while (pos_ < line_.size() && is_blank_char(line_[pos_]))
            ++pos_;
        return true;
    }

    std::string rest() const {
        return std::string(static_cast<std::size_t>(partial_), ' ') +
               std::string(line_.substr(std::min(pos_, line_.size())));
    }

  private:
    std::string_view line_;
    std::size_t pos_ = 0;
    int col_ = 0;
    int partial_ = 0;
};

enum class Kind { Document, Quote, List, Item, Footnote };

// The container a node type opens; Document for the leaf blocks.
Kind container_kind(cmark_node_type type) {
    switch (type) {
    case CMARK_NODE_BLOCK_QUOTE:
        return Kind::Quote;
    case CMARK_NODE_LIST:
        return Kind::List;
    case CMARK_NODE_ITEM:
        return Kind::Item;
    case CMARK_NODE_FOOTNOTE_DEFINITION:
        return Kind::Footnote;
    default:
        return Kind::Document;
    }
}

// What a frame's last block was, for what may follow it.
enum class Last { Other, Paragraph, List };

// One open container. Its segment of the line prefix starts at `prefix_at`; the first line
// written inside it carries its marker (in the writer's `markers_`) in place of that segment.
struct Frame {
    cmark_node* node = nullptr;
    cmark_node* next = nullptr; // the next child to write
    std::size_t prefix_at = 0;
    std::size_t blank_size = 0; // the prefix of a blank line here: without its end blanks
    std::size_t marker_at = 0;
    std::size_t marker_size = 0;
    long number = 0; // ordered lists: the next item's number
    int start = 0;   // source lines
    int end = 0;
    int covered = 0; // the last source line accounted for
    int indent = 0;  // items: the columns of their content
    Kind kind = Kind::Document;
    char delimiter = 0;      // ordered lists: '.' or ')'; bullet lists: 0
    char bullet = 0;         // bullet lists: '-', or '*' right after another bullet list
    char last_bullet = 0;    // the bullet of the last list written inside, if it was one
    char checkbox = 0;       // task items: ' ' or 'x' until written
    bool tight = false;      // its blocks follow each other without a blank line
    bool wrote = false;      // something is written inside
    Last last = Last::Other; // the last block written inside
};

class Writer {
  public:
    Writer(std::string_view source, const InvisibleCheck& invisible, std::size_t limit)
        : lines_(source_lines(source)), invisible_(invisible), limit_(limit) {}

    std::optional<std::string> run(cmark_node* document) {
        order_document(document);
        Frame root;
        root.node = document;
        root.start = 1;
        root.end = static_cast<int>(lines_.size());
        stack_.push_back(std::move(root));
        while (!stack_.empty() && !over_) {
            const std::size_t fi = stack_.size() - 1;
            cmark_node* child = take_child(fi);
            if (!child) {
                close(fi);
                continue;
            }
            if (int line = first_line(child); line > 0)
                gap(fi, stack_[fi].covered + 1, line - 1, false);
            stack_[fi].covered = std::max(stack_[fi].covered, last_line(child, lines_));
            block(fi, child);
        }
        if (over_)
            return std::nullopt;
        while (out_.size() > 1 && out_.ends_with("\n\n"))
            out_.pop_back();
        if (out_.empty())
            out_ = "\n";
        return std::move(out_);
    }

  private:
    // The document's children in source order: the parser moves referenced footnote
    // definitions to the end, they go back before the first block that followed them, or, when
    // they stood inside a block (a list item, a quote), into it.
    void order_document(cmark_node* document) {
        std::vector<cmark_node*> blocks, notes;
        for (cmark_node* c = cmark_node_first_child(document); c; c = cmark_node_next(c))
            (cmark_node_get_type(c) == CMARK_NODE_FOOTNOTE_DEFINITION ? notes : blocks)
                .push_back(c);
        std::stable_sort(notes.begin(), notes.end(), [](cmark_node* a, cmark_node* b) {
            return first_line(a) < first_line(b);
        });
        std::size_t j = 0;
        for (cmark_node* b : blocks) {
            const int line = first_line(b);
            while (line > 0 && j < notes.size() && first_line(notes[j]) < line)
                top_.push_back(notes[j++]);
            top_.push_back(b);
            const bool container = container_kind(cmark_node_get_type(b)) != Kind::Document;
            while (container && line > 0 && j < notes.size() &&
                   first_line(notes[j]) <= last_line(b, lines_))
                nested_.push_back(notes[j++]);
        }
        top_.insert(top_.end(), notes.begin() + static_cast<std::ptrdiff_t>(j), notes.end());
        for (cmark_node* n : notes)
            notes_.emplace_back(first_line(n), last_line(n, lines_));
        std::sort(notes_.begin(), notes_.end());
    }

    cmark_node* take_child(std::size_t fi) {
        Frame& f = stack_[fi];
        if (f.kind == Kind::Document) {
            if (next_top_ < top_.size())
                return top_[next_top_++];
            // A definition no container took back is not lost: it goes at the end.
            return next_nested_ < nested_.size() ? nested_[next_nested_++] : nullptr;
        }
        cmark_node* c = f.next;
        if (f.kind != Kind::List && next_nested_ < nested_.size()) {
            cmark_node* note = nested_[next_nested_];
            const int line = first_line(note);
            const int before = c && first_line(c) > 0 ? first_line(c) : f.end + 1;
            if (line > f.covered && line >= f.start && line < before) {
                ++next_nested_;
                return note;
            }
        }
        if (c)
            f.next = cmark_node_next(c);
        return c;
    }

    bool in_note(int line) const {
        auto it = std::upper_bound(notes_.begin(), notes_.end(),
                                   std::pair(line, std::numeric_limits<int>::max()));
        return it != notes_.begin() && std::prev(it)->second >= line;
    }

    // ---- lines --------------------------------------------------------------------------

    void line(std::string_view text) {
        if (over_)
            return;
        const std::size_t start = out_.size();
        if (pending_ != none && pending_ < stack_.size()) {
            out_.append(prefix_, 0, stack_[pending_].prefix_at);
            for (std::size_t i = pending_; i < stack_.size(); ++i) {
                const std::size_t end =
                    i + 1 < stack_.size() ? stack_[i + 1].prefix_at : prefix_.size();
                if (stack_[i].marker_size > 0)
                    out_.append(markers_, stack_[i].marker_at, stack_[i].marker_size);
                else
                    out_.append(prefix_, stack_[i].prefix_at, end - stack_[i].prefix_at);
            }
        } else {
            out_ += prefix_;
        }
        pending_ = none;
        out_ += text;
        if (text.empty())
            while (out_.size() > start && is_blank_char(out_.back()))
                out_.pop_back();
        out_ += '\n';
        if (out_.size() > limit_)
            over_ = true;
    }

    void blank() {
        out_.append(prefix_, 0, stack_.back().blank_size);
        out_ += '\n';
    }

    // Before a block inside frame `fi`: a blank line after an earlier one, unless tight.
    void separate(std::size_t fi) {
        if (stack_[fi].wrote && !stack_[fi].tight)
            blank();
        stack_[fi].wrote = true;
    }

    // ---- what the tree drops --------------------------------------------------------------

    // Source lines `from`..`to` inside frame `fi` that no block holds: link reference
    // definitions and unused footnote definitions, copied without their containers' prefixes.
    // Blank lines collapse; anything that would show is left to the blocks that hold it. True
    // when something was written.
    bool gap(std::size_t fi, int from, int to, bool part_of_next) {
        from = std::max(from, 1);
        to = std::min(to, static_cast<int>(lines_.size()));
        std::vector<std::string> kept;
        bool blank_before = false;
        for (int l = from; l <= to; ++l) {
            if (in_note(l))
                continue;
            std::string text = strip(fi, l);
            text.resize(trim_end(text).size());
            blank_before = blank_before || (text.empty() && kept.empty());
            if (text.empty() && (kept.empty() || kept.back().empty()))
                continue;
            if (kept.empty()) // at the container's margin, as its first block
                text.erase(0, text.find_first_not_of(" \t"));
            kept.push_back(std::move(text));
        }
        while (!kept.empty() && kept.back().empty())
            kept.pop_back();
        if (kept.empty())
            return false;
        std::string joined;
        for (const auto& k : kept)
            joined.append(k).push_back('\n');
        if (!invisible_(joined))
            return false;
        // Even in a tight list, a blank line that stood before the definitions stays: without
        // it they would continue the paragraph before them.
        if (!part_of_next) {
            if (stack_[fi].wrote && (!stack_[fi].tight || blank_before))
                blank();
            stack_[fi].wrote = true;
        }
        for (const auto& k : kept)
            line(k);
        stack_[fi].last = Last::Other;
        return true;
    }

    std::string strip(std::size_t fi, int l) {
        Cursor c(lines_[static_cast<std::size_t>(l - 1)]);
        for (std::size_t i = 1; i <= fi && !c.at_end(); ++i) {
            const Frame& f = stack_[i];
            bool inside = true;
            switch (f.kind) {
            case Kind::Quote:
                inside = c.quote();
                break;
            case Kind::Item:
                inside = c.skip(f.indent, l == f.start);
                break;
            case Kind::Footnote:
                inside = l == f.start ? c.after_label() : c.skip(4, false);
                break;
            default:
                break;
            }
            if (!inside)
                break;
        }
        return c.rest();
    }

    // The lines before a paragraph's or a heading's text that the parser took as link
    // reference definitions.
    bool head_gap(std::size_t fi, cmark_node* n, std::size_t text_lines, bool underline) {
        const int start = first_line(n);
        const int text_start =
            last_line(n, lines_) - static_cast<int>(text_lines) + 1 - (underline ? 1 : 0);
        return start > 0 && text_start > start && gap(fi, start, text_start - 1, true);
    }

    // ---- blocks ---------------------------------------------------------------------------

    void block(std::size_t fi, cmark_node* n) {
        const cmark_node_type type = cmark_node_get_type(n);
        if (const Kind kind = container_kind(type); kind != Kind::Document) {
            open(fi, n, kind);
            return;
        }
        separate(fi);
        bool paragraph = false;
        switch (type) {
        case CMARK_NODE_PARAGRAPH:
            paragraph_block(fi, n);
            paragraph = true;
            break;
        case CMARK_NODE_HEADING:
            heading(fi, n);
            break;
        case CMARK_NODE_CODE_BLOCK:
            code(n, stack_[fi].last == Last::List);
            break;
        case CMARK_NODE_HTML_BLOCK:
            for (std::string_view l : lines_of(literal_of(n)))
                line(l);
            break;
        case CMARK_NODE_THEMATIC_BREAK:
            thematic_break(fi);
            break;
        default:
            if (type_name(n) == "table")
                table(n);
            break;
        }
        stack_[fi].last = paragraph ? Last::Paragraph : Last::Other;
    }

    void open(std::size_t fi, cmark_node* n, Kind kind) {
        Frame f;
        f.node = n;
        f.kind = kind;
        f.next = cmark_node_first_child(n);
        f.start = first_line(n);
        f.end = last_line(n, lines_);
        f.covered = f.start - 1;
        f.prefix_at = prefix_.size();
        f.blank_size = stack_[fi].blank_size;
        f.marker_at = markers_.size();
        separate(fi);
        switch (kind) {
        case Kind::Quote:
            prefix_ += "> ";
            f.blank_size = prefix_.size() - 1;
            break;
        case Kind::List:
            f.tight = cmark_node_get_list_tight(n);
            f.number = cmark_node_get_list_start(n);
            if (cmark_node_get_list_type(n) == CMARK_ORDERED_LIST) {
                f.delimiter = cmark_node_get_list_delim(n) == CMARK_PAREN_DELIM ? ')' : '.';
            } else {
                // Bullet lists that follow each other stood apart by their markers; with the
                // same marker they would become one list.
                const Frame& parent = stack_[fi];
                f.bullet = parent.last == Last::List && parent.last_bullet == '-' ? '*' : '-';
            }
            stack_[fi].last_bullet = f.bullet;
            break;
        case Kind::Item: {
            Frame& list = stack_[fi];
            f.tight = list.tight;
            if (list.delimiter) {
                markers_ += std::to_string(list.number++);
                markers_ += list.delimiter;
                markers_ += ' ';
            } else {
                markers_ += list.bullet;
                markers_ += ' ';
            }
            f.marker_size = markers_.size() - f.marker_at;
            prefix_.append(f.marker_size, ' ');
            f.indent = n->as.list.marker_offset + n->as.list.padding;
            if (type_name(n) == "tasklist")
                f.checkbox = cmark_gfm_extensions_get_tasklist_item_checked(n) ? 'x' : ' ';
            break;
        }
        case Kind::Footnote:
            markers_ += "[^";
            markers_.append(reinterpret_cast<const char*>(n->as.literal.data),
                            static_cast<std::size_t>(std::max(n->as.literal.len, 0)));
            markers_ += "]: ";
            f.marker_size = markers_.size() - f.marker_at;
            prefix_ += "    ";
            break;
        case Kind::Document:
            break;
        }
        stack_[fi].last = kind == Kind::List ? Last::List : Last::Other;
        if (pending_ == none)
            pending_ = stack_.size();
        stack_.push_back(f);
    }

    void close(std::size_t fi) {
        Frame& f = stack_[fi];
        gap(fi, f.covered + 1, f.end, false);
        if (!f.wrote && f.kind != Kind::List && f.kind != Kind::Document)
            line("");
        prefix_.resize(f.prefix_at);
        markers_.resize(f.marker_at);
        stack_.pop_back();
        if (pending_ != none && pending_ >= stack_.size())
            pending_ = none;
    }

    // A paragraph's lines as the source wrote them, at their container's margin and less their
    // end blanks: two or more spaces before a line break (a hard break) become a backslash,
    // except after a bare URL. A line that could start a block there keeps an indentation of
    // four, under which it cannot.
    void text_lines(const std::vector<std::string_view>& lines, std::string_view first) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string s(i == 0 ? first : std::string_view());
            std::string_view t = trim(lines[i]);
            if (i > 0 && could_interrupt(t))
                s += "    ";
            s += t;
            if (i + 1 < lines.size() && trailing_spaces(lines[i]) >= 2)
                s += ends_in_bare_url(t) ? "  " : "\\";
            line(s);
        }
    }

    void paragraph_block(std::size_t fi, cmark_node* n) {
        const auto lines = lines_of(content_of(n));
        head_gap(fi, n, lines.size(), false);
        Frame& f = stack_[fi];
        std::string checkbox;
        if (f.kind == Kind::Item && f.checkbox && n == cmark_node_first_child(f.node))
            checkbox = {'[', std::exchange(f.checkbox, char(0)), ']', ' '};
        text_lines(lines, checkbox);
    }

    void heading(std::size_t fi, cmark_node* n) {
        const int level = cmark_node_get_heading_level(n);
        const auto lines = lines_of(content_of(n));
        const bool definitions = head_gap(fi, n, lines.size(), n->as.heading.setext);
        if (lines.size() <= 1) {
            // The definitions above a setext heading were part of its paragraph; above an ATX
            // heading they are a paragraph of their own.
            if (definitions && !stack_[fi].tight)
                blank();
            std::string s(static_cast<std::size_t>(level), '#');
            std::string_view text = lines.empty() ? std::string_view() : trim(lines[0]);
            if (!text.empty())
                s += ' ' + atx_text(text);
            line(s);
            return;
        }
        // Text over several lines stays a setext heading: ATX would join the lines.
        text_lines(lines, {});
        line(level == 1 ? "===" : "---");
    }

    // Indented code right after a list would be read as part of its last item: it gets a fence.
    void code(cmark_node* n, bool after_list) {
        int length = 0, offset = 0;
        char fence_char = 0;
        const bool fenced = cmark_node_get_fenced(n, &length, &offset, &fence_char) != 0;
        const std::string_view literal = literal_of(n);
        if (!fenced && !after_list) {
            for (std::string_view l : lines_of(literal))
                line(l.empty() ? std::string() : "    " + std::string(l));
            return;
        }
        const char* info_text = fenced ? cmark_node_get_fence_info(n) : nullptr;
        const std::string_view info = info_text ? info_text : "";
        // A backtick fence's info string cannot hold a backtick.
        const char c = info.find('`') == std::string_view::npos ? '`' : '~';
        const std::string fence(std::max<std::size_t>(3, longest_run(literal, c) + 1), c);
        line(fence + std::string(info));
        for (std::string_view l : lines_of(literal))
            line(l);
        line(fence);
    }

    void thematic_break(std::size_t fi) {
        // "---" right under a paragraph line would underline it as a heading; as the first line
        // of a "- " item it would make the item's line a thematic break ("***" of a "* " one).
        const Frame& f = stack_[fi];
        const bool opens_item = f.kind == Kind::Item && pending_ != none && pending_ <= fi;
        const char bullet = opens_item ? stack_[fi - 1].bullet : 0;
        line(bullet == '-' || (f.tight && f.last == Last::Paragraph) ? "***" : "---");
    }

    void table(cmark_node* n) {
        const uint16_t columns = cmark_gfm_extensions_get_table_columns(n);
        const uint8_t* align = cmark_gfm_extensions_get_table_alignments(n);
        for (cmark_node* row = cmark_node_first_child(n); row; row = cmark_node_next(row)) {
            std::string s = "|";
            for (cmark_node* cell = cmark_node_first_child(row); cell;
                 cell = cmark_node_next(cell)) {
                // The parser took "\|" for "|" before reading the cell.
                std::string_view text = trim(content_of(cell));
                s += ' ';
                for (char ch : text) {
                    if (ch == '|')
                        s += '\\';
                    s += ch;
                }
                s += text.empty() ? "|" : " |";
            }
            line(s);
            if (!cmark_gfm_extensions_get_table_row_is_header(row))
                continue;
            std::string d = "|";
            for (uint16_t i = 0; i < columns; ++i) {
                switch (align ? align[i] : 0) {
                case 'l':
                    d += " :--- |";
                    break;
                case 'c':
                    d += " :---: |";
                    break;
                case 'r':
                    d += " ---: |";
                    break;
                default:
                    d += " --- |";
                    break;
                }
            }
            line(d);
        }
    }

    std::vector<std::string_view> lines_;
    const InvisibleCheck& invisible_;
    std::size_t limit_;
    std::vector<cmark_node*> top_; // the document's children in source order
    std::size_t next_top_ = 0;
    std::vector<cmark_node*> nested_; // footnote definitions that stood inside a container
    std::size_t next_nested_ = 0;
    std::vector<std::pair<int, int>> notes_; // footnote definitions' source lines
    std::deque<Frame> stack_; // a deque: a deep tree grows it without moving the frames
    std::string prefix_;
    std::string markers_;        // the markers of the open frames, one after the other
    std::size_t pending_ = none; // frames from here on have not written their first line
    std::string out_;
    bool over_ = false;
};

} // namespace

std::optional<std::string> write(cmark_node* document, std::string_view source,
                                 const InvisibleCheck& invisible, std::size_t limit) {
    return Writer(source, invisible, limit).run(document);
}

} // namespace vor::format::markdown
