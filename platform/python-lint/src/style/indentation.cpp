// Indentation of logical lines (E11x).
#include <cstring>

#include "style.hpp"

namespace vor::python_lint::detail::style {
// Reports at the first token's start, using E114-E116 instead of E111-E113 for comment-only
// logical lines, whose text is empty.
void indentation(Style& st, const Logical& lg) {
    bool comment = lg.line.empty();
    std::size_t at = lg.mapping[0].source;
    std::string suffix = comment ? " (comment)" : "";
    if (st.indent_level % indent_size)
        st.sink.report(comment ? "E114"_rule : "E111"_rule, at, at,
                       "indentation is not a multiple of 4" + suffix);
    // A block is expected when the previous logical line ends with ":".
    bool indent_expect = st.previous_logical.ends_with(":");
    if (indent_expect && st.indent_level <= st.previous_indent_level)
        st.sink.report(comment ? "E115"_rule : "E112"_rule, at, at,
                       "expected an indented block" + suffix);
    else if (!indent_expect && st.indent_level > st.previous_indent_level)
        st.sink.report(comment ? "E116"_rule : "E113"_rule, at, at,
                       "unexpected indentation" + suffix);
    if (indent_expect) {
        // One step of 4 columns is allowed, or 8 when tabs indent: at level 8 with spaces after
        // "if x:" at level 0, E117 is reported.
        std::size_t amount = st.indent_char == '\t' ? 8 : 4;
        if (st.indent_level > st.previous_indent_level + amount)
            st.sink.report("E117"_rule, at, at, "over-indented" + suffix);
    }
}

} // namespace vor::python_lint::detail::style
