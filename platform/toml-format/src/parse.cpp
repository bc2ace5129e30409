/*
 * Scans TOML text in one forward pass with a recursive-descent Parser that tokenizes and builds
 * nodes at the same time. run() parses one line at a time. line() dispatches to comment(),
 * header() or entry(), and entry() reaches value(), which branches to the string scanners,
 * scalar(), array() or inline_table(). Every consumed byte is pushed as a token, and the free
 * functions above the class decide whether a scalar word is an integer, float or date-time. Fatal
 * problems go through fail(), which records a SyntaxError and throws Fail; run() catches it and
 * recover() turns the rest of the line into an Error node, while problems inside strings and
 * comments are only recorded with error().
 */
#include <algorithm>

#include "vor/toml_format.hpp"

namespace vor::toml_format {
namespace {

// A structural error, already recorded; parsing resumes at the next line.
struct Fail {};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_octal(char c) {
    return c >= '0' && c <= '7';
}
bool is_binary(char c) {
    return c == '0' || c == '1';
}
// ASCII only: no byte of a multi-byte UTF-8 character counts as a bare key character.
bool is_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '_' || c == '-';
}
// Characters that can make up a number, boolean or date-time.
bool is_scalar_char(char c) {
    // Includes letters, so words like inf, nan, true and date-times with T or Z are read whole;
    // whether the word is valid is decided afterwards.
    return is_bare_key_char(c) || c == '+' || c == '.' || c == ':';
}
// Tab is the only control character allowed; DEL and every other byte below 0x20, CR and LF
// included, count as control characters.
bool is_control(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7f;
}

// Digits accepted by `digit`, single underscores allowed between two of them. Returns the
// index after the run, or npos when `w` holds no such run at `i`.
template <class Pred> std::size_t digit_run(std::string_view w, std::size_t i, Pred digit) {
    // Examples: "1_000" gives 5; "1__0" stops at index 1; "1_" also stops at 1, leaving the
    // trailing underscore for the callers' full-length check to reject.
    if (i >= w.size() || !digit(w[i]))
        return std::string_view::npos;
    ++i;
    while (i < w.size()) {
        if (digit(w[i])) {
            ++i;
        } else if (w[i] == '_' && i + 1 < w.size() && digit(w[i + 1])) {
            i += 2;
        } else {
            break;
        }
    }
    return i;
}

// Decimal integer part without sign: "0", or digits not starting with 0.
std::size_t decimal_part(std::string_view w, std::size_t i) {
    // A leading 0 ends the part at once, so "007" gives 1 and fails the callers' full-length
    // check, while "0" and "0.5" pass.
    if (i < w.size() && w[i] == '0')
        return i + 1;
    return digit_run(w, i, is_digit);
}

bool is_integer(std::string_view w) {
    // Prefixed forms need at least one digit after the prefix and take no sign. "+0x1" falls to
    // the decimal branch, where "+0" stops before the x; "0x" alone does too.
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'o' || w[1] == 'b')) {
        auto pred = w[1] == 'x' ? is_hex : w[1] == 'o' ? is_octal : is_binary;
        return digit_run(w, 2, pred) == w.size();
    }
    std::size_t i = (!w.empty() && (w[0] == '+' || w[0] == '-')) ? 1 : 0;
    return decimal_part(w, i) == w.size();
}

bool is_float(std::string_view w) {
    std::size_t i = (!w.empty() && (w[0] == '+' || w[0] == '-')) ? 1 : 0;
    std::string_view rest = w.substr(i);
    // inf and nan may carry a sign, as in "-inf" or "+nan".
    if (rest == "inf" || rest == "nan")
        return true;
    // An integer part is required, so ".5" fails here. "5." fails below because digit_run finds no
    // digit after the period.
    i = decimal_part(w, i);
    if (i == std::string_view::npos)
        return false;
    bool fraction_or_exponent = false;
    if (i < w.size() && w[i] == '.') {
        i = digit_run(w, i + 1, is_digit);
        if (i == std::string_view::npos)
            return false;
        fraction_or_exponent = true;
    }
    if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
        ++i;
        if (i < w.size() && (w[i] == '+' || w[i] == '-'))
            ++i;
        i = digit_run(w, i, is_digit);
        if (i == std::string_view::npos)
            return false;
        fraction_or_exponent = true;
    }
    // A plain integer such as "12" has neither fraction nor exponent and is rejected; scalar()
    // tests is_integer first anyway.
    return fraction_or_exponent && i == w.size();
}

