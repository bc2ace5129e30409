// Line length: physical lines (E501) and comment or docstring lines (W505).
#include "style.hpp"

namespace vor::python_lint::detail::style {

// Trailing white space and the line break are dropped and UTF-8 code points are counted, so 80 "é"
// characters count 80, not 160. A shebang on the first line is exempt.
void maximum_line_length(Style& st, std::size_t l) {
    std::string_view r = st.lines.with_break(l);
    std::size_t base = st.lines.start(l);
    while (!r.empty() && is_ws(r.back()))
        r.remove_suffix(1);
    std::size_t length = chars(r);
    std::size_t max = st.sink.settings().line_too_long_limit;
    if (length <= max || (l == 0 && r.starts_with("#!")))
        return;
    // One long word (a URL) in a string, or a comment holding one, is allowed.
    std::vector<std::string_view> chunks;
    std::size_t p = 0;
    // At most three words are gathered: the exemption only needs to tell one or two words from
    // more.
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
    // Exempt when the line is one word inside a multi-line string, or "#" and one word, with the
    // rest short: at a limit of 79, "# " and a 100-character URL give 102 - 100 + 7 = 9 < 79.
    bool special =
        ((chunks.size() == 1 && st.in_string[l]) || (chunks.size() == 2 && chunks[0] == "#")) &&
        length - chars(chunks.back()) + 7 < max;
    if (special)
        return;
    // The range starts at the byte of the first character past the limit.
    std::size_t at = base + byte_of_char(r, max);
    st.sink.report("E501"_rule, at, base + r.size(),
                   "line too long (" + std::to_string(length) + " > " + std::to_string(max) +
                       " characters)");
}

// W505 checks comments and strings that open a logical line or follow only skipped tokens. If the
// line holds any other kind of token, its strings are not taken as docs.
void maximum_doc_length(Style& st, const Logical& lg) {
    if (!st.sink.on("W505"_rule))
        return;
    auto limit = st.sink.settings().doc_line_limit;
    if (!limit)
        return;
    bool skip_strings = false;
    for (std::size_t i = lg.first; i < lg.last; ++i) {
        Tok k = st.toks[i].kind;
        if (!(skip_token(k) || k == Tok::Comment || k == Tok::ErrorToken || k == Tok::String))
            skip_strings = true;
    }
    std::optional<Tok> prev;
    for (std::size_t i = lg.first; i < lg.last; ++i) {
        const Token& t = st.toks[i];
        // pycodestyle passes over such strings without taking them as the previous token.
        if (t.kind == Tok::String && skip_strings)
            continue;
        if ((t.kind == Tok::String || t.kind == Tok::Comment) && (!prev || skip_token(*prev))) {
            // An empty token stays on its start line; otherwise end - 1 is its last byte.
            std::uint32_t end_line = t.end > t.start
                                         ? static_cast<std::uint32_t>(st.lines.line_of(t.end - 1))
                                         : t.start_line;
            for (std::uint32_t l = t.start_line; l <= end_line; ++l) {
                std::string_view pl = st.lines.content(l);
                // A shebang ends the check of the whole logical line, not just of this physical
                // line.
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
                // A comment of a marker and one long word, or a single-word line before a string's
                // last line, is allowed when the text before that word is under 72 characters.
                if (t.kind == Tok::Comment && words == 2 && length - chars(last_word) < 72)
                    continue;
                if (words == 1 && l < end_line && length - chars(last_word) < 72)
                    continue;
                if (length > *limit) {
                    std::size_t at = st.lines.start(l) + byte_of_char(pl, *limit);
                    st.sink.report("W505"_rule, at, st.lines.start(l) + pl.size(),
                                   "doc line too long (" + std::to_string(length) + " > " +
                                       std::to_string(*limit) + " characters)");
                }
            }
        }
        // Every token not skipped above, comments included, becomes the previous token.
        prev = t.kind;
    }
}
} // namespace vor::python_lint::detail::style
