/*
 * Turns Python source text into a flat token list modeled on the language's own tokenize module,
 * plus a line table that maps byte offsets to 0-based lines. Lines is built once from the text and
 * must be handed to tokenize for that same text, because every emitted token asks it for its start
 * and end line. The internal Tokenizer walks the text once: a line-start pass measures indentation
 * and handles blank or comment-only lines, then an inner loop dispatches on the next byte to
 * strings, names, numbers or operators. Bracket depth, a continuation flag and an indentation
 * stack carry state across lines and decide between Newline and Nl and which Indent or Dedent
 * tokens go out. Malformed input never stops the scan; it yields ErrorToken tokens and sets the
 * error flag.
 */
#include "tokenizer.hpp"

#include <algorithm>
#include <cstring>

namespace vor::python_lint::detail {

// A break that is the last byte opens no line, so "a\nb\n" gives starts {0, 2} and two lines, and
// empty text still has one line starting at 0.
Lines::Lines(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && i + 1 < text.size())
            starts_.push_back(static_cast<std::uint32_t>(i + 1));
}

// The last line runs to the end of the text, so its end includes any final break.
std::uint32_t Lines::end(std::size_t line) const {
    return line + 1 < starts_.size() ? starts_[line + 1] : static_cast<std::uint32_t>(text_.size());
}

std::uint32_t Lines::content_end(std::size_t line) const {
    std::uint32_t e = end(line);
    if (e > starts_[line] && text_[e - 1] == '\n') {
        --e;
        if (e > starts_[line] && text_[e - 1] == '\r')
            --e;
    }
    return e;
}

// The line of the previous lookup and the one after it are tried before a binary search. Because
// starts_[0] is 0, upper_bound never returns the first element, so the minus one stays in range;
// offsets past the text map to the last line. Both paths store the answer in hint_, written even
// through this const method.
std::size_t Lines::line_of(std::uint32_t offset) const {
    std::size_t h = hint_;
    if (h < starts_.size() && starts_[h] <= offset) {
        if (h + 1 == starts_.size() || offset < starts_[h + 1])
            return h;
        if (h + 2 == starts_.size() || offset < starts_[h + 2])
            return hint_ = h + 1;
    }
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return hint_ = static_cast<std::size_t>(it - starts_.begin()) - 1;
}

std::string_view Lines::content(std::size_t line) const {
    return text_.substr(starts_[line], content_end(line) - starts_[line]);
}

std::string_view Lines::with_break(std::size_t line) const {
    return text_.substr(starts_[line], end(line) - starts_[line]);
}

namespace {

// run moves the token vector out, so each instance serves a single run.
class Tokenizer {
  public:
    Tokenizer(std::string_view text, const Lines& lines, std::vector<Token> storage,
              std::size_t max_tokens)
        : s_(text), lines_(lines), max_tokens_(max_tokens), tokens_(std::move(storage)) {}