// Reads `n` digits at `i` as a number; -1 when they are not all digits.
int fixed_digits(std::string_view w, std::size_t i, std::size_t n) {
    // Running past the end also gives -1, so short words fail the date and time checks below
    // without reading out of range.
    if (i + n > w.size())
        return -1;
    int v = 0;
    for (std::size_t k = i; k < i + n; ++k) {
        if (!is_digit(w[k]))
            return -1;
        v = v * 10 + (w[k] - '0');
    }
    return v;
}

// YYYY-MM-DD at `i`; returns the index after it or npos.
std::size_t date_at(std::string_view w, std::size_t i) {
    int year = fixed_digits(w, i, 4);
    // Each separator index is checked against the size before it is read.
    if (year < 0 || i + 4 >= w.size() || w[i + 4] != '-')
        return std::string_view::npos;
    int month = fixed_digits(w, i + 5, 2);
    if (month < 1 || month > 12 || i + 7 >= w.size() || w[i + 7] != '-')
        return std::string_view::npos;
    int day = fixed_digits(w, i + 8, 2);
    // The table allows February 29, and the leap rule lowers it to 28: 2023-02-29 fails,
    // 2000-02-29 passes (divisible by 400), 1900-02-29 fails.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int limit = month == 2 && !leap ? 28 : days[month - 1];
    if (day < 1 || day > limit)
        return std::string_view::npos;
    return i + 10;
}

// HH:MM:SS with an optional fraction at `i`; returns the index after it or npos.
std::size_t time_at(std::string_view w, std::size_t i) {
    int hour = fixed_digits(w, i, 2);
    if (hour < 0 || hour > 23 || i + 2 >= w.size() || w[i + 2] != ':')
        return std::string_view::npos;
    int minute = fixed_digits(w, i + 3, 2);
    if (minute < 0 || minute > 59 || i + 5 >= w.size() || w[i + 5] != ':')
        return std::string_view::npos;
    int second = fixed_digits(w, i + 6, 2);
    // Seconds go up to 60 to allow a leap second.
    if (second < 0 || second > 60)
        return std::string_view::npos;
    i += 8;
    // A fraction needs at least one digit and may have any number of them; "07:32:00." fails.
    if (i < w.size() && w[i] == '.') {
        std::size_t j = i + 1;
        while (j < w.size() && is_digit(w[j]))
            ++j;
        if (j == i + 1)
            return std::string_view::npos;
        i = j;
    }
    return i;
}

bool is_date_time(std::string_view w) {
    // Without a leading date, the word must be a local time alone. With a date, it may end there,
    // or continue with T, t or a blank and a time, then end, end with Z, or end with an offset
    // such as +05:30.
    std::size_t i = date_at(w, 0);
    if (i == std::string_view::npos)
        return time_at(w, 0) == w.size();
    if (i == w.size())
        return true;
    if (w[i] != 'T' && w[i] != 't' && w[i] != ' ')
        return false;
    i = time_at(w, i + 1);
    if (i == std::string_view::npos)
        return false;
    if (i == w.size())
        return true;
    if ((w[i] == 'Z' || w[i] == 'z') && i + 1 == w.size())
        return true;
    if (w[i] != '+' && w[i] != '-')
        return false;
    // The offset must be exactly ±HH:MM. i + 6 == size is checked first, so w[i + 3] is only read
    // when it exists.
    int hour = fixed_digits(w, i + 1, 2);
    int minute = fixed_digits(w, i + 4, 2);
    return i + 6 == w.size() && w[i + 3] == ':' && hour >= 0 && hour <= 23 && minute >= 0 &&
           minute <= 59;
}

