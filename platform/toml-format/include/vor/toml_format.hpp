#pragma once
// A lossless TOML 1.0 parser and a formatter on top of it.
//
// Parsing keeps every byte of the input in a token (white space, line breaks and comments
// included), so the tokens' texts concatenated give the input back. Syntax errors are recorded
// with their byte range; parsing resumes at the next line, so one pass reports every broken
// line. Arrays and inline tables nest at most `max_depth` deep.
//
// Formatting rewrites the layout only: keys, tables and array elements stay in their order and
// every value is written as it stands. Style: `key = value`, nothing indented but the elements
// of expanded arrays (two spaces a level), comments after consecutive entries aligned, arrays
// on one line when that line fits the width and the array holds no comment, otherwise one
// element a line with a comma after each, at most two blank lines in a row, "\n" line breaks
// and a final "\n".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vor/result.hpp"

namespace vor::toml_format {

inline constexpr int max_depth = 128;

enum class TokenKind : std::uint8_t {
    Whitespace, // blanks and tabs
    Newline,    // "\n" or "\r\n"
    Comment,    // from "#" to the end of its line, line break excluded
    BareKey,
    BasicString,
    LiteralString,
    MultiLineBasicString,
    MultiLineLiteralString,
    Integer,
    Float,
    Boolean,
    DateTime,
    Equals,
    Period,
    Comma,
    BracketOpen,
    BracketClose,
    DoubleBracketOpen,
    DoubleBracketClose,
    BraceOpen,
    BraceClose,
    Error, // bytes skipped while recovering from a syntax error
};

struct Token {
    TokenKind kind;
    std::size_t start; // byte offsets, end exclusive
    std::size_t end;
};

enum class NodeKind : std::uint8_t {
    Root,
    Entry,       // children: Key, then the value
    Key,         // key parts, periods and the white space between them
    TableHeader, // children: Key
    ArrayHeader, // children: Key
    Value,       // one scalar token
    Array,       // children: the element values
    InlineTable, // children: Entry
    Error,       // a line that did not parse
};

// A node covers the tokens [first_token, end_token); its children lie inside that range, in
// order. Tokens inside the range that belong to no child (punctuation, white space, comments)
// are the node's own.
struct Node {
    NodeKind kind = NodeKind::Root;
    std::size_t first_token = 0;
    std::size_t end_token = 0;
    std::vector<Node> children;
};

struct SyntaxError {
    std::string message;
    std::size_t start; // byte offsets, end exclusive
    std::size_t end;
};

struct Parsed {
    std::vector<Token> tokens;
    Node root;
    std::vector<SyntaxError> errors; // in text order
};

// After `max_errors` syntax errors the rest of the text is not parsed: it becomes one Error
// node (a formatter that stops at the first error need not read every broken line).
Parsed parse(std::string_view text, std::size_t max_errors = SIZE_MAX);

struct Style {
    std::size_t indent_width = 2;
    std::size_t line_width = 80;
    std::size_t max_blank_lines = 2;
};

// Formats a text; fails with the first syntax error as "{message} ({start}..{end})".
Result<std::string> format(std::string_view text, const Style& style = {});

} // namespace vor::toml_format
