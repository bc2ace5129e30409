// Import statements (E401, E402).
#include <cstring>

#include "style.hpp"

namespace vor::python_lint::detail::style {
namespace {

// True for a dunder assignment such as "__all__ = [...]" or "__version__: str = '1'". Each later
// "__" is tried as the name's end, so "__a__b__ = 1" matches with the name "a__b".
bool dunder_assignment(std::string_view line) {
    // ^__([^\s]+)__(?::\s*[a-zA-Z.0-9_\[\]\"]+)? =
    if (!line.starts_with("__"))
        return false;
    for (std::size_t k = 3; k + 1 < line.size(); ++k) {
        if (line[k] == '_' && line[k + 1] == '_' && k > 2) {
            bool name_ok = true;
            for (std::size_t m = 2; m < k; ++m)
                if (is_ws(line[m]))
                    name_ok = false;
            // The name span only grows with k, so once it holds white space no later "__" can
            // match.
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
                // The annotation needs at least one character, and exactly one space must stand on
                // each side of "=".
                if (m > n0 && rest.substr(m).starts_with(" = "))
                    return true;
            }
        }
    }
    return false;
}

} // namespace

// E401 is reported at the first comma's source position. A fix is offered only for one physical
// line with no ';' or '(': "    import os, sys" becomes "import os", a line break, the same four
// spaces and "import sys".
void imports_on_separate_lines(Style& st, const Logical& lg) {
    const std::string& line = lg.line;
    if (!line.starts_with("import "))
        return;
    std::size_t found = line.find(',');
    // A comma after a ';' belongs to a later statement, as in "import os; x = a, b".
    if (found == std::string::npos || line.substr(0, found).find(';') != std::string::npos)
        return;
    std::size_t s = st.to_source(lg, found);
    std::optional<Fix> fix;
    // One statement on one physical line: one import statement per module.
    std::size_t first_tok = lg.mapping[0].source;
    // The last mapping entry holds the source end of the last token, so end is exclusive and end -
    // 1 is that token's last byte.
    std::size_t end = lg.mapping.back().source;
    std::size_t ln = st.lines.line_of(static_cast<std::uint32_t>(first_tok));
    if (line.find(';') == std::string::npos &&
        st.lines.line_of(static_cast<std::uint32_t>(end - 1)) == ln &&
        line.find('(') == std::string::npos) {
        std::string indent(st.text.substr(st.lines.start(ln), first_tok - st.lines.start(ln)));
        // Skips the seven characters of "import ".
        std::string_view names(line.data() + 7, line.size() - 7);
        std::string out;
        std::size_t p = 0;
        // Using <= lets the part after the last comma be read; empty parts, as from a trailing
        // comma, are dropped.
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
        fix = edit_fix(first_tok, end, out);
    }
    st.sink.report("E401"_rule, s, s + 1, "multiple imports on one line", fix);
}

// E402 for top-level imports after other code. seen_non_imports and seen_docstring carry over
// between logical lines, so lines must come in order; comment-only lines, whose text is empty, are
// ignored.
void module_imports_on_top_of_file(Style& st, const Logical& lg) {
    const std::string& line = lg.line;
    if (st.indent_level || line.empty())
        return;
    if (line.starts_with("import ") || line.starts_with("from ")) {
        if (st.seen_non_imports) {
            std::size_t at = lg.mapping[0].source;
            st.sink.report("E402"_rule, at, lg.mapping.back().source,
                           "module level import not at top of file");
        }
        return;
    }
    if (dunder_assignment(line))
        return;
    // Dunder assignments and these statements return without marking code, so imports may follow
    // them.
    for (std::string_view kw : {"try", "except", "else", "finally", "with", "if", "elif"})
        if (line.starts_with(kw))
            return;
    std::string_view l = line;
    if (!l.empty() && one_of(l[0], "uUbB"))
        l.remove_prefix(1);
    if (!l.empty() && one_of(l[0], "rR"))
        l.remove_prefix(1);
    // The first top-level string, with an optional u/b then r prefix, is taken as the docstring; a
    // second one counts as code.
    if (!l.empty() && (l[0] == '"' || l[0] == '\'')) {
        if (st.seen_docstring)
            st.seen_non_imports = true;
        else
            st.seen_docstring = true;
    } else {
        st.seen_non_imports = true;
    }
}

} // namespace vor::python_lint::detail::style
