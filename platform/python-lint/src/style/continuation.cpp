// Continuation lines of a logical line that spans several physical lines (E121-E131): each
// continuation line is either aligned with the opening bracket's contents ("visual indent") or
// indented by one level from the line that opened the bracket ("hanging indent"). Columns are
// counted in characters, as pycodestyle counts them.
#include <algorithm>
#include <map>

#include "style.hpp"

namespace vor::python_lint::detail::style {

namespace {

// pycodestyle's "noqa" for the whole logical line: any comment of it saying "# noqa" (or
// "# nopep8") switches this check off for the statement.
bool noqa_comment(std::string_view comment) {
    for (std::size_t h = comment.find('#'); h != std::string_view::npos;
         h = comment.find('#', h + 1)) {
        std::string_view rest = comment.substr(h + 1);
        if (!rest.starts_with(' '))
            continue;
        rest.remove_prefix(1);
        std::string word;
        for (char c : rest.substr(0, 5))
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t n = word.starts_with("noqa") ? 4 : word.starts_with("nopep8") ? 6 : 0;
        if (word.size() >= 5 && word.starts_with("nopep"))
            n = rest.size() >= 6 && (rest[5] == '8') ? 6 : 0;
        if (n && (rest.size() == n || !is_word(rest[n])))
            return true;
    }
    return false;
}

// A value of pycodestyle's `indent_chances` (and of `visual_indent`): absent, False, True, the
// marker for strings and comments, or the text of a token to line up with.
struct Chance {
    enum Kind : std::uint8_t { None, False, True, Str, Text } kind = None;
    std::string_view text;
    bool truthy() const { return kind == True || kind == Str || (kind == Text && !text.empty()); }
};

struct Tk {
    Tok kind;
    std::string_view text;
    std::size_t row, col;         // start: row relative to the first token, column in characters
    std::size_t end_row, end_col; // end, likewise
    std::size_t start;            // byte offset of the start
    std::uint32_t line;           // physical line of the start
};

} // namespace

void continued_indentation(Style& s, const Logical& lg) {
    if (lg.first >= lg.last)
        return;
    const Token& first_tok = s.toks[lg.first];
    const Token& last_tok = s.toks[lg.last - 1];
    std::size_t first_row = first_tok.start_line;
    std::size_t nrows = 1 + last_tok.start_line - first_row;
    if (nrows == 1)
        return;
    for (std::size_t i = lg.first; i < lg.last; ++i)
        if (s.toks[i].kind == Tok::Comment && noqa_comment(s.tok_text(s.toks[i])))
            return;

    auto col_of = [&](std::uint32_t line, std::size_t offset) {
        std::size_t start = s.lines.start(line);
        return chars(s.text.substr(start, offset - start));
    };
    std::vector<Tk> tokens;
    tokens.reserve(lg.last - lg.first);
    for (std::size_t i = lg.first; i < lg.last; ++i) {
        const Token& t = s.toks[i];
        std::uint32_t end_line = t.end_line;
        tokens.push_back({t.kind, s.tok_text(t), t.start_line - first_row,
                          col_of(t.start_line, t.start), end_line - first_row,
                          col_of(end_line, t.end), t.start, t.start_line});
    }

    const std::size_t indent_level = s.indent_level;
    const bool indent_next = lg.line.ends_with(":");
    std::vector<std::size_t> valid_hangs = {indent_size};
    if (s.indent_char == '\t')
        valid_hangs.push_back(indent_size * 2);

    std::size_t row = 0, depth = 0;
    std::vector<int> parens(nrows, 0);
    std::vector<long> rel_indent(nrows, 0);
    std::vector<std::vector<std::size_t>> open_rows = {{0}};
    std::vector<std::optional<long>> hangs = {std::nullopt};
    std::map<std::size_t, Chance> indent_chances;
    std::size_t last_indent_col = tokens[0].col;
    Chance visual_indent;
    bool last_token_multiline = false;
    std::vector<std::size_t> indent = {last_indent_col};
    bool hanging_indent = false;
    long hang = 0;

    auto report = [&](RuleId code, const Tk& t, const char* message) {
        s.sink.report(code, t.start, t.start, message);
    };
    auto line_of = [&](const Tk& t) { return s.lines.with_break(t.line); };

    for (const Tk& t : tokens) {
        bool newline = row < t.row;
        if (newline) {
            row = t.row;
            newline = !last_token_multiline && t.kind != Tok::Nl && t.kind != Tok::Newline;
        }
        if (newline) {
            // The beginning of a continuation line.
            last_indent_col = t.col;
            rel_indent[row] =
                static_cast<long>(expand_indent(line_of(t))) - static_cast<long>(indent_level);
            bool close_bracket = t.kind == Tok::Op && py_in(t.text, "]})");
            // Is the indent relative to an opening bracket's line?
            const auto& rows = open_rows[depth];
            for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
                hang = rel_indent[row] - rel_indent[*it];
                hanging_indent =
                    std::find(valid_hangs.begin(), valid_hangs.end(),
                              static_cast<std::size_t>(std::max(hang, 0L))) != valid_hangs.end() &&
                    hang > 0;
                if (hanging_indent)
                    break;
            }
            if (hangs[depth] && *hangs[depth] != 0)
                hanging_indent = hang == *hangs[depth];
            // Is there any chance of a visual indent?
            if (close_bracket)
                visual_indent = {Chance::False, {}};
            else if (hang <= 0)
                visual_indent = {Chance::False, {}};
            else if (auto it = indent_chances.find(t.col); it != indent_chances.end())
                visual_indent = it->second;
            else
                visual_indent = {};

            if (close_bracket && indent[depth]) {
                // A closing bracket for a visual indent.
                if (t.col != indent[depth])
                    report("E124"_rule, t, "closing bracket does not match visual indentation");
            } else if (close_bracket && !hang) {
                // The closing bracket matches the indentation of the opening bracket's line.
            } else if (indent[depth] && t.col < indent[depth]) {
                if (visual_indent.kind != Chance::True)
                    report("E128"_rule, t, "continuation line under-indented for visual indent");
            } else if (hanging_indent ||
                       (indent_next && rel_indent[row] == 2 * static_cast<long>(indent_size))) {
                // A hanging indent is verified.
                if (close_bracket)
                    report("E123"_rule, t,
                           "closing bracket does not match indentation of opening bracket's "
                           "line");
                hangs[depth] = hang;
            } else if (visual_indent.kind == Chance::True) {
                // A visual indent is verified.
                indent[depth] = t.col;
            } else if (visual_indent.kind == Chance::Str ||
                       (visual_indent.kind == Chance::Text && visual_indent.text == t.text)) {
                // A token lined up with a matching one of a previous line.
            } else {
                // The indent is broken.
                if (hang <= 0) {
                    report("E122"_rule, t, "continuation line missing indentation or outdented");
                } else if (indent[depth]) {
                    report("E127"_rule, t, "continuation line over-indented for visual indent");
                } else if (!close_bracket && hangs[depth] && *hangs[depth] != 0) {
                    report("E131"_rule, t, "continuation line unaligned for hanging indent");
                } else {
                    hangs[depth] = hang;
                    if (hang > static_cast<long>(indent_size))
                        report("E126"_rule, t,
                               "continuation line over-indented for hanging indent");
                    else
                        report("E121"_rule, t,
                               "continuation line under-indented for hanging indent");
                }
            }
        }

        // Look for visual indenting.
        if (parens[row] && t.kind != Tok::Nl && t.kind != Tok::Comment && !indent[depth]) {
            indent[depth] = t.col;
            indent_chances[t.col] = {Chance::True, {}};
        } else if (t.kind == Tok::String || t.kind == Tok::Comment || t.text == "u" ||
                   t.text == "ur" || t.text == "b" || t.text == "br") {
            // Implicit string concatenation.
            indent_chances[t.col] = {Chance::Str, {}};
        } else if (!row && !depth &&
                   (t.text == "assert" || t.text == "raise" || t.text == "with")) {
            // A visual indent after assert, raise and with.
            indent_chances[t.end_col + 1] = {Chance::True, {}};
        } else if (indent_chances.empty() && !row && !depth && t.text == "if") {
            // "if (" is four characters long.
            indent_chances[t.end_col + 1] = {Chance::True, {}};
        } else if (t.text == ":") {
            std::string_view line = line_of(t);
            std::size_t end = t.start + 1 - s.lines.start(t.line);
            std::string_view rest = end <= line.size() ? line.substr(end) : std::string_view();
            bool space = !rest.empty();
            for (char c : rest)
                if (!is_ws(c))
                    space = false;
            if (space)
                open_rows[depth].push_back(row);
        }

        // Bracket depth.
        if (t.kind == Tok::Op) {
            if (py_in(t.text, "([{")) {
                ++depth;
                indent.push_back(0);
                hangs.push_back(std::nullopt);
                if (open_rows.size() == depth)
                    open_rows.emplace_back();
                open_rows[depth].push_back(row);
                ++parens[row];
            } else if (py_in(t.text, ")]}") && depth > 0) {
                // Parent indents should not be more than this one.
                std::size_t prev_indent = indent.back() ? indent.back() : last_indent_col;
                indent.pop_back();
                hangs.pop_back();
                for (std::size_t d = 0; d < depth; ++d)
                    if (indent[d] > prev_indent)
                        indent[d] = 0;
                for (auto it = indent_chances.begin(); it != indent_chances.end();)
                    it = it->first >= prev_indent ? indent_chances.erase(it) : std::next(it);
                open_rows.resize(std::min(open_rows.size(), depth + 1));
                --depth;
                if (depth)
                    indent_chances[indent[depth]] = {Chance::True, {}};
                for (std::size_t idx = row + 1; idx-- > 0;) {
                    if (parens[idx]) {
                        --parens[idx];
                        break;
                    }
                }
            }
            if (!indent_chances.count(t.col)) {
                // Allow lining up tokens.
                indent_chances[t.col] = {Chance::Text, t.text};
            }
        }

        last_token_multiline = t.row != t.end_row;
        if (last_token_multiline && t.end_row < nrows)
            rel_indent[t.end_row] = rel_indent[row];
    }

    const Tk& last = tokens.back();
    if (indent_next && expand_indent(line_of(last)) == indent_level + indent_size) {
        std::string_view line = line_of(last);
        std::size_t at = s.lines.start(last.line) + byte_of_char(line, indent[0] + indent_size);
        if (visual_indent.truthy())
            s.sink.report("E129"_rule, at, at,
                          "visually indented line with same indent as next logical line");
        else
            s.sink.report("E125"_rule, at, at,
                          "continuation line with same indent as next logical line");
    }
}

} // namespace vor::python_lint::detail::style