    // Each pass of the outer loop covers one physical line; indentation is measured only when a
    // new logical line starts, that is outside brackets and not after a backslash continuation.
    Tokenized run() {
        std::size_t n = s_.size();
        bool at_line_start = true;
        while (pos_ < n && !truncated_) {
            // Blank and comment-only lines return false after emitting their own Comment and Nl
            // tokens, so the loop restarts at the next line without touching indentation.
            if (at_line_start && paren_ == 0 && !continued_) {
                if (!line_start()) {
                    at_line_start = true;
                    continue;
                }
            }
            at_line_start = false;
            continued_ = false;
            // Tokens up to the end of this physical line.
            while (pos_ < n) {
                char c = s_[pos_];
                if (c == ' ' || c == '\t' || c == '\f') {
                    ++pos_;
                    continue;
                }
                // The "\r" of "\r\n" is skipped so the break token covers only the "\n"; a lone
                // "\r" falls through to op and becomes an ErrorToken.
                if (c == '\r' && pos_ + 1 < n && s_[pos_ + 1] == '\n') {
                    ++pos_;
                    continue;
                }
                // Inside brackets, or when the line held no token but comments, the break is Nl
                // and ends no statement; otherwise it is Newline. Comments never set
                // seen_token_on_line_.
                if (c == '\n') {
                    bool blank = !seen_token_on_line_;
                    emit(paren_ > 0 || blank ? Tok::Nl : Tok::Newline, pos_, pos_ + 1);
                    ++pos_;
                    seen_token_on_line_ = false;
                    at_line_start = true;
                    break;
                }
                if (c == '#') {
                    std::size_t e = pos_;
                    while (e < n && s_[e] != '\n' &&
                           !(s_[e] == '\r' && e + 1 < n && s_[e + 1] == '\n'))
                        ++e;
                    emit(Tok::Comment, pos_, e);
                    pos_ = e;
                    continue;
                }
                // A backslash before either form of break joins the next physical line: continued_
                // makes the next pass skip indentation, and seen_token_on_line_ is kept so the
                // joined lines form one logical line. Any other backslash is a one-byte
                // ErrorToken.
                if (c == '\\') {
                    std::size_t e = pos_ + 1;
                    if (e < n && s_[e] == '\r' && e + 1 < n && s_[e + 1] == '\n')
                        ++e;
                    if (e < n && s_[e] == '\n') {
                        pos_ = e + 1;
                        continued_ = true;
                        at_line_start = true;
                        break;
                    }
                    if (e >= n) { // backslash at the end of the text
                        error_ = true;
                        emit(Tok::ErrorToken, pos_, e);
                        pos_ = e;
                        continue;
                    }
                    error_ = true;
                    emit(Tok::ErrorToken, pos_, pos_ + 1);
                    ++pos_;
                    continue;
                }
                seen_token_on_line_ = true;
                // Tried before names so that a prefixed literal such as rb'x' is not read as the
                // name rb.
                if (string_start())
                    continue;
                auto uc = static_cast<unsigned char>(c);
                if (is_name_start(uc)) {
                    std::size_t e = pos_ + 1;
                    while (e < n && is_name_char(static_cast<unsigned char>(s_[e])))
                        ++e;
                    emit(Tok::Name, pos_, e);
                    pos_ = e;
                    continue;
                }
                // A leading dot counts as a number only when a digit follows, so ".5" is a number
                // while "x.y" gives an operator.
                if ((c >= '0' && c <= '9') ||
                    (c == '.' && pos_ + 1 < n && s_[pos_ + 1] >= '0' && s_[pos_ + 1] <= '9')) {
                    number();
                    continue;
                }
                op();
            }
            // A continuation at the very end of the text leaves continued_ set, which marks an
            // error below.
            if (continued_ && pos_ >= n)
                break;
        }
        // Text that does not end with a break gets a zero-width closing token at its end: Newline
        // if the last logical line held code, Nl if it held only comments or is still inside
        // brackets. The backward scan stops at the previous break token.
        if (!tokens_.empty()) {
            // A last line without a line break still ends its statement.
            const Token& last = tokens_.back();
            if (last.kind != Tok::Newline && last.kind != Tok::Nl && last.kind != Tok::Dedent &&
                last.kind != Tok::Indent) {
                auto e = static_cast<std::uint32_t>(n);
                bool only_comment = true;
                for (auto it = tokens_.rbegin(); it != tokens_.rend(); ++it) {
                    if (it->kind == Tok::Newline || it->kind == Tok::Nl)
                        break;
                    if (it->kind != Tok::Comment)
                        only_comment = false;
                }
                emit(only_comment || paren_ > 0 ? Tok::Nl : Tok::Newline, e, e);
            }
        }
        if (paren_ > 0 || continued_)
            error_ = true;
        // One Dedent per open level; indents_ keeps its base 0, which needs none.
        for (std::size_t i = 1; i < indents_.size(); ++i)
            emit(Tok::Dedent, n, n);
        // Under truncation these closing tokens are dropped like any other, so a truncated result
        // can lack EndMarker.
        emit(Tok::EndMarker, n, n);
        return Tokenized{std::move(tokens_), error_, truncated_};
    }

  private:
    std::string_view s_;
    const Lines& lines_;
    std::size_t pos_ = 0;
    // Open bracket depth; while positive, breaks are Nl and indentation is not measured.
    int paren_ = 0;
    bool continued_ = false;
    bool seen_token_on_line_ = false;
    bool error_ = false;
    std::size_t max_tokens_;
    bool truncated_ = false;
    // Indentation columns, strictly increasing from the base 0.
    std::vector<std::uint32_t> indents_{0};
    std::vector<Token> tokens_;

