// White space in a logical line (E2): around brackets, operators, commas, keywords, parameter
// equals signs and comments.
#include <cstring>

#include "style.hpp"

namespace vor::python_lint::detail::style {
namespace {

// The characters whitespace_around_operator takes as one operator run; ':' is handled apart there,
// only for ':='.
bool op_char(char c) {
    return c && one_of(c, "-+*/|!<=>%&^");
}

// Exact match only; an empty text never matches, and comparing first bytes skips most entries
// cheaply.
bool in_list(std::string_view s, std::initializer_list<std::string_view> list) {
    if (s.empty())
        return false;
    for (auto x : list)
        if (x.size() == s.size() && x[0] == s[0] && x == s)
            return true;
    return false;
}

} // namespace

// Finds E201 to E203 by scanning adjacent character pairs in the logical line. Each hit skips both
// characters.
void extraneous_whitespace(Style& st, const Logical& lg) {
    const std::string& line = lg.line;
    if (!st.sink.on("E201"_rule) && !st.sink.on("E202"_rule) && !st.sink.on("E203"_rule))
        return;
    std::size_t i = 0;
    while (i + 1 < line.size()) {
        char a = line[i], b = line[i + 1];
        // E201 spans the whole run of blanks after the bracket in the source. ws_fix decides
        // whether an edit is offered.
        if (one_of(a, "[({") && (b == ' ' || b == '\t')) {
            std::size_t s = st.to_source(lg, i + 1);
            st.sink.report("E201"_rule, s, st.ws_end(s),
                           std::string("whitespace after '") + a + "'",
                           st.ws_fix(s, st.ws_end(s), ""));
            i += 2;
            continue;
        }
        // A blank before a closing bracket or ',', ';', ':' is reported unless '=' follows that
        // character, which leaves "x := 1" alone.
        if ((a == ' ' || a == '\t') && one_of(b, "]}),;:") &&
            !(i + 2 < line.size() && line[i + 2] == '=')) {
            // A blank right after a comma is allowed here, as in "(1, )".
            if (line[i == 0 ? line.size() - 1 : i - 1] != ',') {
                // Closing brackets give E202 and punctuation E203. For "f(a )", the span is the
                // one blank before ')', while the edit removes the whole run back to ws_begin.
                RuleId code = one_of(b, "}])") ? "E202"_rule : "E203"_rule;
                std::size_t s = st.to_source(lg, i);
                std::size_t punct = s + 1;
                st.sink.report(code, s, punct, std::string("whitespace before '") + b + "'",
                               st.ws_fix(st.ws_begin(punct), punct, ""));
            }
            i += 2;
            continue;
        }
        ++i;
    }
}

// Reports E211 for "(" or "[" that does not touch the preceding name or closing bracket, as in "f
// (x)" or "d ['k']". Needs two tokens.
void whitespace_before_parameters(Style& st, const Logical& lg) {
    if (!st.sink.on("E211"_rule) || lg.last - lg.first < 2)
        return;
    const Token* prev = &st.toks[lg.first];
    for (std::size_t i = lg.first + 1; i < lg.last; ++i) {
        const Token& t = st.toks[i];
        std::string_view text = st.tok_text(t), prev_text = st.tok_text(*prev);
        // A base list after "class C" is excluded, and so are keywords and soft keywords, as in
        // "return (x)" or "match (x)".
        if (t.kind == Tok::Op && py_in(text, "([") && t.start != prev->end &&
            (prev->kind == Tok::Name || py_in(prev_text, "}])")) &&
            (i < lg.first + 2 || st.tok_text(st.toks[i - 2]) != "class") &&
            !is_keyword(prev_text) && !is_soft_keyword(prev_text)) {
            st.sink.report("E211"_rule, prev->end, t.start,
                           std::string("whitespace before '") + std::string(text) + "'",
                           st.ws_fix(prev->end, t.start, ""));
        }
        prev = &t;
    }
}

// E221 to E224: for each character that is not blank and not a comma, it measures the blanks after
// it, then a run of operator characters or ':=', then the blanks after that.
void whitespace_around_operator(Style& st, const Logical& lg) {
    if (!st.sink.on("E221"_rule) && !st.sink.on("E222"_rule) && !st.sink.on("E223"_rule) &&
        !st.sink.on("E224"_rule))
        return;
    const std::string& line = lg.line;
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ',' || is_ws(c)) {
            ++i;
            continue;
        }
        // For "x  = 1" with i at 'x', b is 1, j is 3, oe is 4 and a is 5. So before holds two
        // spaces, and E221 is reported at offset 1 with an edit to one space.
        std::size_t b = i + 1;
        std::size_t j = b;
        while (j < line.size() && is_ws(line[j]))
            ++j;
        std::size_t oe = j;
        while (oe < line.size() && op_char(line[oe]))
            ++oe;
        // With no operator right after the blanks, nothing is measured and the scan moves on one
        // character.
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
        auto report = [&](RuleId code, std::size_t off, std::size_t len, const char* msg) {
            std::size_t s = st.to_source(lg, off);
            st.sink.report(code, s, s + len, msg, st.ws_fix(s, s + len, " "));
        };
        // A tab is reported in preference to a count of blanks; a single space passes.
        if (before.find('\t') != std::string_view::npos)
            report("E223"_rule, b, before.size(), "tab before operator");
        else if (before.size() > 1)
            report("E221"_rule, b, before.size(), "multiple spaces before operator");
        if (after.find('\t') != std::string_view::npos)
            report("E224"_rule, oe, after.size(), "tab after operator");
        else if (after.size() > 1)
            report("E222"_rule, oe, after.size(), "multiple spaces after operator");
        // Resumes after the operator's trailing blanks, so the operand that follows becomes the
        // next i. It always advances by at least one.
        i = a > i ? a : i + 1;
    }
}

