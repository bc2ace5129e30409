/*
 * Trims end-of-line White_Space from every line and ends the text with exactly one line break;
 * interior blank lines and leading blanks stay.
 */
#include "vor_format/format.hpp"

#include "vor_core/utf8.hpp"

namespace vor::format {

std::string tidy(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        out += vor::core::utf8::trim_white_space_end(line);
        out += '\n';
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // Every line, the last too, got a '\n', so trailing blank lines collapse here; an empty text
    // yields "\n".
    while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n')
        out.pop_back();
    return out;
}

} // namespace vor::format
