#pragma once
// Cutting a text into its lines.
#include <string_view>
#include <vector>

namespace vor {

// What split_lines does with a "\r" just before a "\n".
enum class CarriageReturn {
    keep, // it stays the line's last character
    drop, // it goes with the "\n": a "\r\n" ending is one line break
};

// Cuts at every "\n", which no line keeps; a last line without "\n" counts, a final "\n" adds no
// empty line (an empty text has none). A "\r" elsewhere is part of its line.
std::vector<std::string_view> split_lines(std::string_view text, CarriageReturn cr);

} // namespace vor
