// Blank lines between definitions (E3).
#include <cstring>

#include "style.hpp"

namespace vor::python_lint::detail::style {
namespace {

// Matches only when w is followed by a whitespace character, so "def f" passes while "define" or a
// bare "def" at the end of s does not.
bool after_ws_word_at(std::string_view s, std::string_view w) {
    return s.substr(0, w.size()) == w && w.size() < s.size() && is_ws(s[w.size()]);
}

// Accepts a decorator line ("@"), "def" or "class" followed by whitespace, or "async", any run of
// whitespace, then "def" plus whitespace, so "async  def f" also counts.
bool top_level_start(std::string_view s) {
    auto after_ws_word = [&](std::string_view w) {
        if (s.substr(0, w.size()) != w)
            return false;
        std::size_t k = w.size();
        if (k >= s.size() || !is_ws(s[k]))
            return false;
        return true;
    };
    if (s.starts_with("@"))
        return true;
    if (after_ws_word("def") || after_ws_word("class"))
        return true;
    if (after_ws_word("async")) {
        // 5 is the length of "async"; the loop skips the whitespace run before the "def" test.
        std::size_t k = 5;
        while (k < s.size() && is_ws(s[k]))
            ++k;
        return after_ws_word_at(s.substr(k), "def");
    }
    return false;
}

// line_number is 1-based. The result is false when the previous physical line is indented deeper
// than the current level. Otherwise the scan runs forward to the first non-decorator def/class
// line. The result is true when that line is followed only by blank lines, or when the next
// non-blank line is at or below the current indent level.
bool is_one_liner(const Style& st, const std::string& logical, std::size_t line_number) {
    if (!top_level_start(logical))
        return false;
    std::size_t n = st.lines.count();
    std::size_t idx = line_number - 1;
    // The first line has no predecessor, so its indent counts as 0.
    std::size_t prev_indent = idx < 1 ? 0 : expand_indent(st.lines.with_break(idx - 1));
    if (prev_indent > st.indent_level)
        return false;
    while (idx < n) {
        std::string_view l = strip(st.lines.with_break(idx));
        if (!l.starts_with("@") && top_level_start(l))
            break;
        ++idx;
    }
    // Running off the end without finding a def/class line means no one-liner.
    if (idx >= n)
        return false;
    std::size_t next = idx + 1;
    while (next < n && strip(st.lines.with_break(next)).empty())
        ++next;
    if (next >= n)
        return true;
    return expand_indent(st.lines.with_break(next)) <= st.indent_level;
}

Fix insert_blank_lines(const Style& st, std::size_t line_start, std::size_t count) {
    // When comment_block_start holds an offset, the newlines go there rather than at line_start,
    // so they land above that block.
    std::size_t at = st.comment_block_start.value_or(line_start);
    return edit_fix(at, at, std::string(count, '\n'));
}

Fix remove_blank_lines(const Style& st, std::size_t start_line, std::size_t count) {
    std::size_t from = st.lines.start(start_line - count);
    return edit_fix(from, st.lines.start(start_line), "");
}

} // namespace

// The checks form one else-if chain in the order E304, E303, then definition rules
// (E301/E306/E302), then E305, so each logical line gets at most one of these reports.
void blank_lines(Style& st, const Logical& lg) {
    std::size_t start_line = lg.start_line, last_line = lg.last_line;
    const std::string& logical = lg.line;
    std::size_t at = lg.mapping[0].source;
    std::size_t line_start = st.lines.start(start_line);
    // The first logical line is checked only if at least top_level_lines blank lines precede it.
    if (st.previous_logical.empty() && st.blank_before < top_level_lines)
        return;
    if (st.previous_logical.starts_with("@")) {
        if (st.blank_lines)
            st.sink.report("E304"_rule, at, at,
                           "blank lines found after function decorator (" +
                               std::to_string(st.blank_lines) + ")",
                           remove_blank_lines(st, start_line, st.blank_lines));
    } else if (st.blank_lines > top_level_lines ||
               (st.indent_level && st.blank_lines == method_lines + 1)) {
        // The fix removes only the excess, blank_lines - allowed, so exactly the allowed count
        // remains.
        std::size_t allowed = st.indent_level ? method_lines : top_level_lines;
        st.sink.report("E303"_rule, at, at,
                       "too many blank lines (" + std::to_string(st.blank_lines) + ")",
                       remove_blank_lines(st, start_line, st.blank_lines - allowed));
    } else if (top_level_start(logical)) {
        // A definition with no blank line before it is let through when is_one_liner accepts it.
        if (is_one_liner(st, logical, last_line + 1) && st.blank_before == 0)
            return;
        if (st.indent_level) {
            // The previous logical line counts as a docstring if it opens a string literal,
            // optionally after a "u" and then an "r" prefix.
            bool docstring_before = false;
            {
                std::string_view p = st.previous_logical;
                if (p.starts_with("u"))
                    p.remove_prefix(1);
                if (p.starts_with("r"))
                    p.remove_prefix(1);
                docstring_before = p.starts_with("\"") || p.starts_with("'");
            }
            // No report is made when the expected count is met, when this line is indented deeper
            // than the previous logical line, or when it follows a docstring.
            if (!(st.blank_before == method_lines || st.previous_indent_level < st.indent_level ||
                  docstring_before)) {
                std::size_t ancestor_level = st.indent_level;
                bool nested = false;
                // From the line before this one, upwards.
                std::size_t line_number = last_line + 1;
                // This walks physical lines upward and tracks the shallowest non-blank indent
                // seen. Each time a shallower line appears, it is the enclosing header. The walk
                // stops when that header begins a definition (nested) or sits at column 0.
                for (std::size_t k =
                         line_number >= top_level_lines ? line_number - top_level_lines + 1 : 0;
                     k-- > 0;) {
                    std::string_view l = st.lines.with_break(k);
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
                // Both fixes insert method_lines minus the blanks already present. The std::min
                // keeps the subtraction from wrapping.
                if (nested)
                    st.sink.report(
                        "E306"_rule, at, at,
                        "expected 1 blank line before a nested definition, found 0",
                        insert_blank_lines(st, line_start,
                                           method_lines - std::min(st.blank_before, method_lines)));
                else
                    st.sink.report(
                        "E301"_rule, at, at, "expected 1 blank line, found 0",
                        insert_blank_lines(st, line_start,
                                           method_lines - std::min(st.blank_before, method_lines)));
            }
        } else if (st.blank_before != top_level_lines) {
            // Only a shortage of blank lines gets a fix. Too many blank lines before a top-level
            // definition is reported without one.
            std::optional<Fix> fix;
            if (st.blank_before < top_level_lines)
                fix = insert_blank_lines(st, line_start, top_level_lines - st.blank_before);
            st.sink.report("E302"_rule, at, at,
                           "expected 2 blank lines, found " + std::to_string(st.blank_before), fix);
        }
    } else if (!logical.empty() && !st.indent_level && st.blank_before != top_level_lines &&
               (st.previous_unindented_logical.starts_with("def ") ||
                st.previous_unindented_logical.starts_with("class "))) {
        // This branch applies to top-level, non-definition code that follows a top-level def or
        // class when the blank count differs from top_level_lines.
        std::optional<Fix> fix;
        if (st.blank_before < top_level_lines)
            fix = insert_blank_lines(st, line_start, top_level_lines - st.blank_before);
        st.sink.report("E305"_rule, at, at,
                       "expected 2 blank lines after class or function definition, found " +
                           std::to_string(st.blank_before),
                       fix);
    }
}

} // namespace vor::python_lint::detail::style