    // Once max_tokens_ is reached every further token is dropped and truncated_ set; scanning
    // stops only at the next outer loop check. A zero-width token takes its start line as end
    // line; otherwise the end line is that of its last byte, so a break token stays on the line it
    // ends.
    void emit(Tok kind, std::size_t start, std::size_t end) {
        if (tokens_.size() >= max_tokens_) {
            truncated_ = true;
            return;
        }
        auto st = static_cast<std::uint32_t>(start), en = static_cast<std::uint32_t>(end);
        std::uint32_t sl = static_cast<std::uint32_t>(lines_.line_of(st));
        std::uint32_t el = en > st ? static_cast<std::uint32_t>(lines_.line_of(en - 1)) : sl;
        tokens_.push_back(Token{kind, st, en, sl, el});
    }

    // Indentation at the start of a logical line. Returns false when the line was blank or a
    // comment (its tokens emitted, position after it).
    bool line_start() {
        std::size_t n = s_.size();
        // Tabs advance to the next multiple of 8 and form feeds reset the column: "  \tx" has
        // column 8, "\f  x" column 2.
        std::uint32_t col = 0;
        std::size_t p = pos_;
        while (p < n) {
            char c = s_[p];
            if (c == ' ')
                ++col;
            else if (c == '\t')
                col = (col / 8 + 1) * 8;
            else if (c == '\f')
                col = 0;
            else
                break;
            ++p;
        }
        // Whitespace up to the end of the text emits nothing; pos_ at n ends the run loop.
        if (p >= n) { // trailing white space at the end of the text
            pos_ = p;
            return true;
        }
        char c = s_[p];
        // Blank or comment-only lines emit an optional Comment, then Nl on the "\n" (zero-width at
        // end of text), and leave the indentation stack alone.
        if (c == '#' || c == '\n' || (c == '\r' && p + 1 < n && s_[p + 1] == '\n')) {
            pos_ = p;
            if (c == '#') {
                std::size_t e = p;
                while (e < n && s_[e] != '\n' && !(s_[e] == '\r' && e + 1 < n && s_[e + 1] == '\n'))
                    ++e;
                emit(Tok::Comment, p, e);
                p = e;
            }
            if (p < n && s_[p] == '\r')
                ++p;
            if (p < n) {
                emit(Tok::Nl, p, p + 1);
                ++p;
            } else {
                emit(Tok::Nl, p, p);
            }
            pos_ = p;
            return false;
        }
        // Indent spans the leading whitespace. On a dedent one Dedent goes out per popped level,
        // and a column between levels is an error: with stack {0, 4, 8} and column 2, both 8 and 4
        // are popped, two Dedents are emitted, and 2 differs from 0.
        std::size_t line_begin = pos_;
        if (col > indents_.back()) {
            indents_.push_back(col);
            emit(Tok::Indent, line_begin, p);
        } else {
            while (col < indents_.back()) {
                indents_.pop_back();
                emit(Tok::Dedent, p, p);
            }
            if (col != indents_.back())
                error_ = true;
        }
        pos_ = p;
        return true;
    }

    // Returns false with pos_ unchanged when no quote follows at most two letters from the prefix
    // set; the caller then reads a name. The '\0' test is needed because strchr also matches the
    // set's terminator.
    bool string_start() {
        std::size_t n = s_.size();
        std::size_t p = pos_;
        // Up to two prefix letters.
        while (p < n && p - pos_ < 2 && std::strchr("rRbBuUfF", s_[p]) && s_[p] != '\0')
            ++p;
        if (p >= n || (s_[p] != '\'' && s_[p] != '"'))
            return false;
        char q = s_[p];
        // "''x" is the empty literal "''" followed by a name, since triple needs the third byte to
        // be a quote as well.
        bool triple = p + 2 < n && s_[p + 1] == q && s_[p + 2] == q;
        std::size_t e = p + (triple ? 3 : 1);
        while (e < n) {
            char c = s_[e];
            // A backslash skips the next byte whatever it is, so an escaped quote or break does
            // not end the literal; stepping past the end falls through to the unterminated case.
            if (c == '\\') {
                e += 2;
                continue;
            }
            if (triple) {
                if (c == q && e + 2 < n && s_[e + 1] == q && s_[e + 2] == q) {
                    e += 3;
                    emit(Tok::String, pos_, e);
                    pos_ = e;
                    return true;
                }
            } else {
                if (c == q) {
                    ++e;
                    emit(Tok::String, pos_, e);
                    pos_ = e;
                    return true;
                }
                // Single-quoted literals cannot cross an unescaped "\n".
                if (c == '\n')
                    break;
            }
            ++e;
        }
        // Unterminated: the rest of the line (or of the text) is an error token.
        error_ = true;
        // The error token covers only the rest of the current physical line, even for an
        // unterminated triple-quoted literal, leaves out a "\r" before the break, and keeps at
        // least one byte so the scan advances.
        std::size_t stop = pos_;
        while (stop < n && s_[stop] != '\n')
            ++stop;
        if (stop > 0 && s_[stop - 1] == '\r')
            --stop;
        emit(Tok::ErrorToken, pos_, std::max(stop, pos_ + 1));
        pos_ = std::max(stop, pos_ + 1);
        return true;
    }

