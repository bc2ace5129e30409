// Escape sequences in strings (W605).
#include <cstring>

#include "style.hpp"

namespace vor::python_lint::detail::style {
// In each non-raw string token, a backslash followed by a character outside valid is reported, and
// the edit inserts another backslash. For the Python text '\d', the span covers both bytes and the
// edit gives '\\d'.
void invalid_escape_sequence(Style& st, const Logical& lg) {
    if (!st.sink.on("W605"_rule))
        return;
    static constexpr std::string_view valid = "\n\\'\"abfnrtv01234567xNuU";
    for (std::size_t i = lg.first; i < lg.last; ++i) {
        const Token& t = st.toks[i];
        if (t.kind != Tok::String)
            continue;
        std::string_view text = st.tok_text(t);
        // The quote is the last character, or the last three for a triple-quoted string. The
        // prefix is everything before its first occurrence, lowercased.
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
            if (pos < s.size() && valid.find(s[pos]) == std::string_view::npos) {
                std::size_t at = t.start + body + pos - 1;
                std::size_t len = 1;
                auto uc = static_cast<unsigned char>(s[pos]);
                // A UTF-8 lead byte sets how many bytes the escaped character has, so the message
                // and span cover all of it.
                if (uc >= 0xC0)
                    len = uc >= 0xF0 ? 4 : uc >= 0xE0 ? 3 : 2;
                std::string ch =
                    s[pos] == '\r' ? std::string(1, '\r') : std::string(s.substr(pos, len));
                std::string message = "invalid escape sequence '\\";
                message.append(ch).append("'");
                st.sink.report("W605"_rule, at, at + 1 + len, std::move(message),
                               edit_fix(at, at, "\\"));
            }
            // Searching from pos + 1 skips the escaped character. In '\\d' the second backslash is
            // the escaped one, and 'd' is never checked.
            pos = s.find('\\', pos + 1);
        }
    }
}

} // namespace vor::python_lint::detail::style
