#pragma once
// Unicode White_Space at the ends of UTF-8 text.
#include <cstddef>
#include <string_view>

namespace vor_format::detail {

// Byte length of the White_Space character that ends `s`, or 0.
inline std::size_t trailing_white_space(std::string_view s) {
    if (s.empty())
        return 0;
    unsigned char last = static_cast<unsigned char>(s.back());
    if (last == ' ' || (last >= 0x09 && last <= 0x0D))
        return 1;
    if (s.size() >= 2 && static_cast<unsigned char>(s[s.size() - 2]) == 0xC2 &&
        (last == 0x85 || last == 0xA0))
        return 2;
    if (s.size() < 3)
        return 0;
    auto b0 = static_cast<unsigned char>(s[s.size() - 3]);
    auto b1 = static_cast<unsigned char>(s[s.size() - 2]);
    if (b0 == 0xE1 && b1 == 0x9A && last == 0x80)
        return 3; // U+1680
    if (b0 == 0xE2 && b1 == 0x80 &&
        ((last >= 0x80 && last <= 0x8A) || last == 0xA8 || last == 0xA9 || last == 0xAF))
        return 3; // U+2000..U+200A, U+2028, U+2029, U+202F
    if (b0 == 0xE2 && b1 == 0x81 && last == 0x9F)
        return 3; // U+205F
    if (b0 == 0xE3 && b1 == 0x80 && last == 0x80)
        return 3; // U+3000
    return 0;
}

// Byte length of the White_Space character that starts `s`, or 0.
inline std::size_t leading_white_space(std::string_view s) {
    if (s.empty())
        return 0;
    auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D))
        return 1;
    std::size_t len = b0 == 0xC2 ? 2 : (b0 == 0xE1 || b0 == 0xE2 || b0 == 0xE3) ? 3 : 0;
    if (len == 0 || s.size() < len)
        return 0;
    return trailing_white_space(s.substr(0, len)) == len ? len : 0;
}

inline std::string_view trim_end(std::string_view s) {
    while (std::size_t n = trailing_white_space(s))
        s.remove_suffix(n);
    return s;
}

inline std::string_view trim(std::string_view s) {
    while (std::size_t n = leading_white_space(s))
        s.remove_prefix(n);
    return trim_end(s);
}

} // namespace vor_format::detail
