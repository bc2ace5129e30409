// Line breaks around binary operators (W503 before, W504 after).
#include "style.hpp"

namespace vor::python_lint::detail::style {

namespace {

// A token counts when it is an operator token, or the text "and" or "or" whatever its kind. The
// ellipsis and the single characters listed below are excluded, so '+', '==', '->' and '**' count
// while '(', ',', '=' and '@' do not.
bool is_binary_operator(std::optional<Tok> kind, std::string_view text) {
    if (!kind)
        return false;
    if (*kind != Tok::Op && text != "and" && text != "or")
        return false;
    // Brackets, punctuation and these operators are no place to break around.
    if (text == "...")
        return false;
    return !(text.size() == 1 &&
             std::string_view("()[]{},:.;@=%~").find(text[0]) != std::string_view::npos);
}

// One non-comment token as a callback sees it: the token before it, whether a line break lay
// between the two, and whether that earlier token was an opening bracket, comma or semicolon, or
// absent.
struct Step {
    Tok kind;
    std::string_view text;
    std::optional<Tok> previous_kind;
    std::string_view previous_text;
    bool line_break;
    bool unary_context;
    std::size_t start;
};

// The tokens of a logical line with the line breaks before them, comments left out.
template <class F> void around_binary_operators(const Style& s, const Logical& lg, F&& f) {
    bool line_break = false, unary_context = true;
    std::optional<Tok> previous_kind;
    std::string_view previous_text;
    for (std::size_t i = lg.first; i < lg.last; ++i) {
        const Token& t = s.toks[i];
        if (t.kind == Tok::Comment)
            continue;
        std::string_view text = s.tok_text(t);
        // A non-string token holding CR or LF only marks the break and is not passed on. A
        // multi-line string is still an ordinary step.
        if (text.find_first_of("\r\n") != std::string_view::npos && t.kind != Tok::String) {
            line_break = true;
            continue;
        }
        f(Step{t.kind, text, previous_kind, previous_text, line_break, unary_context, t.start});
        // After an opening bracket, comma or semicolon, and at the start of the line, an operator
        // is read as unary. So "(" then a break then "-1" is never reported.
        unary_context = py_in(text, "([{,;");
        line_break = false;
        previous_kind = t.kind;
        previous_text = text;
    }
}

} // namespace

void break_before_binary_operator(Style& s, const Logical& lg) {
    around_binary_operators(s, lg, [&](const Step& st) {
        // For "x = (a" then a break then "+ b)", the '+' is reported: the break comes before it,
        // and 'a' is neither a separator nor an operator.
        if (is_binary_operator(st.kind, st.text) && st.line_break && !st.unary_context &&
            !is_binary_operator(st.previous_kind, st.previous_text))
            s.sink.report("W503"_rule, st.start, st.start + st.text.size(),
                          "line break before binary operator");
    });
}

void break_after_binary_operator(Style& s, const Logical& lg) {
    std::optional<std::size_t> previous_start;
    std::size_t previous_size = 0;
    around_binary_operators(s, lg, [&](const Step& st) {
        // For "x = (a +" then a break then "b)", the step for 'b' sees '+' before the break. It
        // reports the span of '+', kept in previous_start and previous_size.
        if (is_binary_operator(st.previous_kind, st.previous_text) && st.line_break &&
            !st.unary_context && !is_binary_operator(st.kind, st.text) && previous_start)
            s.sink.report("W504"_rule, *previous_start, *previous_start + previous_size,
                          "line break after binary operator");
        previous_start = st.start;
        previous_size = st.text.size();
    });
}

} // namespace vor::python_lint::detail::style