    // Greedy: digits, ASCII letters, '_' and '.' all continue the token, so "1_000", "0x1F",
    // "1.5j" and also "1.2.3" are single tokens. A sign is taken only right after e or E outside a
    // hex literal: "1e-5" is one token, while "0x1e+5" splits into "0x1e", "+" and "5".
    void number() {
        std::size_t n = s_.size();
        std::size_t e = pos_;
        while (e < n) {
            char c = s_[e];
            if ((c >= '0' && c <= '9') || static_cast<unsigned>((c | 0x20) - 'a') < 26u ||
                c == '_' || c == '.') {
                char lower = static_cast<char>(c | 0x20);
                ++e;
                bool hex = e - pos_ >= 2 && (s_[pos_ + 1] | 0x20) == 'x' && s_[pos_] == '0';
                if (lower == 'e' && !hex && e < n && (s_[e] == '+' || s_[e] == '-'))
                    ++e;
                continue;
            }
            break;
        }
        emit(Tok::Number, pos_, e);
        pos_ = e;
    }

    // Longest match: three-character forms are tried before two-character ones, then single
    // characters; "!" alone, "$", "?" and other bytes outside these sets become a one-byte
    // ErrorToken.
    void op() {
        static constexpr std::string_view three[] = {"**=", "//=", ">>=", "<<=", "...", "!="};
        static constexpr std::string_view two[] = {
            "**", "//", "<<", ">>", "<=", ">=", "==", "!=", "->", "+=",
            "-=", "*=", "/=", "%=", "&=", "|=", "^=", "@=", ":=", "<>"};
        std::string_view rest = s_.substr(pos_);
        std::size_t len = 0;
        char c = s_[pos_];
        // Only these characters begin operators of two or three characters.
        if (rest.size() >= 2 &&
            std::string_view("*/<>.!=-+%&|^@:").find(c) != std::string_view::npos) {
            for (auto t : three)
                if (t[0] == c && rest.size() >= 3 && rest[1] == t[1] && rest[2] == t[2])
                    len = 3;
            if (!len)
                for (auto t : two)
                    if (t[0] == c && rest[1] == t[1])
                        len = 2;
        }
        if (!len) {
            if (std::strchr("+-*/%&|^~<>()[]{},:;.=@", c) && c != '\0') {
                len = 1;
            } else {
                error_ = true;
                std::size_t l = 1;
                auto uc = static_cast<unsigned char>(c);
                if (uc >= 0xC0)
                    l = uc >= 0xF0 ? 4 : uc >= 0xE0 ? 3 : 2;
                emit(Tok::ErrorToken, pos_, std::min(pos_ + l, s_.size()));
                pos_ = std::min(pos_ + l, s_.size());
                return;
            }
        }
        // Bracket kinds are not matched against each other; a closer with no opener leaves the
        // depth at 0.
        if (c == '(' || c == '[' || c == '{')
            ++paren_;
        if ((c == ')' || c == ']' || c == '}') && paren_ > 0)
            --paren_;
        emit(Tok::Op, pos_, pos_ + len);
        pos_ += len;
    }
};

} // namespace

// Reuses the given vector's capacity after clearing it, reserving one slot per three bytes plus
// 16, capped by max_tokens: 300 bytes reserve 116 slots.
Tokenized tokenize(std::string_view text, const Lines& lines, std::vector<Token> storage,
                   std::size_t max_tokens) {
    storage.clear();
    storage.reserve(std::min(text.size() / 3 + 16, max_tokens));
    return Tokenizer(text, lines, std::move(storage), max_tokens).run();
}

} // namespace vor::python_lint::detail
