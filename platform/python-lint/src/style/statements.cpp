// Statements: several on a line, redundant backslashes, bare except, lambda assignment and
// ambiguous names (E502, E7).
#include <cstring>

#include "style.hpp"

namespace vor::python_lint::detail::style {
namespace {

// True when, after leading white space, the line starts with one of these block keywords as
// starts_with_word judges it. It is also true for "async", white space, and then def, for or with.
bool indent_statement(std::string_view line) {
    std::string_view s = line;
    while (!s.empty() && is_ws(s.front()))
        s.remove_prefix(1);
    for (std::string_view kw :
         {"def", "for", "if", "elif", "else", "try", "except", "finally", "with", "class", "while"})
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

} // namespace

// Reports E502, a backslash continuation inside open brackets. The walk tracks bracket depth over
// operator tokens. Each time a token ends on a newly reached physical line, it records whether
// that line ends in a backslash. For "x = (1 +" ending in a backslash, with "2)" on the next line,
// the token '2' starts on another line while a bracket is open, so that backslash is reported.
void explicit_line_join(Style& st, const Logical& lg) {
    if (!st.sink.on("E502"_rule))
        return;
    std::optional<std::uint32_t> prev_start, prev_end;
    int parens = 0;
    // Once a comment token is met, no later backslash in this logical line is reported.
    bool comment = false;
    constexpr std::size_t none = std::string::npos;
    std::size_t backslash = none;
    for (std::size_t i = lg.first; i < lg.last; ++i) {
        const Token& t = st.toks[i];
        if (t.kind == Tok::Comment)
            comment = true;
        // Uses the backslash of the line recorded before this token. The edit deletes the
        // backslash together with the spaces and tabs before it.
        if (t.start_line != prev_start && parens && backslash != none && !comment) {
            std::size_t b = backslash;
            st.sink.report("E502"_rule, b, b + 1, "the backslash is redundant between brackets",
                           edit_fix(st.ws_begin(b), b + 1, ""));
        }
        // The line of the token's last byte, so a multi-line string moves the walk to its closing
        // line.
        std::uint32_t end_line = t.end > t.start
                                     ? static_cast<std::uint32_t>(st.lines.line_of(t.end - 1))
                                     : t.start_line;
        if (t.kind == Tok::Nl || t.kind == Tok::Newline)
            end_line = t.start_line;
        if (end_line != prev_end) {
            std::string_view l = st.lines.content(end_line);
            if (l.ends_with("\\"))
                backslash = st.lines.start(end_line) + l.size() - 1;
            else
                backslash = none;
            prev_start = prev_end = end_line;
        } else {
            prev_start = t.start_line;
        }
        if (t.kind == Tok::Op) {
            std::string_view text = st.tok_text(t);
            if (py_in(text, "([{"))
                ++parens;
            else if (py_in(text, ")]}"))
                --parens;
        }
    }
}

void compound_statements(Style& st, const Logical& lg) {
    const std::string& line = lg.line;
    if (line.empty())
        return;
    std::size_t last_char = line.size() - 1;
    std::size_t found = line.find(':');
    std::size_t prev_found = 0;
    // The counts accumulate from the start of the line, because each pass only counts the text
    // between the previous colon and this one.
    int cb = 0, ccb = 0, sq = 0, csq = 0, pa = 0, cpa = 0;
    // A colon as the last character is never examined. So "if x:" yields nothing, while "if x: y"
    // yields E701 at the colon.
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
        // Only a colon with every bracket closed counts, and ":=" is excluded. In "d = {1: 2}" the
        // colon is skipped because a '{' is still open.
        if (cb <= ccb && sq <= csq && pa <= cpa && line[found + 1] != '=') {
            // A lambda before the colon.
            std::size_t lambda = std::string::npos;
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
                // Only "name = lambda" with a plain identifier target is reported. "f = lambda x:
                // x" gives E731, while "obj.f = lambda: 0" does not.
                if (before.ends_with("=")) {
                    std::string_view target = strip(before.substr(0, before.size() - 1));
                    bool ident =
                        !target.empty() && is_name_start(static_cast<unsigned char>(target[0]));
                    for (char ch : target)
                        if (!is_word(ch))
                            ident = false;
                    if (ident) {
                        std::size_t at = lg.mapping[0].source;
                        st.sink.report("E731"_rule, at, at,
                                       "do not assign a lambda expression, use a def");
                    }
                }
                // Any lambda before a colon ends the colon scan, whether or not E731 was reported.
                // The semicolon scan below still runs.
                break;
            }
            // def_start is tested first, so "def f(): pass" gives E704 rather than E701.
            if (def_start(line)) {
                std::size_t at = lg.mapping[0].source;
                st.sink.report("E704"_rule, at, at, "multiple statements on one line (def)");
            } else if (indent_statement(line)) {
                std::size_t s = st.to_source(lg, found);
                st.sink.report("E701"_rule, s, s + 1, "multiple statements on one line (colon)");
            }
        }
        prev_found = found;
        found = line.find(':', found + 1);
    }
    // Semicolons are checked with no bracket tracking. One as the last character is E703, and its
    // edit removes it with the blanks before it; any other is E702.
    found = line.find(';');
    while (found != std::string::npos) {
        std::size_t s = st.to_source(lg, found);
        if (found < last_char) {
            st.sink.report("E702"_rule, s, s + 1, "multiple statements on one line (semicolon)");
        } else {
            std::size_t from = st.ws_begin(s);
            st.sink.report("E703"_rule, s, s + 1, "statement ends with a semicolon",
                           edit_fix(from, s + 1, ""));
        }
        found = line.find(';', found + 1);
    }
}

