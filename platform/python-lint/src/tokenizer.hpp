#pragma once
// A Python tokenizer with the token kinds of the language's own tokenize module: positions in
// bytes, lines counted from 0. It never fails: text it cannot read becomes ErrorToken tokens.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vor::python_lint::detail {

enum class Tok : std::uint8_t {
    Name,
    Number,
    String,
    Op,
    Comment,
    Nl,
    Newline,
    Indent,
    Dedent,
    ErrorToken,
    EndMarker
};

struct Token {
    Tok kind;
    std::uint32_t start; // byte offset
    std::uint32_t end;   // byte offset, exclusive
    std::uint32_t start_line;
    std::uint32_t end_line;
};

// Byte offsets of line starts; a final line break opens no further line.
class Lines {
  public:
    explicit Lines(std::string_view text);
    std::size_t count() const { return starts_.size(); }
    std::uint32_t start(std::size_t line) const { return starts_[line]; }
    // End of the line's content (before its "\n" or "\r\n").
    std::uint32_t content_end(std::size_t line) const;
    // End of the line including its line break.
    std::uint32_t end(std::size_t line) const;
    std::size_t line_of(std::uint32_t offset) const;
    std::string_view content(std::size_t line) const;
    std::string_view with_break(std::size_t line) const;
    std::string_view text() const { return text_; }

  private:
    std::string_view text_;
    std::vector<std::uint32_t> starts_;
    mutable std::size_t hint_ = 0; // the line of the last lookup: lookups mostly move forward
};

struct Tokenized {
    std::vector<Token> tokens;
    bool error = false;     // unterminated string or bracket, bad dedent, stray character
    bool truncated = false; // more than `max_tokens`: the tokens after those are left out
};

// `storage` lends its capacity to the result (a caller tokenizing again and again passes back
// the last result's vector, so that memory is not claimed and given back each time).
Tokenized tokenize(std::string_view text, const Lines& lines, std::vector<Token> storage = {},
                   std::size_t max_tokens = SIZE_MAX);

inline bool is_name_start(unsigned char c) {
    return c == '_' || static_cast<unsigned>((c | 0x20) - 'a') < 26u || c >= 0x80;
}
inline bool is_name_char(unsigned char c) {
    return is_name_start(c) || (c >= '0' && c <= '9');
}

} // namespace vor::python_lint::detail
