// The E and W rules. They follow pycodestyle's checks closely (same logical-line model, same
// positions, same messages), so that its codes mean here what they mean there.
#include <algorithm>
#include <array>
#include <cstring>

#include "checks.hpp"

namespace vor::python_lint::detail {
namespace {

// Unit for E111 and E114: every indent level must be a multiple of this. E117 takes its allowance
// from the indent character instead (4, or 8 with tabs).
constexpr std::size_t indent_size = 4;
// Blank lines expected around top-level definitions (E302, E305). More than this anywhere is E303.
constexpr std::size_t top_level_lines = 2;
// Blank lines expected before a nested definition (E301, E306). Inside indented code, method_lines
// + 1 blank lines is already E303.
constexpr std::size_t method_lines = 1;

// ASCII white space, used where the checks split or strip text the way Python's split and strip
// do.
bool is_ws(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r' || c == '\n';
}
bool is_word(char c) {
    // The cast keeps bytes of 0x80 and above from reaching is_name_char as negative values.
    return is_name_char(static_cast<unsigned char>(c));
}

// Python's `text in chars` for a one-token text: substring test (an empty text is always in).
bool py_in(std::string_view text, std::string_view chars) {
    // Example: "]" is in "}])" and so is "])", because this is a substring test and not a
    // character-set test.
    return chars.find(text) != std::string_view::npos;
}

// Whole-word prefix test. Example: "def" matches "def f" and "def", but not "define".
bool starts_with_word(std::string_view s, std::string_view word) {
    return s.substr(0, word.size()) == word &&
           (s.size() == word.size() || !is_word(s[word.size()]));
}

// Hard keywords only. The soft keywords match, case and _ are handled by is_soft_keyword.
constexpr std::array<std::string_view, 36> python_keywords = {
    "False", "None",     "True",  "and",    "as",   "assert", "async",  "await",    "break",
    "class", "continue", "def",   "del",    "elif", "else",   "except", "finally",  "for",
    "from",  "global",   "if",    "import", "in",   "is",     "lambda", "nonlocal", "not",
    "or",    "pass",     "raise", "return", "try",  "while",  "with",   "yield",    ""};

bool is_keyword(std::string_view s) {
    if (s.empty())
        return false;
    // Linear scan over the small table.
    for (auto k : python_keywords)
        if (k == s)
            return true;
    return false;
}
bool is_soft_keyword(std::string_view s) {
    return s == "_" || s == "case" || s == "match";
}
// The three constants that E711 and E712 look for and that the keyword tests set apart.
bool is_singleton(std::string_view s) {
    return s == "False" || s == "None" || s == "True";
}
// pycodestyle's KEYWORDS: the language's keywords and print, without the singletons.
bool is_style_keyword(std::string_view s) {
    return (is_keyword(s) && !is_singleton(s)) || s == "print";
}

// Width of the leading indentation, with each tab advancing to the next multiple of 8. Example:
// "\t  x" gives 8 + 2 = 10, and " \tx" gives 8.
std::size_t expand_indent(std::string_view line) {
    std::size_t r = 0;
    for (char c : line) {
        if (c == '\t')
            r = r / 8 * 8 + 8;
        else if (c == ' ')
            ++r;
        else
            break;
    }
    // The tab test covers the whole line, not only its indentation. A tab anywhere makes the
    // tab-aware count the answer, and that count stops at \f or \v.
    if (line.find('\t') == std::string_view::npos) {
        // Without tabs, every leading white-space character counts one.
        std::size_t k = 0;
        while (k < line.size() && (line[k] == ' ' || line[k] == '\f' || line[k] == '\v'))
            ++k;
        return k;
    }
    return r;
}

// Characters (not bytes) in a UTF-8 text.
std::size_t chars(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

// Byte offset of character `n` of `s` (clamped).
std::size_t byte_of_char(std::string_view s, std::size_t n) {
    // Steps over one lead byte and its continuation bytes per character. Example: "aéb" with n = 2
    // gives 3. An n past the end gives s.size().
    std::size_t i = 0;
    while (i < s.size() && n > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
        --n;
    }
    return i;
}

std::string_view rstrip(std::string_view s, std::string_view set) {
    // Like Python's rstrip(chars): drops every trailing character that is in `set`, not a suffix
    // string.
    while (!s.empty() && set.find(s.back()) != std::string_view::npos)
        s.remove_suffix(1);
    return s;
}

// Borrows the text, the lines, the tokens and the sink by reference, so they must outlive the
// checker. Positions reported to the sink are byte offsets into text_.
class StyleChecker {
  public:
    StyleChecker(std::string_view text, const Lines& lines, const Tokenized& tokenized, Sink& sink)
        : text_(text), lines_(lines), toks_(tokenized.tokens), sink_(sink) {}

    void run() {
        // The order matters. string_lines fills in_string_, which physical_line reads.
        // physical_lines fixes indent_char_, which the E117 check in logical_lines reads.
        string_lines();
        physical_lines();
        logical_lines();
    }

  private:
    std::string_view text_;
    const Lines& lines_;
    const std::vector<Token>& toks_;
    Sink& sink_;
    // Per physical line: whether it lies inside a multi-line string (not its last line).
    std::vector<char> in_string_;
    // 0 until the first physical line that begins with a space or tab; that first character
    // becomes the expected indent. E101 compares later indentation against it.
    char indent_char_ = 0;

    std::string_view tok_text(const Token& t) const {
        // A token's source text from its byte offsets [start, end).
        return text_.substr(t.start, t.end - t.start);
    }

    void string_lines() {
        // Every line from a multi-line string's first line up to, but not including, its closing
        // line is marked. Text after the closing quotes is code again. These marks make the
        // W291/W293 fix unsafe and let E501 exempt a single long word.
        in_string_.assign(lines_.count(), 0);
        for (const Token& t : toks_)
            if (t.kind == Tok::String && t.end_line > t.start_line)
                for (std::uint32_t l = t.start_line; l < t.end_line; ++l)
                    in_string_[l] = 1;
    }

    // ---- physical lines ----

    void physical_lines() {
        // Each physical line gets the per-line checks, in order, before any logical-line check
        // runs.
        std::size_t total = lines_.count();
        // A text ending with a line break has no further (empty) line of its own.
        for (std::size_t l = 0; l < total; ++l) {
            std::string_view with_break = lines_.with_break(l);
            // Only an empty text, which has just one empty line, returns here. An empty final line
            // after other lines still reaches physical_line, where none of its checks fire on an
            // empty string.
            if (l == total - 1 && with_break.empty()) {
                if (l == 0)
                    return; // empty text
            }
            // Taken from the first line starting with a space or tab, even a line inside a string.
            if (!indent_char_ && !with_break.empty() &&
                (with_break[0] == ' ' || with_break[0] == '\t'))
                indent_char_ = with_break[0];
            physical_line(l, with_break, l + 1 == total);
        }
    }

    void physical_line(std::size_t l, std::string_view line, bool last) {
        // Start offset of the line; every position reported below is base plus a byte offset into
        // `line`.
        std::size_t base = lines_.start(l);
        std::size_t ind = 0;
        // Indentation here is spaces and tabs only; \f ends it.
        while (ind < line.size() && (line[ind] == ' ' || line[ind] == '\t'))
            ++ind;
        std::string_view indent = line.substr(0, ind);
        // E101: indentation contains mixed spaces and tabs.
        if (indent_char_) {
            // Reports only the first character that differs. It then adopts this line's first
            // character as the expected one, so a file that switches style is reported once per
            // switch, not on every following line.
            for (std::size_t k = 0; k < indent.size(); ++k) {
                if (indent[k] != indent_char_) {
                    sink_.report("E101", base + k, base + k + 1,
                                 "indentation contains mixed spaces and tabs");
                    indent_char_ = line[0];
                    break;
                }
            }
        }
        // W191
        if (auto tab = indent.find('\t'); tab != std::string_view::npos)
            sink_.report("W191", base + tab, base + tab + 1, "indentation contains tabs");
        // W291 / W293
        std::string_view content = rstrip(rstrip(rstrip(line, "\n"), "\r"), "\f");
        std::string_view stripped = rstrip(content, " \t\v");
        if (stripped.size() != content.size()) {
            // Inside a multi-line string, removing the white space changes the string's value, so
            // the fix is only offered as unsafe.
            auto applicability = in_string_[l] ? Applicability::Unsafe : Applicability::Safe;
            Fix fix = edit_fix(base + stripped.size(), base + content.size(), "", applicability);
            // A line that is all white space is W293 and gets the whole range deleted; otherwise
            // W291 deletes only the trailing run.
            if (!stripped.empty())
                sink_.report("W291", base + stripped.size(), base + content.size(),
                             "trailing whitespace", fix);
            else
                sink_.report("W293", base, base + content.size(), "blank line contains whitespace",
                             fix);
        }
        // W391 / W292
        if (last) {
            std::string_view no_break = rstrip(line, "\r\n");
            // W391 fires when the last line holds nothing but a line break.
            if (!line.empty() && no_break.empty()) {
                // Every blank line at the end goes; the last line with content keeps its break.
                std::size_t keep = text_.size();
                // keep ends the last non-white-space byte. The fix deletes everything after the
                // line break that ends that content line. Example: "x\n\n\n" gives keep 1, nl 1
                // and cut 2, which leaves "x\n".
                while (keep > 0 && is_ws(text_[keep - 1]))
                    --keep;
                std::size_t nl = text_.find('\n', keep);
                std::size_t cut = nl == std::string_view::npos ? text_.size() : nl + 1;
                // A text of only white space has no content line to keep, so the fix deletes
                // everything.
                if (keep == 0)
                    cut = 0;
                sink_.report("W391", base, base, "blank line at end of file",
                             edit_fix(cut, text_.size(), ""));
            } else if (no_break.size() == line.size() && !line.empty()) {
                sink_.report("W292", base + line.size(), base + line.size(),
                             "no newline at end of file",
                             edit_fix(text_.size(), text_.size(), "\n"));
            }
        }
        // E501
        if (sink_.on("E501")) {
            // Length is counted in characters after dropping trailing white space and the line
            // break. A shebang on the first line is exempt.
            std::string_view r = line;
            while (!r.empty() && is_ws(r.back()))
                r.remove_suffix(1);
            std::size_t length = chars(r);
            std::size_t max = sink_.settings().line_too_long_limit;
            if (length > max && !(l == 0 && r.starts_with("#!"))) {
                // One long word (a URL) in a string, or a comment holding one, is allowed.
                std::vector<std::string_view> chunks;
                // Splits on white space the way Python's split() does. Three chunks are enough to
                // know whether there are one, two or more.
                std::size_t p = 0;
                while (p < r.size() && chunks.size() < 3) {
                    while (p < r.size() && is_ws(r[p]))
                        ++p;
                    std::size_t q = p;
                    while (q < r.size() && !is_ws(r[q]))
                        ++q;
                    if (q > p)
                        chunks.push_back(r.substr(p, q - p));
                    p = q;
                }
                // A single long word inside a multi-line string, or "# word", is allowed when the
                // rest of the line fits. Example: max 79 and "# " plus a 100-character URL: length
                // 102, so 102 - 100 + 7 = 9 < 79 and nothing is reported.
                bool special = ((chunks.size() == 1 && in_string_[l]) ||
                                (chunks.size() == 2 && chunks[0] == "#")) &&
                               length - chars(chunks.back()) + 7 < max;
                if (!special) {
                    // The report runs from the first character past the limit to the end of the
                    // stripped line, using byte offsets.
                    std::size_t at = base + byte_of_char(r, max);
                    sink_.report("E501", at, base + r.size(),
                                 "line too long (" + std::to_string(length) + " > " +
                                     std::to_string(max) + " characters)");
                }
            }
        }
    }

    // ---- logical lines ----

    struct Mapping {
        // Offset in the built logical line.
        std::size_t logical;
        // Source byte offset that this logical offset corresponds to.
        std::size_t source;
    };

    // One logical line as the checks see it: token texts joined, strings muted, comments left out.
    // mapping links offsets in `line` back to the source.
    struct Logical {
        // Empty for a line made only of comments. Several checks treat such a line as a comment
        // line.
        std::string line;
        std::vector<Mapping> mapping;
        bool has_comment = false;
        std::size_t first = 0, last = 0; // token index range [first, last)
    };

    std::size_t to_source(const Logical& lg, std::size_t offset) const {
        // Finds the first mapping entry at or after `offset` and counts back from it. Example:
        // entries {0,10}, {3,13}, {4,15}. Offset 3 gives 13, and offset 2 gives 13 - 1 = 12.
        auto it = std::lower_bound(lg.mapping.begin(), lg.mapping.end(), offset,
                                   [](const Mapping& m, std::size_t o) { return m.logical < o; });
        // An offset past the last entry falls back to the last entry. Its back distance is then 0,
        // so the result is that entry's source offset.
        if (it == lg.mapping.end())
            it = std::prev(lg.mapping.end());
        // An offset inside a piece maps by its distance from the piece's end. A joining space
        // inserted across a line break therefore maps to the byte just before the token's start.
        std::size_t back = it->logical - std::min(offset, it->logical);
        return it->source >= back ? it->source - back : 0;
    }

    static bool skip_token(Tok k) {
        // Structural tokens that add no text to the logical line.
        return k == Tok::Nl || k == Tok::Newline || k == Tok::Indent || k == Tok::Dedent;
    }

    Logical build(std::size_t first, std::size_t last) const {
        // Joins the tokens from first to last into one line. Tokens on the same line keep the
        // exact gap between them. Across a line break the gap becomes one space, or nothing right
        // after an opening bracket or before a closing one. Example: "f(a,\n  b)" becomes "f(a,
        // b)", and "[\n 1\n]" becomes "[1]".
        Logical lg;
        lg.first = first;
        lg.last = last;
        bool have_prev = false;
        std::size_t prev_end = 0;
        std::uint32_t prev_line = 0;
        for (std::size_t i = first; i < last; ++i) {
            const Token& t = toks_[i];
            if (skip_token(t.kind))
                continue;
            // The first entry anchors logical offset 0 at the first non-structural token, even
            // when that token is a comment. A comment-only line therefore still has a start
            // position.
            if (lg.mapping.empty())
                lg.mapping.push_back({0, t.start});
            if (t.kind == Tok::Comment) {
                lg.has_comment = true;
                continue;
            }
            std::string piece(tok_text(t));
            // String bodies are replaced with x so that quotes, colons, keywords and operators
            // inside strings cannot match the text scans that follow.
            if (t.kind == Tok::String)
                mute(piece);
            if (have_prev) {
                std::uint32_t end_line = prev_line;
                if (end_line != t.start_line) {
                    // Last source byte of the previous token, which decides whether a joining
                    // space goes in.
                    char prev_char = text_[prev_end - 1];
                    if (prev_char == ',' ||
                        (!std::strchr("{[(", prev_char) && !py_in(piece, "}])")))
                        piece.insert(piece.begin(), ' ');
                } else if (prev_end != t.start) {
                    piece.insert(0, text_.substr(prev_end, t.start - prev_end));
                }
            }
            lg.line += piece;
            // One entry per token end: the logical offset after the piece maps to the token's
            // source end.
            lg.mapping.push_back({lg.line.size(), t.end});
            have_prev = true;
            prev_end = t.end;
            // Taken from the token's last byte, so a multi-line string counts as ending on its
            // closing line.
            prev_line = t.end > t.start ? static_cast<std::uint32_t>(lines_.line_of(t.end - 1))
                                        : t.start_line;
            // A token ending right at a line break still ends on its own line.
        }
        return lg;
    }

    static void mute(std::string& s) {
        // The closing quote character is found from the last byte. The body starts after the first
        // occurrence of that character, which skips prefixes such as b or rf. Example: b"ab"
        // becomes b"xx", and '''a''' becomes '''x'''.
        if (s.empty())
            return;
        char q = s.back();
        std::size_t start = s.find(q) + 1;
        std::size_t end = s.size() - 1;
        if (s.size() >= 3 && (s.ends_with("\"\"\"") || s.ends_with("'''"))) {
            start += 2;
            end -= 2;
        }
        for (std::size_t k = start; k < end && k < s.size(); ++k)
            s[k] = 'x';
    }

    // State carried between logical lines.
    std::size_t indent_level_ = 0, previous_indent_level_ = 0;
    // The last line with code, and the last such line at indent 0, both as muted logical text.
    std::string previous_logical_, previous_unindented_logical_;
    // blank_lines_ counts the blank lines since the last logical line. blank_before_ keeps the
    // largest such run since the last statement, so comment lines in between do not hide blank
    // lines above them. Example: "x\n\n\n# c\ndef f" leaves blank_before_ at 2 for the def.
    std::size_t blank_lines_ = 0, blank_before_ = 0;
    // Start of the comment lines right above the current logical line (for blank-line fixes).
    std::optional<std::size_t> comment_block_start_;
    // For E402: whether code other than imports has appeared at top level, and whether the module
    // docstring has been seen.
    bool seen_non_imports_ = false, seen_docstring_ = false;

    void logical_lines() {
        // Splits the tokens into logical lines. A split happens at each Newline (end of a
        // statement) and at each Nl outside brackets (a blank or comment-only line). parens counts
        // single-character brackets, so an Nl inside brackets never splits.
        int parens = 0;
        std::size_t first = 0;
        std::size_t count = 0;
        for (std::size_t i = 0; i < toks_.size(); ++i) {
            const Token& t = toks_[i];
            if (t.kind == Tok::EndMarker)
                break;
            // Dedents at the very end are left out of every group and of the count.
            if (t.kind == Tok::Dedent && t.start >= text_.size())
                continue; // at the end of the text
            // Counts the tokens in the current group. An Nl that is the only token marks a blank
            // line.
            ++count;
            if (t.kind == Tok::Op) {
                char c = text_[t.start];
                if (t.end - t.start == 1 && std::strchr("([{", c))
                    ++parens;
                else if (t.end - t.start == 1 && std::strchr(")]}", c))
                    --parens;
            } else if (parens == 0 && (t.kind == Tok::Newline || t.kind == Tok::Nl)) {
                if (t.kind == Tok::Newline) {
                    check_logical(first, i + 1);
                    // Only a real statement ends the run that blank_before_ tracks; a comment line
                    // does not.
                    blank_before_ = 0;
                } else if (count == 1) {
                    // A blank line is not a logical line. It only counts toward the blank-line
                    // checks and ends the comment block above.
                    ++blank_lines_;
                    comment_block_start_.reset();
                } else {
                    check_logical(first, i + 1);
                }
                first = i + 1;
                count = 0;
            }
        }
    }

    void check_logical(std::size_t first, std::size_t last) {
        // A group with no text tokens has nothing to check but still ends any run of blank lines.
        Logical lg = build(first, last);
        if (lg.mapping.empty()) {
            blank_lines_ = 0;
            return;
        }
        std::size_t start = lg.mapping[0].source;
        std::size_t start_line = lines_.line_of(static_cast<std::uint32_t>(start));
        // Indentation is measured on the source text before the first token, which may be a
        // comment.
        indent_level_ =
            expand_indent(text_.substr(lines_.start(start_line), start - lines_.start(start_line)));
        if (blank_before_ < blank_lines_)
            blank_before_ = blank_lines_;

        // The last physical line of the statement, covering multi-line strings and brackets.
        // is_one_liner receives it as a one-based number.
        std::size_t last_line = start_line;
        for (std::size_t i = first; i < last; ++i)
            if (!skip_token(toks_[i].kind) || toks_[i].kind == Tok::Newline)
                last_line = std::max<std::size_t>(last_line, toks_[i].end_line);

        // Every check reads the previous_* state of the last code line, so that state is updated
        // only after all checks have run.
        blank_lines(lg, start_line, last_line);
        extraneous_whitespace(lg);
        whitespace_around_keywords(lg);
        missing_whitespace_after_keyword(lg);
        missing_whitespace(lg);
        indentation(lg);
        whitespace_before_parameters(lg);
        whitespace_around_operator(lg);
        missing_whitespace_around_operator(lg);
        whitespace_around_named_parameter_equals(lg);
        whitespace_before_comment(lg);
        imports_on_separate_lines(lg);
        module_imports_on_top_of_file(lg);
        compound_statements(lg);
        explicit_line_join(lg);
        comparison_to_singleton(lg);
        comparison_negative(lg);
        comparison_type(lg);
        bare_except(lg);
        ambiguous_identifier(lg);
        invalid_escape_sequence(lg);
        maximum_doc_length(lg);

        // Only lines with code become the previous line. A comment between "def f():" and its body
        // therefore still leaves "def f():" as the previous line.
        if (!lg.line.empty()) {
            previous_indent_level_ = indent_level_;
            previous_logical_ = lg.line;
            if (!indent_level_)
                previous_unindented_logical_ = lg.line;
            comment_block_start_.reset();
        } else if (blank_lines_ > 0 || !comment_block_start_) {
            comment_block_start_ = lines_.start(start_line);
        }
        blank_lines_ = 0;
    }

    // ---- E3: blank lines ----

    static bool top_level_start(std::string_view s) {
        // True when s starts with w followed by white space. A bare "def" with nothing after it
        // does not count.
        auto after_ws_word = [&](std::string_view w) {
            if (s.substr(0, w.size()) != w)
                return false;
            std::size_t k = w.size();
            if (k >= s.size() || !is_ws(s[k]))
                return false;
            return true;
        };
        // A decorator counts as the start of a definition.
        if (s.starts_with("@"))
            return true;
        if (after_ws_word("def") || after_ws_word("class"))
            return true;
        if (after_ws_word("async")) {
            // Skips the white space after "async" (five characters) before looking for def.
            std::size_t k = 5;
            while (k < s.size() && is_ws(s[k]))
                ++k;
            return after_ws_word_at(s.substr(k), "def");
        }
        return false;
    }
    static bool after_ws_word_at(std::string_view s, std::string_view w) {
        // The same test as after_ws_word in top_level_start, for any string.
        return s.substr(0, w.size()) == w && w.size() < s.size() && is_ws(s[w.size()]);
    }
    static bool def_start(std::string_view s) {
        // Unlike top_level_start, a word boundary is enough after def ("def(" matches). After
        // async, white space is still required.
        if (starts_with_word(s, "def"))
            return true;
        if (s.starts_with("async")) {
            std::size_t k = 5;
            if (k >= s.size() || !is_ws(s[k]))
                return false;
            while (k < s.size() && is_ws(s[k]))
                ++k;
            return starts_with_word(s.substr(k), "def");
        }
        return false;
    }
    static std::string_view strip(std::string_view s) {
        while (!s.empty() && is_ws(s.front()))
            s.remove_prefix(1);
        while (!s.empty() && is_ws(s.back()))
            s.remove_suffix(1);
        return s;
    }

    bool is_one_liner(const std::string& logical, std::size_t line_number) const {
        // Decides whether a definition is a one-liner such as "def f(): pass" whose next non-blank
        // line is not indented deeper. Example: "def f(): pass\ndef g(): pass" is a one-liner, so
        // with no blank line before it the blank-line checks stay quiet.
        if (!top_level_start(logical))
            return false;
        std::size_t n = lines_.count();
        std::size_t idx = line_number - 1;
        // A previous line indented deeper than this one means the definition follows a block's
        // body, not a run of one-liners.
        std::size_t prev_indent = idx < 1 ? 0 : expand_indent(lines_.with_break(idx - 1));
        if (prev_indent > indent_level_)
            return false;
        // Finds the definition line itself, skipping decorator lines.
        while (idx < n) {
            std::string_view l = strip(lines_.with_break(idx));
            if (!l.starts_with("@") && top_level_start(l))
                break;
            ++idx;
        }
        if (idx >= n)
            return false;
        std::size_t next = idx + 1;
        // Looks at the first non-blank line after the definition. Reaching the end of the text
        // counts as a one-liner.
        while (next < n && strip(lines_.with_break(next)).empty())
            ++next;
        if (next >= n)
            return true;
        return expand_indent(lines_.with_break(next)) <= indent_level_;
    }

    // Inserts blank lines above the logical line (above the comments right over it).
    Fix insert_blank_lines(std::size_t line_start, std::size_t count) const {
        // Inserts above the comment block right over the definition, so those comments stay
        // attached to it.
        std::size_t at = comment_block_start_.value_or(line_start);
        return edit_fix(at, at, std::string(count, '\n'));
    }
    // Removes `count` of the blank lines right above the line.
    Fix remove_blank_lines(std::size_t start_line, std::size_t count) const {
        std::size_t from = lines_.start(start_line - count);
        return edit_fix(from, lines_.start(start_line), "");
    }

    void blank_lines(const Logical& lg, std::size_t start_line, std::size_t last_line) {
        // Runs the E30x cases in priority order; at most one code is reported per logical line.
        const std::string& logical = lg.line;
        std::size_t at = lg.mapping[0].source;
        std::size_t line_start = lines_.start(start_line);
        // At the top of the file, with no code line seen yet, too few blank lines are never
        // reported.
        if (previous_logical_.empty() && blank_before_ < top_level_lines)
            return;
        if (previous_logical_.starts_with("@")) {
            // Any blank line between a decorator and what it decorates is E304, and the fix
            // removes all of them.
            if (blank_lines_)
                sink_.report("E304", at, at,
                             "blank lines found after function decorator (" +
                                 std::to_string(blank_lines_) + ")",
                             remove_blank_lines(start_line, blank_lines_));
        } else if (blank_lines_ > top_level_lines ||
                   (indent_level_ && blank_lines_ == method_lines + 1)) {
            // The fix removes only the surplus. Example: four blank lines at top level removes
            // two; two blank lines inside a class removes one.
            std::size_t allowed = indent_level_ ? method_lines : top_level_lines;
            sink_.report("E303", at, at,
                         "too many blank lines (" + std::to_string(blank_lines_) + ")",
                         remove_blank_lines(start_line, blank_lines_ - allowed));
        } else if (top_level_start(logical)) {
            // A one-liner directly after the previous statement, with no blank line, is allowed.
            if (is_one_liner(logical, last_line + 1) && blank_before_ == 0)
                return;
            if (indent_level_) {
                // True when the previous code line is a string literal with an optional u then r
                // prefix, such as a class docstring.
                bool docstring_before = false;
                {
                    std::string_view p = previous_logical_;
                    if (p.starts_with("u"))
                        p.remove_prefix(1);
                    if (p.starts_with("r"))
                        p.remove_prefix(1);
                    docstring_before = p.starts_with("\"") || p.starts_with("'");
                }
                // No report when there is exactly one blank line, when the definition opens a
                // deeper block than the previous line, or when it follows a docstring.
                if (!(blank_before_ == method_lines || previous_indent_level_ < indent_level_ ||
                      docstring_before)) {
                    std::size_t ancestor_level = indent_level_;
                    bool nested = false;
                    // From the line before this one, upwards.
                    std::size_t line_number = last_line + 1;
                    // Walks upwards from the line above the definition's last line, to the nearest
                    // less-indented non-blank line. A def there makes this a nested definition
                    // (E306); anything else gives E301. The walk stops early at indent 0.
                    for (std::size_t k =
                             line_number >= top_level_lines ? line_number - top_level_lines + 1 : 0;
                         k-- > 0;) {
                        std::string_view l = lines_.with_break(k);
                        if (!strip(l).empty() && expand_indent(l) < ancestor_level) {
                            ancestor_level = expand_indent(l);
                            std::string_view ls = l;
                            while (!ls.empty() && is_ws(ls.front()))
                                ls.remove_prefix(1);
                            nested = def_start(ls);
                            if (nested || ancestor_level == 0)
                                break;
                        }
                    }
                    if (nested)
                        sink_.report("E306", at, at,
                                     "expected 1 blank line before a nested definition, found 0",
                                     insert_blank_lines(line_start,
                                                        method_lines -
                                                            std::min(blank_before_, method_lines)));
                    else
                        sink_.report("E301", at, at, "expected 1 blank line, found 0",
                                     insert_blank_lines(line_start,
                                                        method_lines -
                                                            std::min(blank_before_, method_lines)));
                }
            } else if (blank_before_ != top_level_lines) {
                // Top level needs exactly two blank lines. With more than two, E302 is reported
                // without a fix.
                std::optional<Fix> fix;
                if (blank_before_ < top_level_lines)
                    fix = insert_blank_lines(line_start, top_level_lines - blank_before_);
                sink_.report("E302", at, at,
                             "expected 2 blank lines, found " + std::to_string(blank_before_), fix);
            }
        } else if (!logical.empty() && !indent_level_ && blank_before_ != top_level_lines &&
                   (previous_unindented_logical_.starts_with("def ") ||
                    previous_unindented_logical_.starts_with("class "))) {
            std::optional<Fix> fix;
            if (blank_before_ < top_level_lines)
                fix = insert_blank_lines(line_start, top_level_lines - blank_before_);
            sink_.report("E305", at, at,
                         "expected 2 blank lines after class or function definition, found " +
                             std::to_string(blank_before_),
                         fix);
        }
    }

    // ---- helpers for white-space fixes ----

    // The run of spaces and tabs at source offset `at` (forwards).
    std::size_t ws_end(std::size_t at) const {
        // Offset just past the spaces and tabs starting at `at`.
        while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t'))
            ++at;
        return at;
    }
    // The run of spaces and tabs ending at `at` (backwards), not past the line's start.
    std::size_t ws_begin(std::size_t at) const {
        // Stops at any other character, including a line break, so the run never crosses into the
        // previous line.
        while (at > 0 && (text_[at - 1] == ' ' || text_[at - 1] == '\t'))
            --at;
        return at;
    }
    bool only_ws(std::size_t a, std::size_t b) const {
        // An empty range counts as white space. A reversed range, or one past the end of the text,
        // does not.
        if (a > b || b > text_.size())
            return false;
        for (std::size_t k = a; k < b; ++k)
            if (text_[k] != ' ' && text_[k] != '\t')
                return false;
        return true;
    }
    // Replaces the white space [a, b) with `with` when it is white space on one line that has
    // something before it.
    std::optional<Fix> ws_fix(std::size_t a, std::size_t b, std::string with) const {
        // No fix for a gap that contains a line break or other non-blank character.
        // ws_begin/ws_end-style ranges are assumed to come from the same line.
        if (!only_ws(a, b))
            return std::nullopt;
        std::size_t ls = lines_.start(lines_.line_of(static_cast<std::uint32_t>(a)));
        if (only_ws(ls, a))
            return std::nullopt; // that would touch the indentation
        return edit_fix(a, b, std::move(with));
    }

    // ---- E2 ----

    void extraneous_whitespace(const Logical& lg) {
        // Scans pairs of characters in the logical line. E201 is a blank after an opening bracket.
        // E202 is a blank before a closing bracket, and E203 a blank before , ; or :.
        const std::string& line = lg.line;
        if (!sink_.on("E201") && !sink_.on("E202") && !sink_.on("E203"))
            return;
        std::size_t i = 0;
        while (i + 1 < line.size()) {
            char a = line[i], b = line[i + 1];
            // Example: "f( x)" reports the space after "(" and deletes it.
            if (std::strchr("[({", a) && (b == ' ' || b == '\t')) {
                std::size_t s = to_source(lg, i + 1);
                sink_.report("E201", s, ws_end(s), std::string("whitespace after '") + a + "'",
                             ws_fix(s, ws_end(s), ""));
                i += 2;
                continue;
            }
            // A blank followed by a character and then '=' is skipped, so " :=" is not E203.
            if ((a == ' ' || a == '\t') && std::strchr("]}),;:", b) &&
                !(i + 2 < line.size() && line[i + 2] == '=')) {
                // A blank that follows a comma is allowed, as in "(1, )".
                if (line[i == 0 ? line.size() - 1 : i - 1] != ',') {
                    const char* code = std::strchr("}])", b) ? "E202" : "E203";
                    std::size_t s = to_source(lg, i);
                    // The fix removes the whole run of spaces and tabs before the punctuation, not
                    // just one character.
                    std::size_t punct = s + 1;
                    sink_.report(code, s, punct, std::string("whitespace before '") + b + "'",
                                 ws_fix(ws_begin(punct), punct, ""));
                }
                i += 2;
                continue;
            }
            ++i;
        }
    }

    void whitespace_around_keywords(const Logical& lg) {
        // Finds each whole keyword from is_style_keyword. It then measures the white space before
        // (no further back than the end of the last match) and after. A tab gives E274 or E273;
        // more than one space gives E272 or E271; the fix leaves one space.
        const std::string& line = lg.line;
        std::size_t search = 0; // where the next match may start
        std::size_t i = 0;
        while (i < line.size()) {
            if (!is_word(line[i]) || (i > 0 && is_word(line[i - 1]))) {
                ++i;
                continue;
            }
            std::size_t e = i;
            while (e < line.size() && is_word(line[e]))
                ++e;
            std::string_view word(line.data() + i, e - i);
            if (!is_style_keyword(word)) {
                i = e;
                continue;
            }
            std::size_t b = i;
            // Starting no further back than `search` keeps the white space after one keyword from
            // being counted again before the next. Example: "not  in" reports E271 after "not" and
            // nothing before "in".
            while (b > search && is_ws(line[b - 1]))
                --b;
            std::size_t a = e;
            while (a < line.size() && is_ws(line[a]))
                ++a;
            std::string_view before(line.data() + b, i - b), after(line.data() + e, a - e);
            if (before.find('\t') != std::string_view::npos) {
                std::size_t s = to_source(lg, b);
                sink_.report("E274", s, s + before.size(), "tab before keyword",
                             ws_fix(s, s + before.size(), " "));
            } else if (before.size() > 1) {
                std::size_t s = to_source(lg, b);
                sink_.report("E272", s, s + before.size(), "multiple spaces before keyword",
                             ws_fix(s, s + before.size(), " "));
            }
            if (after.find('\t') != std::string_view::npos) {
                std::size_t s = to_source(lg, e);
                sink_.report("E273", s, s + after.size(), "tab after keyword",
                             ws_fix(s, s + after.size(), " "));
            } else if (after.size() > 1) {
                std::size_t s = to_source(lg, e);
                sink_.report("E271", s, s + after.size(), "multiple spaces after keyword",
                             ws_fix(s, s + after.size(), " "));
            }
            search = a;
            i = a;
        }
    }

    void missing_whitespace_after_keyword(const Logical& lg) {
        // Checks raw token pairs with no gap between them, such as "if(x)" (E275, fix inserts a
        // space).
        if (!sink_.on("E275"))
            return;
        for (std::size_t i = lg.first; i + 1 < lg.last; ++i) {
            const Token& t0 = toks_[i];
            const Token& t1 = toks_[i + 1];
            std::string_view s0 = tok_text(t0), s1 = tok_text(t1);
            // Excluded: True, False and None, async and await, "except*", "yield)", and a keyword
            // followed by ":" or a line break.
            if (t0.end == t1.start && is_keyword(s0) && !is_singleton(s0) && s0 != "async" &&
                s0 != "await" && !(s0 == "except" && s1 == "*") && !(s0 == "yield" && s1 == ")") &&
                !py_in(s1, ":\n"))
                sink_.report("E275", t0.end, t0.end, "missing whitespace after keyword",
                             edit_fix(t0.end, t0.end, " "));
        }
    }

    // E231: , ; or : must be followed by a space, a tab or a UTF-8 no-break space (C2 A0). The
    // last character of the line is never examined.
    void missing_whitespace(const Logical& lg) {
        if (!sink_.on("E231"))
            return;
        const std::string& line = lg.line;
        int open_sq = 0, close_sq = 0;
        std::size_t last_brace = std::string::npos, last_sq = std::string::npos;
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            char c = line[i], next = line[i + 1];
            if (c == ',' || c == ';' || c == ':') {
                bool ws_next = next == ' ' || next == '\t' ||
                               (next == '\xC2' && i + 2 < line.size() && line[i + 2] == '\xA0');
                if (!ws_next) {
                    bool skip = false;
                    // A colon inside square brackets that opened after the last '{' is a slice.
                    // Example: "x[1:2]" is skipped, while "x[{a:1}]" is still checked. The counts
                    // are totals, not nesting depth.
                    if (c == ':' && open_sq > close_sq &&
                        (last_brace == std::string::npos ? -1L : static_cast<long>(last_brace)) <
                            (last_sq == std::string::npos ? -1L : static_cast<long>(last_sq)))
                        skip = true; // slice
                    // A trailing comma before a closing bracket, and the walrus ":=", need no
                    // space.
                    if (c == ',' && (next == ')' || next == ']'))
                        skip = true;
                    if (c == ':' && next == '=')
                        skip = true;
                    if (!skip) {
                        std::size_t s = to_source(lg, i);
                        sink_.report("E231", s, s + 1,
                                     std::string("missing whitespace after '") + c + "'",
                                     edit_fix(s + 1, s + 1, " "));
                    }
                }
            }
            if (c == '[') {
                ++open_sq;
                last_sq = i;
            } else if (c == ']') {
                ++close_sq;
            } else if (c == '{') {
                last_brace = i;
            }
        }
    }

    // ---- E1 ----

    void indentation(const Logical& lg) {
        // A comment-only logical line (empty text) gets E114–E116 in place of E111–E113.
        bool comment = lg.line.empty();
        std::size_t at = lg.mapping[0].source;
        std::string suffix = comment ? " (comment)" : "";
        if (indent_level_ % indent_size)
            sink_.report(comment ? "E114" : "E111", at, at,
                         "indentation is not a multiple of 4" + suffix);
        // previous_logical_ has no comments and muted strings, so "if x:  # note" still counts as
        // ending with ':'.
        bool indent_expect = previous_logical_.ends_with(":");
        if (indent_expect && indent_level_ <= previous_indent_level_)
            sink_.report(comment ? "E115" : "E112", at, at, "expected an indented block" + suffix);
        else if (!indent_expect && indent_level_ > previous_indent_level_)
            sink_.report(comment ? "E116" : "E113", at, at, "unexpected indentation" + suffix);
        if (indent_expect) {
            // E117: more than one indent step deeper than the previous code line. Example: with
            // spaces, a line indented 8 under "if x:" at indent 0.
            std::size_t amount = indent_char_ == '\t' ? 8 : 4;
            if (indent_level_ > previous_indent_level_ + amount)
                sink_.report("E117", at, at, "over-indented" + suffix);
        }
    }

    void whitespace_before_parameters(const Logical& lg) {
        // E211: an opening "(" or "[" separated from a name or a closing bracket before it, as in
        // "f (x)" or "a[0] [1]".
        if (!sink_.on("E211") || lg.last - lg.first < 2)
            return;
        const Token* prev = &toks_[lg.first];
        for (std::size_t i = lg.first + 1; i < lg.last; ++i) {
            const Token& t = toks_[i];
            std::string_view text = tok_text(t), prev_text = tok_text(*prev);
            if (t.kind == Tok::Op && py_in(text, "([") && t.start != prev->end &&
                (prev->kind == Tok::Name || py_in(prev_text, "}])")) &&
                (i < lg.first + 2 || tok_text(toks_[i - 2]) != "class") && !is_keyword(prev_text) &&
                !is_soft_keyword(prev_text)) {
                sink_.report("E211", prev->end, t.start,
                             std::string("whitespace before '") + std::string(text) + "'",
                             ws_fix(prev->end, t.start, ""));
            }
            prev = &t;
        }
    }

    // The `c &&` test matters: strchr finds the terminating null, so '\0' would otherwise count as
    // an operator character.
    static bool op_char(char c) { return c && std::strchr("-+*/|!<=>%&^", c); }

    void whitespace_around_operator(const Logical& lg) {
        // For each character that is not a comma or white space: the white space after it, then an
        // operator run or ":=", then the white space after that. Example: "x  = 1" reports E221 on
        // the two spaces before "=". A tab gives E223 or E224; more than one space gives E221 or
        // E222.
        if (!sink_.on("E221") && !sink_.on("E222") && !sink_.on("E223") && !sink_.on("E224"))
            return;
        const std::string& line = lg.line;
        std::size_t i = 0;
        while (i < line.size()) {
            char c = line[i];
            if (c == ',' || is_ws(c)) {
                ++i;
                continue;
            }
            std::size_t b = i + 1;
            std::size_t j = b;
            while (j < line.size() && is_ws(line[j]))
                ++j;
            std::size_t oe = j;
            while (oe < line.size() && op_char(line[oe]))
                ++oe;
            // No operator run after the white space means there is nothing to check at this
            // position.
            if (oe == j) {
                if (j + 1 < line.size() && line[j] == ':' && line[j + 1] == '=')
                    oe = j + 2;
                else {
                    ++i;
                    continue;
                }
            }
            std::size_t a = oe;
            while (a < line.size() && is_ws(line[a]))
                ++a;
            std::string_view before(line.data() + b, j - b), after(line.data() + oe, a - oe);
            auto report = [&](const char* code, std::size_t off, std::size_t len, const char* msg) {
                std::size_t s = to_source(lg, off);
                sink_.report(code, s, s + len, msg, ws_fix(s, s + len, " "));
            };
            if (before.find('\t') != std::string_view::npos)
                report("E223", b, before.size(), "tab before operator");
            else if (before.size() > 1)
                report("E221", b, before.size(), "multiple spaces before operator");
            if (after.find('\t') != std::string_view::npos)
                report("E224", oe, after.size(), "tab after operator");
            else if (after.size() > 1)
                report("E222", oe, after.size(), "multiple spaces after operator");
            // Continues after the white space that follows the operator, so each operator is
            // examined once.
            i = a > i ? a : i + 1;
        }
    }

    static bool in_list(std::string_view s, std::initializer_list<std::string_view> list) {
        for (auto x : list)
            if (x == s)
                return true;
        return false;
    }

    void missing_whitespace_around_operator(const Logical& lg) {
        // Token-based check for missing white space around binary operators. Operators in
        // ws_needed need white space on both sides (E225). Arithmetic, bitwise and modulo
        // operators only need the two sides to match (E226, E227, E228), and "**" may be tight.
        if (!sink_.on("E225") && !sink_.on("E226") && !sink_.on("E227") && !sink_.on("E228"))
            return;
        static const std::initializer_list<std::string_view> ws_needed = {
            "**=", "*=", "/=", "//=", "+=",  "-=",  "!=", "<>",  "<",  ">",  "%=", "^=", "&=",
            "|=",  "==", "<=", ">=",  "<<=", ">>=", "=",  "and", "in", "is", "or", "->", ":="};
        // Operators that can also be unary. They are treated as binary only after a closing
        // bracket, or after a name or number that is not a keyword. Example: in "x = -1" the "-"
        // follows "=", so it is not checked.
        static const std::initializer_list<std::string_view> unary = {">>", "**", "*", "+", "-"};
        static const std::initializer_list<std::string_view> arithmetic = {"**", "*", "/", "//",
                                                                           "+",  "-", "@"};
        static const std::initializer_list<std::string_view> optional = {
            "**", "*", "/", "//", "+", "-", "@", "^", "&", "|", "<<", ">>", "%"};
        int parens = 0;
        // need: 0 = no, 1 = True, 2 = a pending (position, space-before) pair
        int need = 0;
        std::size_t need_pos = 0;
        bool need_had_space = false;
        Tok prev_type = Tok::Op;
        std::string_view prev_text;
        std::optional<std::size_t> prev_end;
        auto e225 = [&](std::size_t at) {
            sink_.report("E225", at, at, "missing whitespace around operator",
                         edit_fix(at, at, " "));
        };
        for (std::size_t i = lg.first; i < lg.last; ++i) {
            const Token& t = toks_[i];
            if (skip_token(t.kind) || t.kind == Tok::Comment || t.kind == Tok::ErrorToken)
                continue;
            std::string_view text = tok_text(t);
            // "lambda" is counted like "(", so a default in "lambda x=1: x" is not taken for an
            // assignment.
            if (text == "(" || text == "lambda")
                ++parens;
            else if (text == ")")
                --parens;
            if (need) {
                // White space after the operator: a pending optional operator without white space
                // before it is E225 at its start ("a+ b").
                if (t.start != *prev_end) {
                    if (need == 2 && !need_had_space)
                        e225(need_pos);
                    need = 0;
                } else if (text == ">" && (prev_text == "<" || prev_text == "-")) {
                } else if ((prev_text == "/" && (text == "," || text == ")" || text == ":")) ||
                           (prev_text == ")" && text == ":")) {
                } else {
                    // No white space after: an operator that always needs it gives E225 after the
                    // operator, as in "a ==b" or "a +b". With neither side spaced, "a+b" gives
                    // E226, "a%b" E228 and "a|b" E227.
                    if (need == 1 || need_had_space) {
                        e225(*prev_end);
                    } else if (prev_text != "**") {
                        const char* code = "E226";
                        const char* what = "arithmetic";
                        if (prev_text == "%") {
                            code = "E228";
                            what = "modulo";
                        } else if (!in_list(prev_text, arithmetic)) {
                            code = "E227";
                            what = "bitwise or shift";
                        }
                        sink_.report(code, need_pos, need_pos,
                                     std::string("missing whitespace around ") + what + " operator",
                                     edit_fix(need_pos, need_pos, " "));
                    }
                    need = 0;
                }
            } else if ((t.kind == Tok::Op || t.kind == Tok::Name) && prev_end) {
                bool set_pair = false;
                // "=" inside brackets is a keyword argument or default and is left to E251/E252.
                if (text == "=" && parens) {
                } else if (in_list(text, ws_needed)) {
                    need = 1;
                } else if (in_list(text, unary)) {
                    if ((prev_type == Tok::Op && py_in(prev_text, "}])")) ||
                        (prev_type != Tok::Op && !is_style_keyword(prev_text) &&
                         !is_soft_keyword(prev_text)))
                        set_pair = true;
                } else if (in_list(text, optional)) {
                    set_pair = true;
                }
                if (set_pair) {
                    need = 2;
                    need_pos = *prev_end;
                    need_had_space = t.start != *prev_end;
                } else if (need && t.start == *prev_end) {
                    e225(*prev_end);
                    need = 0;
                }
            }
            prev_type = t.kind;
            prev_text = text;
            prev_end = t.end;
        }
    }

    void whitespace_around_named_parameter_equals(const Logical& lg) {
        // "=" inside brackets must have no white space around it (E251), except after an annotated
        // parameter at depth 1 of a def, which needs white space on both sides (E252). Example:
        // "f(a = 1)" is E251, and "def f(a: int=1)" is E252.
        if (!sink_.on("E251") && !sink_.on("E252"))
            return;
        int parens = 0;
        bool no_space = false, require_space = false, annotated = false;
        std::optional<std::size_t> prev_end;
        bool in_def = def_start(lg.line);
        auto e251 = [&](std::size_t from, std::size_t to) {
            std::optional<Fix> fix;
            if (only_ws(from, to))
                fix = edit_fix(from, to, "");
            sink_.report("E251", from, std::max(from, to),
                         "unexpected spaces around keyword / parameter equals", fix);
        };
        auto e252 = [&](std::size_t at) {
            sink_.report("E252", at, at, "missing whitespace around parameter equals",
                         edit_fix(at, at, " "));
        };
        for (std::size_t i = lg.first; i < lg.last; ++i) {
            const Token& t = toks_[i];
            if (t.kind == Tok::Nl)
                continue;
            std::string_view text = tok_text(t);
            // Flags set at an "=" make the next token check the white space after it.
            if (no_space) {
                no_space = false;
                if (prev_end && t.start != *prev_end)
                    e251(*prev_end, t.start);
            }
            if (require_space) {
                require_space = false;
                if (prev_end && t.start == *prev_end)
                    e252(*prev_end);
            }
            if (t.kind == Tok::Op) {
                // Only ( and [ count toward parens here.
                if (py_in(text, "(["))
                    ++parens;
                else if (py_in(text, ")]"))
                    --parens;
                else if (in_def && text == ":" && parens == 1)
                    annotated = true;
                else if (parens == 1 && text == ",")
                    annotated = false;
                else if (parens && text == "=") {
                    // Annotated "=" is checked on its left here; require_space makes the next
                    // token check its right.
                    if (annotated && parens == 1) {
                        require_space = true;
                        if (prev_end && t.start == *prev_end)
                            e252(*prev_end);
                    } else {
                        no_space = true;
                        if (prev_end && t.start != *prev_end)
                            e251(*prev_end, t.start);
                    }
                }
                if (!parens)
                    annotated = false;
            }
            prev_end = t.end;
        }
    }

    void whitespace_before_comment(const Logical& lg) {
        // prev_end is the end of the last code token, ignoring comments and Nl tokens.
        std::size_t prev_end = 0;
        bool have_prev = false;
        for (std::size_t i = lg.first; i < lg.last; ++i) {
            const Token& t = toks_[i];
            if (t.kind == Tok::Comment) {
                std::size_t ls = lines_.start(t.start_line);
                // A comment with code before it on its line is inline.
                bool inline_comment = !strip(text_.substr(ls, t.start - ls)).empty();
                // E261: an inline comment fewer than two bytes after the previous token on the
                // same line. The fix, when the gap is only blanks, sets it to exactly two spaces.
                if (inline_comment && have_prev &&
                    lines_.line_of(static_cast<std::uint32_t>(prev_end > 0 ? prev_end - 1 : 0)) ==
                        t.start_line &&
                    t.start < prev_end + 2) {
                    std::optional<Fix> fix;
                    if (only_ws(prev_end, t.start))
                        fix = edit_fix(prev_end, t.start, "  ");
                    sink_.report("E261", prev_end, t.start,
                                 "at least two spaces before inline comment", fix);
                }
                std::string_view text = tok_text(t);
                std::size_t sp = text.find(' ');
                // The symbol is the text up to the first space. It must be "#" or "#:". Otherwise
                // bad is the first character after the leading '#'s, or '#' when the comment is
                // only hashes.
                std::string_view symbol = text.substr(0, sp);
                std::string_view comment =
                    sp == std::string_view::npos ? std::string_view() : text.substr(sp + 1);
                char bad = 0;
                if (!py_in(symbol, "#:")) {
                    std::size_t k = symbol.find_first_not_of('#');
                    bad = k == std::string_view::npos ? '#' : symbol[k];
                }
                std::size_t hashes = text.find_first_not_of('#');
                if (hashes == std::string_view::npos)
                    hashes = text.size();
                if (inline_comment) {
                    bool ws_after = !comment.empty() && (comment[0] == ' ' || comment[0] == '\t' ||
                                                         comment.starts_with("\xC2\xA0"));
                    // E262: a wrong symbol, or more white space after "# ". The fix rebuilds "#
                    // text" or "#: text", and gives none when the text starts with a no-break
                    // space.
                    if (bad || ws_after) {
                        // "#" and one blank, then the text.
                        std::string lead = "#";
                        std::size_t body = hashes;
                        if (hashes == 1 && body < text.size() && text[body] == ':') {
                            lead = "#:";
                            ++body;
                        }
                        while (body < text.size() && (text[body] == ' ' || text[body] == '\t'))
                            ++body;
                        std::string fixed =
                            body < text.size() ? lead + " " + std::string(text.substr(body)) : lead;
                        std::optional<Fix> fix;
                        if (!text.substr(body).starts_with("\xC2\xA0"))
                            fix = edit_fix(t.start, t.end, fixed);
                        sink_.report("E262", t.start, t.end,
                                     "inline comment should start with '# '", fix);
                    }
                } else if (bad && (bad != '!' || t.start_line > 0)) {
                    if (bad != '#')
                        sink_.report("E265", t.start, t.end, "block comment should start with '# '",
                                     edit_fix(t.start + hashes, t.start + hashes, " "));
                    else if (!comment.empty())
                        sink_.report("E266", t.start, t.end,
                                     "too many leading '#' for block comment",
                                     edit_fix(t.start, t.start + hashes, "#"));
                }
            } else if (t.kind != Tok::Nl) {
                prev_end = t.end;
                have_prev = true;
            }
        }
    }

    // ---- E4 ----

    void imports_on_separate_lines(const Logical& lg) {
        const std::string& line = lg.line;
        // E401: "import a, b" with the comma before any ';'.
        if (!line.starts_with("import "))
            return;
        std::size_t found = line.find(',');
        if (found == std::string::npos || line.substr(0, found).find(';') != std::string::npos)
            return;
        std::size_t s = to_source(lg, found);
        std::optional<Fix> fix;
        // One statement on one physical line: one import statement per module.
        std::size_t first_tok = lg.mapping[0].source;
        std::size_t end = lg.mapping.back().source;
        std::size_t ln = lines_.line_of(static_cast<std::uint32_t>(first_tok));
        // The fix is offered only for one statement on one physical line without parentheses. Each
        // name gets its own import at the original indentation. Example: "    import os, sys"
        // becomes "    import os\n    import sys". Aliases stay whole: "import a as b, c" gives
        // "import a as b" and "import c".
        if (line.find(';') == std::string::npos &&
            lines_.line_of(static_cast<std::uint32_t>(end - 1)) == ln &&
            line.find('(') == std::string::npos) {
            std::string indent(text_.substr(lines_.start(ln), first_tok - lines_.start(ln)));
            std::string_view names(line.data() + 7, line.size() - 7);
            std::string out;
            std::size_t p = 0;
            while (p <= names.size()) {
                std::size_t c = names.find(',', p);
                std::string_view part = strip(
                    names.substr(p, c == std::string_view::npos ? std::string_view::npos : c - p));
                if (!part.empty()) {
                    if (!out.empty())
                        out += "\n" + indent;
                    out += "import " + std::string(part);
                }
                if (c == std::string_view::npos)
                    break;
                p = c + 1;
            }
            // The edit ends at the last code token, so a trailing comment stays.
            fix = edit_fix(first_tok, end, out);
        }
        sink_.report("E401", s, s + 1, "multiple imports on one line", fix);
    }

    static bool dunder_assignment(std::string_view line) {
        // ^__([^\s]+)__(?::\s*[a-zA-Z.0-9_\[\]\"]+)? =
        if (!line.starts_with("__"))
            return false;
        // Tries each "__" after the name's start; the name must be at least one character and free
        // of white space. Example: "__all__ = [...]" and "__version__: str = ..." return true. A
        // candidate whose name holds white space ends the search with false.
        for (std::size_t k = 3; k + 1 < line.size(); ++k) {
            if (line[k] == '_' && line[k + 1] == '_' && k > 2) {
                bool name_ok = true;
                for (std::size_t m = 2; m < k; ++m)
                    if (is_ws(line[m]))
                        name_ok = false;
                if (!name_ok)
                    return false;
                std::string_view rest = line.substr(k + 2);
                if (rest.starts_with(" = "))
                    return true;
                if (rest.starts_with(":")) {
                    std::size_t m = 1;
                    while (m < rest.size() && is_ws(rest[m]))
                        ++m;
                    std::size_t n0 = m;
                    while (m < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[m])) ||
                                               std::strchr("._[]\"", rest[m])))
                        ++m;
                    if (m > n0 && rest.substr(m).starts_with(" = "))
                        return true;
                }
            }
        }
        return false;
    }

    void module_imports_on_top_of_file(const Logical& lg) {
        const std::string& line = lg.line;
        // Only top-level code lines matter; comment-only lines change nothing.
        if (indent_level_ || line.empty())
            return;
        if (line.starts_with("import ") || line.starts_with("from ")) {
            // Any import after other top-level code is E402, covering the whole statement.
            if (seen_non_imports_) {
                std::size_t at = lg.mapping[0].source;
                sink_.report("E402", at, lg.mapping.back().source,
                             "module level import not at top of file");
            }
            return;
        }
        // Dunder assignments and block statements (checked as prefixes) may come before imports
        // without counting as code.
        if (dunder_assignment(line))
            return;
        for (std::string_view kw : {"try", "except", "else", "finally", "with", "if", "elif"})
            if (line.starts_with(kw))
                return;
        std::string_view l = line;
        if (!l.empty() && std::strchr("uUbB", l[0]))
            l.remove_prefix(1);
        if (!l.empty() && std::strchr("rR", l[0]))
            l.remove_prefix(1);
        // The first top-level string literal is taken as the module docstring; a second one counts
        // as code.
        if (!l.empty() && (l[0] == '"' || l[0] == '\'')) {
            if (seen_docstring_)
                seen_non_imports_ = true;
            else
                seen_docstring_ = true;
        } else {
            seen_non_imports_ = true;
        }
    }

    // ---- E7 ----

    void compound_statements(const Logical& lg) {
        // For each ':' before the last character: brackets are counted from the previous colon. A
        // colon outside all brackets and not part of ":=" has code after it on the same line.
        // Example: "if x: y = 1" is E701, "def f(): pass" is E704, and "x: int = 1" is not
        // reported.
        const std::string& line = lg.line;
        if (line.empty())
            return;
        std::size_t last_char = line.size() - 1;
        std::size_t found = line.find(':');
        std::size_t prev_found = 0;
        int cb = 0, ccb = 0, sq = 0, csq = 0, pa = 0, cpa = 0;
        while (found != std::string::npos && found < last_char) {
            for (std::size_t k = prev_found; k < found; ++k) {
                switch (line[k]) {
                case '{':
                    ++cb;
                    break;
                case '}':
                    ++ccb;
                    break;
                case '[':
                    ++sq;
                    break;
                case ']':
                    ++csq;
                    break;
                case '(':
                    ++pa;
                    break;
                case ')':
                    ++cpa;
                    break;
                default:
                    break;
                }
            }
            if (cb <= ccb && sq <= csq && pa <= cpa && line[found + 1] != '=') {
                // A lambda before the colon.
                std::size_t lambda = std::string::npos;
                // A whole word "lambda" before the colon means the colon belongs to the lambda.
                // "name = lambda ..." is E731, and the colon scan stops there.
                for (std::size_t k = 0; k + 6 <= found; ++k) {
                    if (line.compare(k, 6, "lambda") == 0 && (k == 0 || !is_word(line[k - 1])) &&
                        (k + 6 >= line.size() || !is_word(line[k + 6]))) {
                        lambda = k;
                        break;
                    }
                }
                if (lambda != std::string::npos) {
                    std::string_view before = line;
                    before = before.substr(0, lambda);
                    while (!before.empty() && is_ws(before.back()))
                        before.remove_suffix(1);
                    if (before.ends_with("=")) {
                        std::string_view target = strip(before.substr(0, before.size() - 1));
                        bool ident =
                            !target.empty() && is_name_start(static_cast<unsigned char>(target[0]));
                        for (char ch : target)
                            if (!is_word(ch))
                                ident = false;
                        if (ident) {
                            std::size_t at = lg.mapping[0].source;
                            sink_.report("E731", at, at,
                                         "do not assign a lambda expression, use a def");
                        }
                    }
                    break;
                }
                if (def_start(line)) {
                    std::size_t at = lg.mapping[0].source;
                    sink_.report("E704", at, at, "multiple statements on one line (def)");
                } else if (indent_statement(line)) {
                    std::size_t s = to_source(lg, found);
                    sink_.report("E701", s, s + 1, "multiple statements on one line (colon)");
                }
            }
            prev_found = found;
            found = line.find(':', found + 1);
        }
        // Every ';' before the last character is E702. A trailing ';' is E703, and its fix deletes
        // it with the blanks before it.
        found = line.find(';');
        while (found != std::string::npos) {
            std::size_t s = to_source(lg, found);
            if (found < last_char) {
                sink_.report("E702", s, s + 1, "multiple statements on one line (semicolon)");
            } else {
                std::size_t from = ws_begin(s);
                sink_.report("E703", s, s + 1, "statement ends with a semicolon",
                             edit_fix(from, s + 1, ""));
            }
            found = line.find(';', found + 1);
        }
    }

    static bool indent_statement(std::string_view line) {
        // Block-opening keywords as whole words, optionally after "async" and white space.
        std::string_view s = line;
        while (!s.empty() && is_ws(s.front()))
            s.remove_prefix(1);
        for (std::string_view kw : {"def", "for", "if", "elif", "else", "try", "except", "finally",
                                    "with", "class", "while"})
            if (starts_with_word(s, kw))
                return true;
        if (s.starts_with("async") && s.size() > 5 && is_ws(s[5])) {
            std::string_view r = s.substr(5);
            while (!r.empty() && is_ws(r.front()))
                r.remove_prefix(1);
            for (std::string_view kw : {"def", "for", "with"})
                if (starts_with_word(r, kw))
                    return true;
        }
        return false;
    }

    void explicit_line_join(const Logical& lg) {
        // E502: a line ending in a backslash while inside brackets. Example: "x = (1 + \\" then
        // "2)" reports the backslash, and the fix deletes it with the blanks before it.
        if (!sink_.on("E502"))
            return;
        std::optional<std::uint32_t> prev_start, prev_end;
        int parens = 0;
        bool comment = false;
        constexpr std::size_t none = std::string::npos;
        std::size_t backslash = none;
        for (std::size_t i = lg.first; i < lg.last; ++i) {
            const Token& t = toks_[i];
            if (t.kind == Tok::Comment)
                comment = true;
            // Fires at the first token on a new line while brackets are open and the line before
            // ended in a backslash. Once a comment token appears, nothing more is reported for
            // this logical line.
            if (t.start_line != prev_start && parens && backslash != none && !comment) {
                std::size_t b = backslash;
                sink_.report("E502", b, b + 1, "the backslash is redundant between brackets",
                             edit_fix(ws_begin(b), b + 1, ""));
            }
            // Tokens are placed on the line of their last byte. Nl and Newline count on the line
            // they start on.
            std::uint32_t end_line = t.end > t.start
                                         ? static_cast<std::uint32_t>(lines_.line_of(t.end - 1))
                                         : t.start_line;
            if (t.kind == Tok::Nl || t.kind == Tok::Newline)
                end_line = t.start_line;
            // On reaching a new line, it records whether that line's content ends in a backslash.
            if (end_line != prev_end) {
                std::string_view l = lines_.content(end_line);
                if (l.ends_with("\\"))
                    backslash = lines_.start(end_line) + l.size() - 1;
                else
                    backslash = none;
                prev_start = prev_end = end_line;
            } else {
                prev_start = t.start_line;
            }
            if (t.kind == Tok::Op) {
                std::string_view text = tok_text(t);
                if (py_in(text, "([{"))
                    ++parens;
                else if (py_in(text, ")]}"))
                    --parens;
            }
        }
    }

    void comparison_to_singleton(const Logical& lg) {
        // E711/E712: "== None" or "!= True" on either side of the operator. A singleton on the
        // left needs a word character after the operator. search keeps one singleton from being
        // used by two operators.
        if (!sink_.on("E711") && !sink_.on("E712"))
            return;
        const std::string& line = lg.line;
        std::size_t search = 0;
        for (std::size_t p = 0; p + 1 < line.size(); ++p) {
            if (!((line[p] == '=' || line[p] == '!') && line[p + 1] == '='))
                continue;
            if (p < search)
                continue;
            // A singleton on the left?
            std::string singleton;
            std::size_t b = p;
            while (b > search && is_ws(line[b - 1]))
                --b;
            for (std::string_view s : {"None", "False", "True"}) {
                if (b >= s.size() + search && line.compare(b - s.size(), s.size(), s) == 0 &&
                    (b - s.size() == 0 || !is_word(line[b - s.size() - 1]))) {
                    // The right side must begin with a word boundary.
                    std::size_t a = p + 2;
                    while (a < line.size() && is_ws(line[a]))
                        ++a;
                    bool boundary = a < line.size() && is_word(line[a]);
                    if (!boundary)
                        boundary = p + 2 < line.size() && is_word(line[p + 2]);
                    if (boundary)
                        singleton = s;
                }
            }
            std::size_t match_end = p + 2;
            if (singleton.empty()) {
                std::size_t a = p + 2;
                while (a < line.size() && is_ws(line[a]))
                    ++a;
                for (std::string_view s : {"None", "False", "True"}) {
                    if (line.compare(a, s.size(), s) == 0 &&
                        (a + s.size() >= line.size() || !is_word(line[a + s.size()]))) {
                        singleton = s;
                        match_end = a + s.size();
                    }
                }
            }
            if (singleton.empty())
                continue;
            search = match_end;
            // Example: "x == None" gives "'if cond is None:'". "x != False" gives E712 with "'if
            // cond is not False:' or 'if cond:'". The fix swaps the operator for is / is not and
            // is marked unsafe, because objects may define their own equality.
            bool same = line[p] == '=';
            std::string msg = "'if cond is " + std::string(same ? "" : "not ") + singleton + ":'";
            const char* code = "E711";
            if (singleton != "None") {
                code = "E712";
                bool nonzero = (singleton == "True" && same) || (singleton == "False" && !same);
                msg += " or 'if " + std::string(nonzero ? "" : "not ") + "cond:'";
            }
            std::size_t s = to_source(lg, p);
            sink_.report(code, s, s + 2, "comparison to " + singleton + " should be " + msg,
                         edit_fix(s, s + 2, same ? "is" : "is not", Applicability::Unsafe));
        }
    }

    void comparison_negative(const Logical& lg) {
        // Reports only the first "not X in Y" or "not X is Y", where X is a run without brackets
        // or spaces. Example: "if not x in y:" deletes "not " and turns "in" into "not in", giving
        // "if x not in y:".
        if (!sink_.on("E713") && !sink_.on("E714"))
            return;
        const std::string& line = lg.line;
        for (std::size_t p = 0; p + 3 <= line.size(); ++p) {
            if (line.compare(p, 3, "not") != 0 || (p > 0 && is_word(line[p - 1])))
                continue;
            if (p >= 3 && line.compare(p - 3, 2, "is") == 0 && is_ws(line[p - 1]) &&
                (p - 3 == 0 || true))
                continue;
            // White space is required after "not", after the operand, and after "in" or "is".
            std::size_t k = p + 3;
            std::size_t ws = k;
            while (k < line.size() && is_ws(line[k]))
                ++k;
            if (k == ws)
                continue;
            std::size_t operand = k;
            while (k < line.size() && !std::strchr("][)(}{ ", line[k]))
                ++k;
            if (k == operand)
                continue;
            std::size_t ws2 = k;
            while (k < line.size() && is_ws(line[k]))
                ++k;
            if (k == ws2)
                continue;
            bool in = line.compare(k, 2, "in") == 0, is = line.compare(k, 2, "is") == 0;
            if (!(in || is) || k + 2 >= line.size() || !is_ws(line[k + 2]))
                continue;
            std::size_t s_not = to_source(lg, p), s_operand = to_source(lg, operand),
                        s_op = to_source(lg, k);
            Fix fix;
            fix.applicability = Applicability::Safe;
            fix.edits = {Edit{s_not, s_operand, ""},
                         Edit{s_op, s_op + 2, in ? "not in" : "is not"}};
            if (in)
                sink_.report("E713", s_not, s_not + 3, "test for membership should be 'not in'",
                             fix);
            else
                sink_.report("E714", s_not, s_not + 3,
                             "test for object identity should be 'is not'", fix);
            return; // the first match only
        }
    }

    void comparison_type(const Logical& lg) {
        // E721: "==", "!=", "is" or "is not", then white space, then "type(...)" or
        // "types.<word>Type".
        if (!sink_.on("E721"))
            return;
        const std::string& line = lg.line;
        for (std::size_t p = 0; p + 1 < line.size(); ++p) {
            std::size_t k;
            if ((line[p] == '=' || line[p] == '!') && line[p + 1] == '=') {
                k = p + 2;
            } else if (line[p] == 'i' && line[p + 1] == 's') {
                k = p + 2;
                std::size_t q = k;
                while (q < line.size() && is_ws(line[q]))
                    ++q;
                if (q > k && line.compare(q, 3, "not") == 0)
                    k = q + 3;
            } else {
                continue;
            }
            std::size_t q = k;
            while (q < line.size() && is_ws(line[q]))
                ++q;
            if (q == k || line.compare(q, 4, "type") != 0)
                continue;
            q += 4;
            bool matched = false;
            std::string inst;
            if (q + 1 < line.size() && line[q] == 's') {
                std::size_t w = q + 2;
                std::size_t we = w;
                while (we < line.size() && is_word(line[we]))
                    ++we;
                std::string_view word(line.data() + w, we - w);
                std::size_t found = word.find("Type", 1);
                if (we > w && found != std::string_view::npos)
                    matched = true;
            }
            if (!matched) {
                std::size_t r = q;
                while (r < line.size() && is_ws(line[r]))
                    ++r;
                if (r < line.size() && line[r] == '(') {
                    ++r;
                    while (r < line.size() && is_ws(line[r]))
                        ++r;
                    std::size_t close = line.find(')', r);
                    if (close != std::string::npos) {
                        std::string_view inner(line.data() + r, close - r);
                        while (!inner.empty() && inner.back() == ' ')
                            inner.remove_suffix(1);
                        if (!inner.empty()) {
                            matched = true;
                            inst = std::string(inner);
                        }
                    }
                }
            }
            if (!matched)
                continue;
            // "type(name)" with a plain identifier that is not a keyword or singleton is allowed.
            // Example: "x == type(y)" passes, but "x == type(1)" is reported. At most one report
            // per logical line.
            if (!inst.empty()) {
                bool ident = is_name_start(static_cast<unsigned char>(inst[0]));
                for (char ch : inst)
                    if (!is_word(ch))
                        ident = false;
                if (ident && !is_keyword(inst) && !is_singleton(inst))
                    return;
            }
            std::size_t s = to_source(lg, p);
            sink_.report("E721", s, s + 2, "do not compare types, use 'isinstance()'");
            return;
        }
    }

    void bare_except(const Logical& lg) {
        const std::string& line = lg.line;
        // Only "except" followed by optional white space and ':' counts; "except Exception:" is
        // not reported.
        if (!line.starts_with("except"))
            return;
        std::size_t k = 6;
        while (k < line.size() && is_ws(line[k]))
            ++k;
        if (k < line.size() && line[k] == ':') {
            std::size_t at = lg.mapping[0].source;
            sink_.report("E722", at, at + 6, "do not use bare 'except'");
        }
    }

    void ambiguous_identifier(const Logical& lg) {
        if (!sink_.on("E741") && !sink_.on("E742") && !sink_.on("E743"))
            return;
        if (lg.last - lg.first < 1)
            return;
        std::optional<int> func_depth;
        bool seen_colon = false;
        int brace_depth = 0;
        auto avoid = [](std::string_view s) { return s == "l" || s == "O" || s == "I"; };
        std::string_view prev_text = tok_text(toks_[lg.first]);
        std::size_t prev_start = toks_[lg.first].start;
        for (std::size_t i = lg.first + 1; i < lg.last; ++i) {
            const Token& t = toks_[i];
            std::string_view text = tok_text(t);
            std::optional<std::pair<std::string_view, std::size_t>> ident;
            // After def or lambda, parameters run until a ':' at the depth where the function
            // started.
            if (prev_text == "def" || prev_text == "lambda") {
                func_depth = brace_depth;
                seen_colon = false;
            } else if (func_depth && text == ":" && brace_depth == *func_depth) {
                seen_colon = true;
            }
            if (py_in(text, "([{"))
                ++brace_depth;
            else if (py_in(text, ")]}"))
                --brace_depth;
            // "=" counts as an assignment only outside brackets; ":=" counts anywhere.
            if (text == ":=" || (text == "=" && brace_depth == 0))
                if (avoid(prev_text))
                    ident = std::make_pair(prev_text, prev_start);
            if (prev_text == "as" || prev_text == "for" || prev_text == "global" ||
                prev_text == "nonlocal")
                if (avoid(text))
                    ident = std::make_pair(text, std::size_t(t.start));
            // A parameter follows lambda, "(", "," or a star, and is followed by one of : , = ).
            if (func_depth && !seen_colon && i + 1 < lg.last &&
                py_in(tok_text(toks_[i + 1]), ":,=)") &&
                (prev_text == "lambda" || prev_text == "," || prev_text == "*" ||
                 prev_text == "**" || prev_text == "(") &&
                avoid(text))
                ident = std::make_pair(text, std::size_t(t.start));
            if (prev_text == "class" && avoid(text))
                sink_.report("E742", t.start, t.end,
                             "ambiguous class definition '" + std::string(text) + "'");
            if (prev_text == "def" && avoid(text))
                sink_.report("E743", t.start, t.end,
                             "ambiguous function definition '" + std::string(text) + "'");
            if (ident)
                sink_.report("E741", ident->second, ident->second + ident->first.size(),
                             "ambiguous variable name '" + std::string(ident->first) + "'");
            prev_text = text;
            prev_start = t.start;
        }
    }

    void invalid_escape_sequence(const Logical& lg) {
        // W605 applies only to strings without an r prefix in any case; the prefix is everything
        // before the opening quote.
        if (!sink_.on("W605"))
            return;
        static constexpr std::string_view valid = "\n\\'\"abfnrtv01234567xNuU";
        for (std::size_t i = lg.first; i < lg.last; ++i) {
            const Token& t = toks_[i];
            if (t.kind != Tok::String)
                continue;
            std::string_view text = tok_text(t);
            std::string_view quote = text.substr(text.size() - 1);
            if (text.size() >= 3 && (text.ends_with("\"\"\"") || text.ends_with("'''")))
                quote = text.substr(text.size() - 3);
            std::size_t quote_pos = text.find(quote);
            std::string prefix(text.substr(0, quote_pos));
            for (char& ch : prefix)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (prefix.find('r') != std::string::npos)
                continue;
            std::size_t body = quote_pos + quote.size();
            // A token too short to hold both quotes is skipped.
            if (text.size() < body + quote.size())
                continue;
            std::string_view s = text.substr(body, text.size() - quote.size() - body);
            std::size_t pos = s.find('\\');
            while (pos != std::string_view::npos) {
                ++pos;
                // Example: '\d' reports "\d", and the fix inserts a backslash to give '\\d'. After
                // an escape, the search resumes past the escaped character, so the second
                // backslash of "\\" never starts an escape.
                if (pos < s.size() && valid.find(s[pos]) == std::string_view::npos) {
                    std::size_t at = t.start + body + pos - 1;
                    std::size_t len = 1;
                    auto uc = static_cast<unsigned char>(s[pos]);
                    // For a UTF-8 lead byte, the report covers the whole multibyte character after
                    // the backslash.
                    if (uc >= 0xC0)
                        len = uc >= 0xF0 ? 4 : uc >= 0xE0 ? 3 : 2;
                    std::string ch(s.substr(pos, len));
                    if (s[pos] == '\r')
                        ch = "\r";
                    sink_.report("W605", at, at + 1 + len, "invalid escape sequence '\\" + ch + "'",
                                 edit_fix(at, at, "\\"));
                }
                pos = s.find('\\', pos + 1);
            }
        }
    }

    void maximum_doc_length(const Logical& lg) {
        // W505 runs only when a doc line limit is set.
        if (!sink_.on("W505"))
            return;
        auto limit = sink_.settings().doc_line_limit;
        if (!limit)
            return;
        // A logical line with any token besides strings, comments and structural tokens is not a
        // docstring. Its strings are skipped, but its comments are still checked.
        bool skip_strings = false;
        for (std::size_t i = lg.first; i < lg.last; ++i) {
            Tok k = toks_[i].kind;
            if (!(skip_token(k) || k == Tok::Comment || k == Tok::ErrorToken || k == Tok::String))
                skip_strings = true;
        }
        std::optional<Tok> prev;
        for (std::size_t i = lg.first; i < lg.last; ++i) {
            const Token& t = toks_[i];
            if (t.kind == Tok::String && skip_strings) {
                prev = t.kind;
                continue;
            }
            // Only a string or comment that opens the line, or follows a structural token, is
            // checked. A comment after code on the same line is not.
            if ((t.kind == Tok::String || t.kind == Tok::Comment) && (!prev || skip_token(*prev))) {
                std::uint32_t end_line = t.end > t.start
                                             ? static_cast<std::uint32_t>(lines_.line_of(t.end - 1))
                                             : t.start_line;
                for (std::uint32_t l = t.start_line; l <= end_line; ++l) {
                    std::string_view pl = lines_.content(l);
                    // A shebang on the first line ends the whole check for this logical line.
                    if (l == 0 && pl.starts_with("#!"))
                        return;
                    std::size_t length = chars(pl);
                    std::size_t words = 0;
                    std::string_view last_word;
                    std::size_t p = 0;
                    while (p < pl.size()) {
                        while (p < pl.size() && is_ws(pl[p]))
                            ++p;
                        std::size_t q = p;
                        while (q < pl.size() && !is_ws(pl[q]))
                            ++q;
                        if (q > p) {
                            ++words;
                            last_word = pl.substr(p, q - p);
                        }
                        p = q;
                    }
                    // Exempt: "# word" comments and single-word lines (except a string's closing
                    // line) whose remaining text is under 72 characters.
                    if (t.kind == Tok::Comment && words == 2 && length - chars(last_word) < 72)
                        continue;
                    if (words == 1 && l < end_line && length - chars(last_word) < 72)
                        continue;
                    if (length > *limit) {
                        std::size_t at = lines_.start(l) + byte_of_char(pl, *limit);
                        sink_.report("W505", at, lines_.start(l) + pl.size(),
                                     "doc line too long (" + std::to_string(length) + " > " +
                                         std::to_string(*limit) + " characters)");
                    }
                }
            }
            prev = t.kind;
        }
    }
};

} // namespace

void check_style(std::string_view text, const Lines& lines, const Tokenized& tokens, Sink& sink) {
    // An empty text gets no checks at all.
    if (text.empty())
        return;
    StyleChecker(text, lines, tokens, sink).run();
}

} // namespace vor::python_lint::detail
