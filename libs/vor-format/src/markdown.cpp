#include "vor_format/markdown.hpp"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include "markdown_writer.hpp"

namespace vor::format::markdown {
namespace {

constexpr const char* extension_names[] = {"table", "strikethrough", "autolink", "tasklist"};
constexpr int parse_options = CMARK_OPT_FOOTNOTES;
// Raw HTML is rendered as it stands, so that a change to it shows in the comparison.
constexpr int html_options = CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE;

using Parser = std::unique_ptr<cmark_parser, void (*)(cmark_parser*)>;
using Node = std::unique_ptr<cmark_node, void (*)(cmark_node*)>;
using Text = std::unique_ptr<char, void (*)(void*)>;

struct Parsed {
    Parser parser{nullptr, cmark_parser_free}; // owns the extension list the HTML renderer uses
    Node doc{nullptr, cmark_node_free};
};

// The extensions register themselves once per process; registration is not thread-safe.
void register_extensions() {
    static std::once_flag once;
    std::call_once(once, cmark_gfm_core_extensions_ensure_registered);
}

Parsed parse(std::string_view text) {
    register_extensions();
    Parsed p;
    p.parser.reset(cmark_parser_new(parse_options));
    if (!p.parser)
        return p;
    for (const char* name : extension_names)
        if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(p.parser.get(), ext);
    cmark_parser_feed(p.parser.get(), text.data(), text.size());
    p.doc.reset(cmark_parser_finish(p.parser.get()));
    return p;
}

std::optional<std::string> to_html(const Parsed& p) {
    Text html(cmark_render_html(p.doc.get(), html_options,
                                cmark_parser_get_syntax_extensions(p.parser.get())),
              std::free);
    if (!html)
        return std::nullopt;
    return std::string(html.get());
}

// A text that holds no block of its own: reference definitions, unused footnotes, blanks.
bool invisible(std::string_view text) {
    Parsed p = parse(text);
    return p.doc && !cmark_node_first_child(p.doc.get());
}

// The length of a front-matter block at the very start: a line "---" (or "+++"), any lines,
// and a closing line equal to the first, its line break included; 0 when there is none.
std::size_t front_matter_length(std::string_view text) {
    for (std::string_view fence : {"---", "+++"}) {
        auto line_end = [&](std::size_t from) {
            std::size_t nl = text.find('\n', from);
            return nl == std::string_view::npos ? text.size() : nl;
        };
        auto is_fence = [&](std::size_t start, std::size_t end) {
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            return line == fence;
        };
        std::size_t end = line_end(0);
        if (end == text.size() || !is_fence(0, end))
            continue;
        for (std::size_t start = end + 1; start < text.size();) {
            std::size_t e = line_end(start);
            if (is_fence(start, e))
                return e == text.size() ? e : e + 1;
            start = e + 1;
        }
    }
    return 0;
}

// Whether two texts hold the same letters in the same order, case aside. The writer moves text
// and changes marks, never letters (but for a task's "[X]", written "[x]"); a definition that it
// failed to copy shows here, where the rendered HTML does not show it.
bool same_letters(std::string_view a, std::string_view b) {
    const auto letter = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    };
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && !letter(a[i]))
            ++i;
        while (j < b.size() && !letter(b[j]))
            ++j;
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        if (lower(a[i++]) != lower(b[j++]))
            return false;
    }
}

bool is_blank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace

vor::Result<std::string> format(std::string_view text) {
    const std::size_t front = front_matter_length(text);
    const std::string_view body = text.substr(front);
    if (front > 0 && is_blank(body))
        return std::string(text);

    Parsed source = parse(body);
    if (!source.doc)
        return vor::err("could not parse the Markdown document");
    // Formatting only moves and re-indents what is there; a text many times longer comes from
    // deep nesting over many lines, and is not worth the wait and the memory.
    const std::size_t limit = 8 * body.size() + (std::size_t{1} << 20);
    auto written = write(source.doc.get(), body, invisible, limit);
    if (!written)
        return vor::err("formatting would make this document many times longer; not formatted");
    std::string formatted = std::move(*written);
    // A thematic break on the first line, written "---", would open a front-matter block with
    // the next "---" line when formatted again.
    if (front_matter_length(formatted) > 0 && formatted.starts_with("---"))
        formatted.replace(0, 3, "***");

    // A text already in the style means what it meant; any other must be checked.
    if (formatted == body)
        return std::string(text);
    if (!same_letters(body, formatted))
        return vor::err("formatting would lose part of this document; not formatted");
    Parsed again = parse(formatted);
    if (!again.doc)
        return vor::err("could not parse the Markdown document");
    auto before = to_html(source);
    auto after = to_html(again);
    if (!before || !after)
        return vor::err("could not render the Markdown document");
    if (*before != *after)
        return vor::err("formatting would change this document; not formatted");

    if (front == 0)
        return formatted;
    std::string out(text.substr(0, front));
    // One blank line after the block stays where the source had one.
    if (body.front() == '\n' || body.starts_with("\r\n"))
        out += '\n';
    return out + formatted;
}

std::string html(std::string_view text) {
    Parsed p = parse(text);
    return p.doc ? to_html(p).value_or(std::string()) : std::string();
}

} // namespace vor::format::markdown
