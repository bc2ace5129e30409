/*
 * Cuts a text at each "\n" into views of the caller's text, which must outlive them; with drop, a
 * "\r" that ends a cut line goes as well.
 */
#include "vor/lines.hpp"

namespace vor {

std::vector<std::string_view> split_lines(std::string_view text, CarriageReturn cr) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        std::string_view line = text.substr(pos, nl - pos);
        if (cr == CarriageReturn::drop && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        pos = nl + 1;
    }
    return lines;
}

} // namespace vor