// Shapes that can only be meant as a date or a time.
bool looks_like_date_time(std::string_view w) {
    // Only picks the error message: "2023-13-01" starts with four digits and '-', so it is
    // reported as an invalid date-time rather than an invalid value.
    return (w.size() >= 5 && fixed_digits(w, 0, 4) >= 0 && w[4] == '-') ||
           (w.size() >= 3 && fixed_digits(w, 0, 2) >= 0 && w[2] == ':');
}

class Parser {
  public:
    Parser(std::string_view text, std::size_t max_errors) : s_(text), max_errors_(max_errors) {}

    Parsed run() {
        out_.root.kind = NodeKind::Root;
        while (!at_end()) {
            // first marks where the current line's tokens begin, so recover() can wrap everything
            // the failed line produced, including tokens pushed before the failure.
            std::size_t first = out_.tokens.size();
            try {
                line();
            } catch (const Fail&) {
                recover(first);
                // Once the recorded errors, non-fatal ones included, reach max_errors, the rest of
                // the text becomes one Error token and the loop ends. With format()'s limit of 1,
                // this happens after the first fatal error.
                if (out_.errors.size() >= max_errors_)
                    rest_as_error();
            }
        }
        out_.root.end_token = out_.tokens.size();
        // Errors are recorded as they are found, not in text order: a string can record a bad
        // escape and then fail as unterminated with a range starting at the earlier opening quote.
        // Sorting by start restores text order, and errors with equal starts keep their recording
        // order.
        std::stable_sort(
            out_.errors.begin(), out_.errors.end(),
            [](const SyntaxError& a, const SyntaxError& b) { return a.start < b.start; });
        return std::move(out_);
    }

  private:
    std::string_view s_;
    std::size_t max_errors_;
    std::size_t pos_ = 0;
    Parsed out_;

    // The rest of the text, not looked at, as one more Error node.
    void rest_as_error() {
        if (at_end())
            return;
        std::size_t first = out_.tokens.size(), start = pos_;
        // Moving pos_ to the end before pushing makes one token over all remaining bytes.
        pos_ = s_.size();
        push(TokenKind::Error, start);
        out_.root.children.push_back(Node{NodeKind::Error, first, out_.tokens.size(), {}});
    }

