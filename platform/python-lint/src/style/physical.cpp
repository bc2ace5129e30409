// Checks of one physical line: its indentation characters and its end (E101, W191, W291, W293,
// W292, W391).
#include "style.hpp"

namespace vor::python_lint::detail::style {

namespace {
// Only the leading run of spaces and tabs; a form feed or any other character ends it.
std::string_view indentation_of(std::string_view line) {
    std::size_t ind = 0;
    while (ind < line.size() && (line[ind] == ' ' || line[ind] == '\t'))
        ++ind;
    return line.substr(0, ind);
}
} // namespace

void tabs_or_spaces(Style& s, std::size_t l) {
    // indent_char stays 0 until some indentation has been seen, so there is nothing to compare
    // against yet.
    if (!s.indent_char)
        return;
    std::string_view indent = indentation_of(s.lines.with_break(l));
    // Only the first character that differs from indent_char is reported, one byte wide. With
    // indent_char ' ', the line "  \tx" is reported at its offset 2.
    for (std::size_t k = 0; k < indent.size(); ++k) {
        if (indent[k] != s.indent_char) {
            std::size_t at = s.lines.start(l) + k;
            s.sink.report("E101"_rule, at, at + 1, "indentation contains mixed spaces and tabs");
            return;
        }
    }
}

// Reports only the first tab of the indentation.
void tabs_obsolete(Style& s, std::size_t l) {
    std::string_view indent = indentation_of(s.lines.with_break(l));
    if (auto tab = indent.find('\t'); tab != std::string_view::npos) {
        std::size_t at = s.lines.start(l) + tab;
        s.sink.report("W191"_rule, at, at + 1, "indentation contains tabs");
    }
}

void trailing_whitespace(Style& s, std::size_t l) {
    std::string_view line = s.lines.with_break(l);
    std::size_t base = s.lines.start(l);
    // Trailing line feeds, then carriage returns, then form feeds are set aside before measuring.
    // So "x  \r\n" gives content "x  ", and W291 spans the two blanks.
    std::string_view content = rstrip(rstrip(rstrip(line, "\n"), "\r"), "\f");
    std::string_view stripped = rstrip(content, " \t\v");
    if (stripped.size() == content.size())
        return;
    // Inside a multi-line string the blanks belong to the string's value, so the removal carries
    // Applicability::Unsafe there.
    auto applicability = s.in_string[l] ? Applicability::Unsafe : Applicability::Safe;
    Fix fix = edit_fix(base + stripped.size(), base + content.size(), "", applicability);
    if (!stripped.empty())
        s.sink.report("W291"_rule, base + stripped.size(), base + content.size(),
                      "trailing whitespace", fix);
    else
        s.sink.report("W293"_rule, base, base + content.size(), "blank line contains whitespace",
                      fix);
}

void trailing_blank_lines(Style& s, std::size_t l) {
    // Runs only for the last physical line.
    if (l + 1 != s.lines.count())
        return;
    std::string_view line = s.lines.with_break(l);
    std::size_t base = s.lines.start(l);
    std::string_view no_break = rstrip(line, "\r\n");
    // For the text "x\n\n\n", keep is 1 and cut is 2, so the two extra line breaks are removed. A
    // text of white space alone is cut from offset 0.
    if (!line.empty() && no_break.empty()) {
        // Every blank line at the end goes; the last line with content keeps its break.
        std::size_t keep = s.text.size();
        while (keep > 0 && is_ws(s.text[keep - 1]))
            --keep;
        std::size_t nl = s.text.find('\n', keep);
        std::size_t cut = nl == std::string_view::npos ? s.text.size() : nl + 1;
        if (keep == 0)
            cut = 0;
        s.sink.report("W391"_rule, base, base, "blank line at end of file",
                      edit_fix(cut, s.text.size(), ""));
    } else if (no_break.size() == line.size() && !line.empty()) {
        s.sink.report("W292"_rule, base + line.size(), base + line.size(),
                      "no newline at end of file", edit_fix(s.text.size(), s.text.size(), "\n"));
    }
}

} // namespace vor::python_lint::detail::style