// Matches only a logical line that is "except" followed by optional white space and a colon.
// "except:" gives E722 over the keyword; "except ValueError:" and "exceptional: int" do not.
void bare_except(Style& st, const Logical& lg) {
    const std::string& line = lg.line;
    if (!line.starts_with("except"))
        return;
    std::size_t k = 6;
    while (k < line.size() && is_ws(line[k]))
        ++k;
    if (k < line.size() && line[k] == ':') {
        std::size_t at = lg.mapping[0].source;
        st.sink.report("E722"_rule, at, at + 6, "do not use bare 'except'");
    }
}

// Flags the names l, O and I. They give E741 as an assignment or walrus target, after
// as/for/global/nonlocal, or as a def or lambda parameter. As a class name they give E742, and as
// a function name E743. Each token is judged together with the text of the token before it.
void ambiguous_identifier(Style& st, const Logical& lg) {
    if (!st.sink.on("E741"_rule) && !st.sink.on("E742"_rule) && !st.sink.on("E743"_rule))
        return;
    // The first token only serves as the previous one. In "l = 1", 'l' is reported when the walk
    // reaches '='.
    if (lg.last - lg.first < 1)
        return;
    std::optional<int> func_depth;
    bool seen_colon = false;
    int brace_depth = 0;
    auto avoid = [](std::string_view s) { return s == "l" || s == "O" || s == "I"; };
    std::string_view prev_text = st.tok_text(st.toks[lg.first]);
    std::size_t prev_start = st.toks[lg.first].start;
    for (std::size_t i = lg.first + 1; i < lg.last; ++i) {
        const Token& t = st.toks[i];
        std::string_view text = st.tok_text(t);
        std::optional<std::pair<std::string_view, std::size_t>> ident;
        // func_depth is the bracket depth of the latest def or lambda. The colon at that depth
        // ends its parameters, after which no parameter check runs.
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
        // A bare '=' counts only outside brackets, so the keyword argument in f(l=1) is not an
        // assignment. ':=' counts at any depth.
        if (text == ":=" || (text == "=" && brace_depth == 0))
            if (avoid(prev_text))
                ident = std::make_pair(prev_text, prev_start);
        if (prev_text == "as" || prev_text == "for" || prev_text == "global" ||
            prev_text == "nonlocal")
            if (avoid(text))
                ident = std::make_pair(text, std::size_t(t.start));
        // A parameter is a name after lambda, '(', ',', '*' or '**' and before ':', ',', '=' or
        // ')'. So "def f(l=1):" reports 'l'.
        if (func_depth && !seen_colon && i + 1 < lg.last &&
            py_in(st.tok_text(st.toks[i + 1]), ":,=)") &&
            (prev_text == "lambda" || prev_text == "," || prev_text == "*" || prev_text == "**" ||
             prev_text == "(") &&
            avoid(text))
            ident = std::make_pair(text, std::size_t(t.start));
        if (prev_text == "class" && avoid(text))
            st.sink.report("E742"_rule, t.start, t.end,
                           "ambiguous class definition '" + std::string(text) + "'");
        if (prev_text == "def" && avoid(text))
            st.sink.report("E743"_rule, t.start, t.end,
                           "ambiguous function definition '" + std::string(text) + "'");
        // ident keeps only the last match of this step, so each token yields at most one E741.
        if (ident)
            st.sink.report("E741"_rule, ident->second, ident->second + ident->first.size(),
                           "ambiguous variable name '" + std::string(ident->first) + "'");
        prev_text = text;
        prev_start = t.start;
    }
}

} // namespace vor::python_lint::detail::style