// Reports E225 to E228 from a token walk. An operator that needs blanks sets need. The check runs
// at the next token, when the blank before the operator (need_had_space) and the blank after it
// (t.start against prev_end) are both known.
void missing_whitespace_around_operator(Style& st, const Logical& lg) {
    if (!st.sink.on("E225"_rule) && !st.sink.on("E226"_rule) && !st.sink.on("E227"_rule) &&
        !st.sink.on("E228"_rule))
        return;
    static const std::initializer_list<std::string_view> ws_needed = {
        "**=", "*=", "/=", "//=", "+=",  "-=",  "!=", "<>",  "<",  ">",  "%=", "^=", "&=",
        "|=",  "==", "<=", ">=",  "<<=", ">>=", "=",  "and", "in", "is", "or", "->", ":="};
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
        st.sink.report("E225"_rule, at, at, "missing whitespace around operator",
                       edit_fix(at, at, " "));
    };
    for (std::size_t i = lg.first; i < lg.last; ++i) {
        const Token& t = st.toks[i];
        if (skip_token(t.kind) || t.kind == Tok::Comment || t.kind == Tok::ErrorToken)
            continue;
        std::string_view text = st.tok_text(t);
        // "lambda" counts as an opening like "(", so the '=' of a default in "lambda x=1: x" is
        // skipped like a keyword argument's.
        if (text == "(" || text == "lambda")
            ++parens;
        else if (text == ")")
            --parens;
        if (need) {
            // A blank follows the operator. For need 2, only a missing blank before it is
            // reported, as in "a+ b". Either way the pending check ends.
            if (t.start != *prev_end) {
                if (need == 2 && !need_had_space)
                    e225(need_pos);
                need = 0;
            } else if (text == ">" && (prev_text == "<" || prev_text == "-")) {
            } else if ((prev_text == "/" && (text == "," || text == ")" || text == ":")) ||
                       (prev_text == ")" && text == ":")) {
            } else {
                // After the pairs '<' '>' and '-' '>', after '/' before ',', ')' or ':', and after
                // ')' before ':', need stays set for the next token. Otherwise need 1, or a blank
                // only before a need 2 operator as in "a +b", gives E225 right after the operator.
                if (need == 1 || need_had_space) {
                    e225(*prev_end);
                } else if (prev_text != "**") {
                    // No blank on either side. '**' is allowed, '%' gives E228, the other
                    // arithmetic operators E226, and the rest E227. "a+b" gives E226, with blanks
                    // inserted at both ends of '+'.
                    RuleId code = "E226"_rule;
                    const char* what = "arithmetic";
                    if (prev_text == "%") {
                        code = "E228"_rule;
                        what = "modulo";
                    } else if (!in_list(prev_text, arithmetic)) {
                        code = "E227"_rule;
                        what = "bitwise or shift";
                    }
                    // A blank on each side of the operator.
                    Fix fix = edit_fix(need_pos, need_pos, " ");
                    fix.edits.push_back(Edit{*prev_end, *prev_end, " "});
                    st.sink.report(code, need_pos, need_pos,
                                   std::string("missing whitespace around ") + what + " operator",
                                   std::move(fix));
                }
                need = 0;
            }
        } else if ((t.kind == Tok::Op || t.kind == Tok::Name) && prev_end) {
            bool set_pair = false;
            // '=' inside brackets is a keyword argument or default and needs nothing. The line's
            // first token has no prev_end, so it never starts a check.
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

// Reports E231 for ',', ';' or ':' followed by neither a blank, a tab nor a UTF-8 no-break space.
// The edit inserts a space after it; the line's last character is never checked.
void missing_whitespace(Style& st, const Logical& lg) {
    if (!st.sink.on("E231"_rule))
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
                // A colon inside square brackets counts as a slice when the latest '[' comes after
                // the latest '{'. So "x[1:2]" is skipped, while "[{1:2}]" is reported.
                if (c == ':' && open_sq > close_sq &&
                    (last_brace == std::string::npos ? -1L : static_cast<long>(last_brace)) <
                        (last_sq == std::string::npos ? -1L : static_cast<long>(last_sq)))
                    skip = true; // slice
                // A trailing comma before a closing bracket, as in "(1,)", is allowed, and so is
                // the ':' of ':='.
                if (c == ',' && (next == ')' || next == ']'))
                    skip = true;
                if (c == ':' && next == '=')
                    skip = true;
                if (!skip) {
                    std::size_t s = st.to_source(lg, i);
                    st.sink.report("E231"_rule, s, s + 1,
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

// Reports E241 and E242 after ',', ';' or ':'. A run of white space holding a tab or two adjacent
// blanks is reported over its whole source length, with an edit to one space.
void whitespace_around_comma(Style& st, const Logical& lg) {
    const std::string& line = lg.line;
    auto space = [](char c) { return is_ws(c); };
    for (std::size_t i = 0; i < line.size(); ++i) {
        char punct = line[i];
        if (punct != ',' && punct != ';' && punct != ':')
            continue;
        std::size_t w = i + 1;
        while (w < line.size() && space(line[w]))
            ++w;
        // The last place in the white space where two blanks or a tab end.
        std::size_t end = 0;
        // Scans the run backwards for the last tab or blank pair; end stays 0 for a single space
        // or no white space. For "a,  b", i is 1, w is 4 and end is 4.
        for (std::size_t k = w; k > i + 1; --k) {
            if (line[k - 1] == '\t' ||
                (k - 1 > i + 1 && line[k - 1] == ' ' && line[k - 2] == ' ')) {
                end = k;
                break;
            }
        }
        if (!end)
            continue;
        std::string_view run(line.data() + i + 1, end - i - 1);
        std::size_t at = st.to_source(lg, i + 1);
        auto fix = st.ws_fix(at, st.ws_end(at), " ");
        if (run.find('\t') != std::string_view::npos)
            st.sink.report("E242"_rule, at, st.ws_end(at), std::string("tab after '") + punct + "'",
                           fix);
        else
            st.sink.report("E241"_rule, at, st.ws_end(at),
                           std::string("multiple spaces after '") + punct + "'", fix);
        // With the loop's increment, the scan resumes at end, past the reported white space.
        i = end - 1;
    }
}

// Reports E251 and E252 for '=' inside '(' or '['. A keyword argument or default takes no blanks,
// but the default of an annotated parameter at depth 1 of a def needs them.
void whitespace_around_named_parameter_equals(Style& st, const Logical& lg) {
    if (!st.sink.on("E251"_rule) && !st.sink.on("E252"_rule))
        return;
    int parens = 0;
    // no_space and require_space carry the check of the blank after an '=' over to the next token.
    // annotated holds while the current depth-1 parameter of a def has had a ':'.
    bool no_space = false, require_space = false, annotated = false;
    std::optional<std::size_t> prev_end;
    bool in_def = def_start(lg.line);
    // The span is never reversed, and an edit is offered only when the gap is white space alone.
    auto e251 = [&](std::size_t from, std::size_t to) {
        std::optional<Fix> fix;
        if (st.only_ws(from, to))
            fix = edit_fix(from, to, "");
        st.sink.report("E251"_rule, from, std::max(from, to),
                       "unexpected spaces around keyword / parameter equals", fix);
    };
    auto e252 = [&](std::size_t at) {
        st.sink.report("E252"_rule, at, at, "missing whitespace around parameter equals",
                       edit_fix(at, at, " "));
    };
    for (std::size_t i = lg.first; i < lg.last; ++i) {
        const Token& t = st.toks[i];
        // Line-break tokens are skipped entirely, so prev_end is not moved by them.
        if (t.kind == Tok::Nl)
            continue;
        std::string_view text = st.tok_text(t);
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
            if (py_in(text, "(["))
                ++parens;
            else if (py_in(text, ")]"))
                --parens;
            else if (in_def && text == ":" && parens == 1)
                annotated = true;
            else if (parens == 1 && text == ",")
                annotated = false;
            else if (parens && text == "=") {
                // "def f(a: int=1)" reports E252 before the '=' and, at the next token, after it.
                // "f(a = 1)" reports E251 on both sides in the same way.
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
            // Closing all brackets ends any annotation.
            if (!parens)
                annotated = false;
        }
        prev_end = t.end;
    }
}

// Checks comment tokens for E261, E262, E265 and E266. prev_end is the end of the last token that
// is neither a comment nor a line break.
void whitespace_before_comment(Style& st, const Logical& lg) {
    std::size_t prev_end = 0;
    bool have_prev = false;
    for (std::size_t i = lg.first; i < lg.last; ++i) {
        const Token& t = st.toks[i];
        if (t.kind == Tok::Comment) {
            std::size_t ls = st.lines.start(t.start_line);
            // A comment is inline when something other than white space precedes it on its
            // physical line.
            bool inline_comment = !strip(st.text.substr(ls, t.start - ls)).empty();
            // E261 applies when the comment starts fewer than two bytes after the last code token
            // on the same line. "x = 1 # c" is reported, and its gap becomes two spaces.
            if (inline_comment && have_prev &&
                st.lines.line_of(static_cast<std::uint32_t>(prev_end > 0 ? prev_end - 1 : 0)) ==
                    t.start_line &&
                t.start < prev_end + 2) {
                std::optional<Fix> fix;
                if (st.only_ws(prev_end, t.start))
                    fix = edit_fix(prev_end, t.start, "  ");
                st.sink.report("E261"_rule, prev_end, t.start,
                               "at least two spaces before inline comment", fix);
            }
            std::string_view text = st.tok_text(t);
            std::size_t sp = text.find(' ');
            std::string_view symbol = text.substr(0, sp);
            std::string_view comment =
                sp == std::string_view::npos ? std::string_view() : text.substr(sp + 1);
            char bad = 0;
            // A symbol of "#" or "#:" is fine. Otherwise bad is the first non-'#' character of
            // symbol, or '#' when symbol is hashes only: "#x" gives 'x', "## x" gives '#', and
            // "#!" gives '!'.
            if (!py_in(symbol, "#:")) {
                std::size_t k = symbol.find_first_not_of('#');
                bad = k == std::string_view::npos ? '#' : symbol[k];
            }
            std::size_t hashes = text.find_first_not_of('#');
            if (hashes == std::string_view::npos)
                hashes = text.size();
            if (inline_comment) {
                // An inline comment is also wrong when more white space follows the first blank,
                // as in "#  x".
                bool ws_after = !comment.empty() && (comment[0] == ' ' || comment[0] == '\t' ||
                                                     comment.starts_with("\xC2\xA0"));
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
                    // "#x" and "#   x" both become "# x", "##x" becomes "# x", and a comment of
                    // hashes alone becomes "#".
                    std::string fixed =
                        body < text.size() ? lead + " " + std::string(text.substr(body)) : lead;
                    std::optional<Fix> fix;
                    // No edit is offered when the text begins with a no-break space, since the
                    // blank skipping above leaves it in place.
                    if (!text.substr(body).starts_with("\xC2\xA0"))
                        fix = edit_fix(t.start, t.end, fixed);
                    st.sink.report("E262"_rule, t.start, t.end,
                                   "inline comment should start with '# '", fix);
                }
            } else if (bad && (bad != '!' || t.start_line > 0)) {
                // A '!' lead is allowed only on the first line. Another bad character gives E265,
                // and "#x" gets "# x". Hashes followed by text give E266, and "### x" becomes "#
                // x". A line of hashes alone is left as it is.
                if (bad != '#')
                    st.sink.report("E265"_rule, t.start, t.end,
                                   "block comment should start with '# '",
                                   edit_fix(t.start + hashes, t.start + hashes, " "));
                else if (!comment.empty())
                    st.sink.report("E266"_rule, t.start, t.end,
                                   "too many leading '#' for block comment",
                                   edit_fix(t.start, t.start + hashes, "#"));
            }
        } else if (t.kind != Tok::Nl) {
            prev_end = t.end;
            have_prev = true;
        }
    }
}

// Reports E271 to E274. For each whole word that is a style keyword, the blanks before and after
// it are measured. A tab gives E274 or E273, and more than one blank gives E272 or E271, with an
// edit to one space.
void whitespace_around_keywords(Style& st, const Logical& lg) {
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
        // The blanks before a keyword stop at search, the end of the previous keyword's trailing
        // blanks. So in "a and  not b" the two spaces are reported once, as E271 after "and".
        while (b > search && is_ws(line[b - 1]))
            --b;
        std::size_t a = e;
        while (a < line.size() && is_ws(line[a]))
            ++a;
        std::string_view before(line.data() + b, i - b), after(line.data() + e, a - e);
        if (before.find('\t') != std::string_view::npos) {
            std::size_t s = st.to_source(lg, b);
            st.sink.report("E274"_rule, s, s + before.size(), "tab before keyword",
                           st.ws_fix(s, s + before.size(), " "));
        } else if (before.size() > 1) {
            std::size_t s = st.to_source(lg, b);
            st.sink.report("E272"_rule, s, s + before.size(), "multiple spaces before keyword",
                           st.ws_fix(s, s + before.size(), " "));
        }
        if (after.find('\t') != std::string_view::npos) {
            std::size_t s = st.to_source(lg, e);
            st.sink.report("E273"_rule, s, s + after.size(), "tab after keyword",
                           st.ws_fix(s, s + after.size(), " "));
        } else if (after.size() > 1) {
            std::size_t s = st.to_source(lg, e);
            st.sink.report("E271"_rule, s, s + after.size(), "multiple spaces after keyword",
                           st.ws_fix(s, s + after.size(), " "));
        }
        search = a;
        i = a;
    }
}

// Reports E275 for a keyword that touches the next token, as in "if(x)", with a space inserted
// after it. Exempt are singletons, async, await, "except*", "yield)" and a keyword right before
// ':' or "\n", as in "else:".
void missing_whitespace_after_keyword(Style& st, const Logical& lg) {
    if (!st.sink.on("E275"_rule))
        return;
    for (std::size_t i = lg.first; i + 1 < lg.last; ++i) {
        const Token& t0 = st.toks[i];
        const Token& t1 = st.toks[i + 1];
        std::string_view s0 = st.tok_text(t0), s1 = st.tok_text(t1);
        if (t0.end == t1.start && is_keyword(s0) && !is_singleton(s0) && s0 != "async" &&
            s0 != "await" && !(s0 == "except" && s1 == "*") && !(s0 == "yield" && s1 == ")") &&
            !py_in(s1, ":\n"))
            st.sink.report("E275"_rule, t0.end, t0.end, "missing whitespace after keyword",
                           edit_fix(t0.end, t0.end, " "));
    }
}

} // namespace vor::python_lint::detail::style