    bool at_end() const { return pos_ >= s_.size(); }
    // Returns '\0' past the end, so lookahead such as peek(2) never reads out of range.
    char peek(std::size_t k = 0) const { return pos_ + k < s_.size() ? s_[pos_ + k] : '\0'; }
    // A lone "\r" is not a line break: line_end() fails on it, and comments and strings record it
    // as a control character.
    bool at_newline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }
    // The end of the (UTF-8) character at `p`, for error ranges.
    std::size_t char_end(std::size_t p) const {
        if (p >= s_.size())
            return s_.size();
        auto c = static_cast<unsigned char>(s_[p]);
        // The lead byte gives the length: 0xC3 starts 2 bytes, 0xE2 3 and 0xF0 4. A continuation
        // or invalid byte counts as 1, and the result is clamped so that a truncated character
        // ends at the text end.
        std::size_t len = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 1;
        return std::min(p + len, s_.size());
    }

    // Tokens are contiguous: each starts where the previous one ended.
    void push(TokenKind kind, std::size_t start) { out_.tokens.push_back({kind, start, pos_}); }
    void error(std::string message, std::size_t start, std::size_t end) {
        out_.errors.push_back({std::move(message), start, end});
    }
    [[noreturn]] void fail(std::string message, std::size_t start, std::size_t end) {
        error(std::move(message), start, end);
        throw Fail{};
    }
    [[noreturn]] void fail_here(std::string message) {
        fail(std::move(message), pos_, char_end(pos_));
    }

    // Skips the rest of a broken line as one error token; the line becomes an Error node.
    void recover(std::size_t first) {
        // Restarts at the end of the last token, not at pos_, so bytes a scanner read without
        // pushing become part of the Error token and the tokens stay contiguous. A "\r" before the
        // "\n" stays in the Error token; the "\n" itself becomes a Newline token.
        pos_ = out_.tokens.empty() ? 0 : out_.tokens.back().end;
        std::size_t start = pos_;
        while (!at_end() && s_[pos_] != '\n')
            ++pos_;
        if (pos_ > start)
            push(TokenKind::Error, start);
        if (!at_end()) {
            start = pos_++;
            push(TokenKind::Newline, start);
        }
        // An entry or header whose line_end() failed was already added to the root's children, so
        // it is removed; the whole line, from its leading white space, becomes one Error node.
        // Example: in `a = 1 x`, the Entry for `a = 1` is replaced when "expected a line break" is
        // raised at x.
        auto& kids = out_.root.children;
        while (!kids.empty() && kids.back().first_token >= first)
            kids.pop_back();
        kids.push_back(Node{NodeKind::Error, first, out_.tokens.size(), {}});
    }

    void ws() {
        std::size_t start = pos_;
        while (peek() == ' ' || peek() == '\t')
            ++pos_;
        if (pos_ > start)
            push(TokenKind::Whitespace, start);
    }

    void newline() {
        std::size_t start = pos_;
        // Only called at a line break, so a "\r" here is always followed by "\n" and the token is
        // 2 bytes.
        pos_ += peek() == '\r' ? 2 : 1;
        push(TokenKind::Newline, start);
    }

    void comment() {
        std::size_t start = pos_++;
        // Stops before "\n" or "\r\n", leaving the break to the caller. A lone "\r" stays in the
        // comment and is recorded as a control character without ending the scan.
        while (!at_end() && s_[pos_] != '\n' && !at_newline()) {
            if (is_control(static_cast<unsigned char>(s_[pos_])))
                error("control character in comment", pos_, pos_ + 1);
            ++pos_;
        }
        push(TokenKind::Comment, start);
    }

    // White space, line breaks and comments, as allowed between array elements.
    void trivia() {
        // Used only inside arrays, which is why arrays may span lines and hold comments while
        // inline tables, which only call ws(), may not.
        for (;;) {
            ws();
            if (at_newline())
                newline();
            else if (peek() == '#')
                comment();
            else
                return;
        }
    }

    void line_end() {
        ws();
        if (peek() == '#')
            comment();
        // A missing final line break is allowed: the text may end right after an entry, header or
        // comment.
        if (at_end())
            return;
        if (at_newline()) {
            newline();
            return;
        }
        // A lone "\r" gets its own message; anything else left on the line, such as a second
        // value, is "expected a line break".
        if (peek() == '\r')
            fail_here("carriage return without a line feed");
        fail_here("expected a line break");
    }

    void line() {
        ws();
        if (at_end())
            return;
        if (at_newline()) {
            newline();
            return;
        }
        if (peek() == '#') {
            comment();
        } else if (peek() == '[') {
            // The node is pushed before line_end() runs; if line_end() then fails, recover() takes
            // it out again.
            out_.root.children.push_back(header());
        } else {
            out_.root.children.push_back(entry(0));
        }
        line_end();
    }

    Node header() {
        // Only the byte right after the first bracket decides, so `[ [a]]` is a table header whose
        // key fails with "expected a key".
        bool array = peek(1) == '[';
        std::size_t start = pos_;
        pos_ += array ? 2 : 1;
        push(array ? TokenKind::DoubleBracketOpen : TokenKind::BracketOpen, start);
        // first_token is the bracket token just pushed, so the header node covers both its
        // brackets.
        Node h{
            array ? NodeKind::ArrayHeader : NodeKind::TableHeader, out_.tokens.size() - 1, 0, {}};
        ws();
        h.children.push_back(key());
        ws();
        start = pos_;
        if (array) {
            if (peek() != ']' || peek(1) != ']')
                fail_here("expected `]]`");
            pos_ += 2;
            push(TokenKind::DoubleBracketClose, start);
        } else {
            if (peek() != ']')
                fail_here("expected `]`");
            ++pos_;
            push(TokenKind::BracketClose, start);
        }
        h.end_token = out_.tokens.size();
        return h;
    }

    Node key() {
        Node k{NodeKind::Key, out_.tokens.size(), 0, {}};
        key_part();
        for (;;) {
            // A period may follow after white space; otherwise the white space is not the key's.
            std::size_t look = pos_;
            // Example: in `a . b = 1` the blanks around the period belong to the Key. In `a = 1`
            // the blank before `=` is pushed by entry() and lies in the Entry, outside the Key.
            while (look < s_.size() && (s_[look] == ' ' || s_[look] == '\t'))
                ++look;
            if (look >= s_.size() || s_[look] != '.')
                break;
            ws();
            std::size_t start = pos_++;
            push(TokenKind::Period, start);
            ws();
            key_part();
        }
        k.end_token = out_.tokens.size();
        return k;
    }

    void key_part() {
        std::size_t start = pos_;
        char c = peek();
        // Quoted keys reuse the string scanners, so the same escape and control-character checks
        // apply; a quoted part may be empty, as in `"" = 1`.
        if (c == '"') {
            if (peek(1) == '"' && peek(2) == '"')
                fail("a key cannot be a multi-line string", pos_, pos_ + 3);
            basic_string();
        } else if (c == '\'') {
            if (peek(1) == '\'' && peek(2) == '\'')
                fail("a key cannot be a multi-line string", pos_, pos_ + 3);
            literal_string();
        } else if (is_bare_key_char(c)) {
            // Any run of bare key characters is a key, so `1234`, `-` or `true` alone are valid
            // keys.
            while (is_bare_key_char(peek()))
                ++pos_;
            push(TokenKind::BareKey, start);
        } else {
            fail_here("expected a key");
        }
    }

    // depth is the nesting of the enclosing inline table, 0 at the top level. value() adds one for
    // each array or inline table it opens, so the 128th nested level is accepted and the 129th
    // fails.
    Node entry(int depth) {
        Node e{NodeKind::Entry, out_.tokens.size(), 0, {}};
        e.children.push_back(key());
        ws();
        if (peek() != '=')
            fail_here("expected `=`");
        std::size_t start = pos_++;
        push(TokenKind::Equals, start);
        ws();
        e.children.push_back(value(depth));
        e.end_token = out_.tokens.size();
        return e;
    }

    Node value(int depth) {
        // The first byte picks the parser; anything other than a bracket, brace or quote is read
        // as a bare scalar word.
        char c = peek();
        if (c == '[')
            return array(depth + 1);
        if (c == '{')
            return inline_table(depth + 1);
        Node v{NodeKind::Value, out_.tokens.size(), 0, {}};
        if (c == '"') {
            if (peek(1) == '"' && peek(2) == '"')
                multi_line_string('"', TokenKind::MultiLineBasicString);
            else
                basic_string();
        } else if (c == '\'') {
            if (peek(1) == '\'' && peek(2) == '\'')
                multi_line_string('\'', TokenKind::MultiLineLiteralString);
            else
                literal_string();
        } else {
            scalar();
        }
        v.end_token = out_.tokens.size();
        return v;
    }

    void scalar() {
        std::size_t start = pos_;
        // Reads a greedy run before deciding the kind, so `a = 1x` is rejected as the single word
        // "1x" with an error range covering both bytes.
        while (is_scalar_char(peek()))
            ++pos_;
        // A date and a time may be separated by a blank.
        if (pos_ - start == 10 && date_at(s_.substr(start, 10), 0) == 10 && peek() == ' ' &&
            is_digit(peek(1)) && is_digit(peek(2)) && peek(3) == ':') {
            // Example: "1979-05-27 07:32:00Z" first stops at the blank after 10 bytes; the valid
            // date and " 07:" after it let the blank and the time join the word. "2020-01-01 #
            // note" is not extended.
            ++pos_;
            while (is_scalar_char(peek()))
                ++pos_;
        }
        // Nothing readable, as in `a =` at the end of a line or `a = ]`, fails with "expected a
        // value" at the current character.
        if (pos_ == start)
            fail_here("expected a value");
        std::string_view w = s_.substr(start, pos_ - start);
        // Booleans and integers are tested before floats and date-times, and each predicate needs
        // the whole word, so "1e5" is a Float and "1979-05-27" a DateTime.
        TokenKind kind;
        if (w == "true" || w == "false")
            kind = TokenKind::Boolean;
        else if (is_integer(w))
            kind = TokenKind::Integer;
        else if (is_float(w))
            kind = TokenKind::Float;
        else if (is_date_time(w))
            kind = TokenKind::DateTime;
        else
            fail(looks_like_date_time(w) ? "invalid date-time" : "invalid value", start, pos_);
        push(kind, start);
    }

    // An escape sequence after a backslash at pos_; bad ones are recorded, not fatal.
    void escape() {
        // pos_ is at the backslash; start keeps it so that every error range begins there.
        std::size_t start = pos_++;
        char e = peek();
        switch (e) {
        case 'b':
        case 't':
        case 'n':
        case 'f':
        case 'r':
        case '"':
        case '\\':
            ++pos_;
            return;
        case 'u':
        case 'U': {
            std::size_t n = e == 'u' ? 4 : 8;
            ++pos_;
            unsigned long cp = 0;
            std::size_t got = 0;
            while (got < n && is_hex(peek())) {
                char h = peek();
                // (h | 0x20) lowercases A to F, so one formula covers both cases.
                cp = cp * 16 +
                     static_cast<unsigned long>(is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
                ++pos_;
                ++got;
            }
            if (got < n || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
                error("invalid unicode escape", start, pos_);
            return;
        }
        default:
            // A backslash right before a line break or the end consumes nothing more; the string
            // scanner then sees the break or the end itself.
            if (at_end() || at_newline()) {
                error("invalid escape sequence", start, pos_);
                return;
            }
            // Otherwise the whole UTF-8 character after the backslash is skipped and included in
            // the error range.
            pos_ = char_end(pos_);
            error("invalid escape sequence", start, pos_);
        }
    }

    void basic_string() {
        std::size_t start = pos_++;
        for (;;) {
            // Single-line only: a line break or the end fails with a range from the opening quote
            // to that point. Bad escapes and control characters are only recorded, so the scan
            // goes on to the closing quote.
            if (at_end() || s_[pos_] == '\n' || at_newline())
                fail("unterminated string", start, pos_);
            char c = s_[pos_];
            if (c == '"') {
                ++pos_;
                break;
            }
            if (c == '\\') {
                escape();
                continue;
            }
            if (is_control(static_cast<unsigned char>(c)))
                error("control character in string", pos_, pos_ + 1);
            ++pos_;
        }
        push(TokenKind::BasicString, start);
    }

    // No escapes: a backslash is ordinary content, and the first single quote closes the string.
    void literal_string() {
        std::size_t start = pos_++;
        for (;;) {
            if (at_end() || s_[pos_] == '\n' || at_newline())
                fail("unterminated string", start, pos_);
            char c = s_[pos_];
            if (c == '\'') {
                ++pos_;
                break;
            }
            if (is_control(static_cast<unsigned char>(c)))
                error("control character in string", pos_, pos_ + 1);
            ++pos_;
        }
        push(TokenKind::LiteralString, start);
    }

    void multi_line_string(char quote, TokenKind kind) {
        std::size_t start = pos_;
        pos_ += 3;
        for (;;) {
            // The unterminated error covers only the three opening quotes, since the string ran to
            // the end of the text.
            if (at_end())
                fail("unterminated multi-line string", start, start + 3);
            char c = s_[pos_];
            if (c == quote) {
                std::size_t run = 0;
                while (peek(run) == quote)
                    ++run;
                // Example: `"""a"""""` ends with a run of five after a; all five are consumed, so
                // the content ends with two quotes. A run of one or two is content, and a run
                // longer than five leaves its extra quotes after the string.
                if (run >= 3) {
                    // Up to two quotes right before the closing three belong to the content.
                    pos_ += std::min<std::size_t>(run, 5);
                    break;
                }
                pos_ += run;
            } else if (c == '\\' && quote == '"') {
                // A backslash followed only by blanks and then a line break is a line-ending
                // backslash. Only the backslash is consumed here; the blanks and the break are
                // read by later iterations. Literal multi-line strings take no escapes, so their
                // backslashes are plain content.
                std::size_t look = pos_ + 1;
                while (look < s_.size() && (s_[look] == ' ' || s_[look] == '\t'))
                    ++look;
                bool line_ending = look < s_.size() &&
                                   (s_[look] == '\n' || (s_[look] == '\r' && look + 1 < s_.size() &&
                                                         s_[look + 1] == '\n'));
                if (line_ending)
                    ++pos_;
                else
                    escape();
            } else if (c == '\n' || at_newline()) {
                // Line breaks are content; a lone "\r" is not at_newline() and falls through to
                // the control-character check.
                pos_ += c == '\r' ? 2 : 1;
            } else {
                if (is_control(static_cast<unsigned char>(c)))
                    error("control character in string", pos_, pos_ + 1);
                ++pos_;
            }
        }
        push(kind, start);
    }

    Node array(int depth) {
        std::size_t open = pos_;
        // The error range is the opening bracket.
        if (depth > max_depth)
            fail("nesting too deep", open, open + 1);
        Node a{NodeKind::Array, out_.tokens.size(), 0, {}};
        ++pos_;
        push(TokenKind::BracketOpen, open);
        trivia();
        // Trivia around elements and commas lets arrays span lines and hold comments. A comma
        // right before ']' ends the loop at the condition, so a trailing comma is accepted.
        while (peek() != ']' || at_end()) {
            if (at_end())
                fail("unclosed array", open, open + 1);
            a.children.push_back(value(depth));
            trivia();
            if (peek() == ',') {
                std::size_t start = pos_++;
                push(TokenKind::Comma, start);
                trivia();
                continue;
            }
            if (peek() == ']' && !at_end())
                break;
            // Because line breaks are trivia here, "unclosed array" is only reported at the end of
            // the text. `a = [1` followed by a line `b = 2` fails at b with "expected `,` or `]`".
            if (at_end())
                fail("unclosed array", open, open + 1);
            fail_here("expected `,` or `]`");
        }
        std::size_t start = pos_++;
        push(TokenKind::BracketClose, start);
        a.end_token = out_.tokens.size();
        return a;
    }

    Node inline_table(int depth) {
        std::size_t open = pos_;
        if (depth > max_depth)
            fail("nesting too deep", open, open + 1);
        Node t{NodeKind::InlineTable, out_.tokens.size(), 0, {}};
        ++pos_;
        push(TokenKind::BraceOpen, open);
        // Only blanks are skipped inside braces, so a line break or comment inside an inline table
        // fails as unclosed or unexpected.
        ws();
        if (peek() != '}') {
            for (;;) {
                t.children.push_back(entry(depth));
                ws();
                if (peek() == ',') {
                    std::size_t start = pos_++;
                    push(TokenKind::Comma, start);
                    ws();
                    // Unlike arrays, inline tables take no trailing comma; the error points at the
                    // closing brace.
                    if (peek() == '}')
                        fail_here("trailing comma in inline table");
                    continue;
                }
                if (peek() == '}')
                    break;
                // The unclosed error covers the opening brace, since a line break or the end came
                // before any `}`.
                if (at_end() || at_newline())
                    fail("unclosed inline table", open, open + 1);
                fail_here("expected `,` or `}`");
            }
        }
        std::size_t start = pos_++;
        push(TokenKind::BraceClose, start);
        t.end_token = out_.tokens.size();
        return t;
    }
};

} // namespace

Parsed parse(std::string_view text, std::size_t max_errors) {
    return Parser(text, max_errors).run();
}

} // namespace vor::toml_format
