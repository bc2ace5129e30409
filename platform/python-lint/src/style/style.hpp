#pragma once
// What the E and W checks share: the text with its physical lines and tokens, the logical line
// being checked (pycodestyle's model: the tokens of one statement joined on one line, strings
// muted, comments dropped) and the state carried from one logical line to the next.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../rule_table.hpp"

namespace vor::python_lint::detail::style {

inline constexpr std::size_t indent_size = 4;
inline constexpr std::size_t top_level_lines = 2;
inline constexpr std::size_t method_lines = 1;

// ---- text helpers ----

inline bool is_ws(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r' || c == '\n';
}
inline bool is_word(char c) {
    return is_name_char(static_cast<unsigned char>(c));
}
// Whether `c` is one of `set` (c != 0).
inline bool one_of(char c, std::string_view set) {
    for (char x : set)
        if (x == c)
            return c != 0;
    return false;
}
// Python's `text in chars` for a one-token text: substring test (an empty text is always in).
inline bool py_in(std::string_view text, std::string_view chars) {
    if (text.size() == 1)
        return one_of(text[0], chars);
    return chars.find(text) != std::string_view::npos;
}
bool starts_with_word(std::string_view s, std::string_view word);
bool is_keyword(std::string_view s);
bool is_soft_keyword(std::string_view s);
bool is_singleton(std::string_view s);
// pycodestyle's KEYWORDS: the language's keywords and print, without the singletons.
bool is_style_keyword(std::string_view s);
std::size_t expand_indent(std::string_view line);
// Characters (not bytes) in a UTF-8 text.
std::size_t chars(std::string_view s);
// Byte offset of character `n` of `s` (clamped).
std::size_t byte_of_char(std::string_view s, std::size_t n);
std::string_view rstrip(std::string_view s, std::string_view set);
std::string_view strip(std::string_view s);
// "def" or "async def" at the start.
bool def_start(std::string_view s);
inline bool skip_token(Tok k) {
    return k == Tok::Nl || k == Tok::Newline || k == Tok::Indent || k == Tok::Dedent;
}

// ---- logical lines ----

struct Mapping {
    std::size_t logical;
    std::size_t source;
};

struct Logical {
    std::string line;
    std::vector<Mapping> mapping;
    bool has_comment = false;
    std::size_t first = 0, last = 0;           // token index range [first, last)
    std::size_t start_line = 0, last_line = 0; // physical lines, from 0
};

class Style {
  public:
    Style(std::string_view text, const Lines& lines, const Tokenized& tokenized, Sink& sink)
        : text(text), lines(lines), toks(tokenized.tokens), sink(sink) {}

    std::string_view text;
    const Lines& lines;
    const std::vector<Token>& toks;
    Sink& sink;

    // Per physical line: whether it lies inside a multi-line string (not its last line).
    std::vector<char> in_string;
    // The first indentation character of the text (' ' or '\t'), 0 before any.
    char indent_char = 0;

    // State carried between logical lines.
    std::size_t indent_level = 0, previous_indent_level = 0;
    std::string previous_logical, previous_unindented_logical;
    std::size_t blank_lines = 0, blank_before = 0;
    // Start of the comment lines right above the current logical line (for blank-line fixes).
    std::optional<std::size_t> comment_block_start;
    bool seen_non_imports = false, seen_docstring = false;

    std::string_view tok_text(const Token& t) const {
        return text.substr(t.start, t.end - t.start);
    }
    // Source offset of an offset into the logical line.
    std::size_t to_source(const Logical& lg, std::size_t offset) const;
    // Line of the last byte of a token (its start line when it is empty).
    std::uint32_t end_line(const Token& t) const {
        return t.end > t.start ? static_cast<std::uint32_t>(lines.line_of(t.end - 1))
                               : t.start_line;
    }

    // ---- helpers for white-space fixes ----

    // The run of spaces and tabs at source offset `at` (forwards).
    std::size_t ws_end(std::size_t at) const;
    // The run of spaces and tabs ending at `at` (backwards), not past the line's start.
    std::size_t ws_begin(std::size_t at) const;
    bool only_ws(std::size_t a, std::size_t b) const;
    // Replaces the white space [a, b) with `with` when it is white space on one line that has
    // something before it.
    std::optional<Fix> ws_fix(std::size_t a, std::size_t b, std::string with) const;
};

} // namespace vor::python_lint::detail::style
