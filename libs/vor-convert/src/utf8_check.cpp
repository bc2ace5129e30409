/*
 * Validates and decodes UTF-8 by hand. utf8_error scans a whole byte string and reports the first
 * ill-formed or truncated sequence by its start index. next_code_point decodes one code point at a
 * position and advances past it, returning -1 and moving one byte on bad input. Both accept only
 * lead bytes C2 to F4 and reject overlong forms, surrogates and values past U+10FFFF: the first by
 * narrowing the second byte's range, the second by checking the decoded value.
 */
#include "detail.hpp"

namespace vor::convert::detail {

// Returns nothing when every sequence is well-formed. For example, "\xE2\x82" passes the
// second-byte check, then hits the end at k = 2 and gives "incomplete ... from index 0".
std::optional<std::string> utf8_error(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t start = i;
        const unsigned char first = s[i];
        if (first < 0x80) {
            ++i;
            continue;
        }
        // Length of the sequence `first` starts, 0 when it starts none.
        int width = 0;
        if (first >= 0xC2 && first <= 0xDF)
            width = 2;
        else if (first >= 0xE0 && first <= 0xEF)
            width = 3;
        else if (first >= 0xF0 && first <= 0xF4)
            width = 4;
        auto invalid = [&](int len) {
            return "invalid utf-8 sequence of " + std::to_string(len) + " bytes from index " +
                   std::to_string(start);
        };
        auto incomplete = [&] {
            return "incomplete utf-8 byte sequence from index " + std::to_string(start);
        };
        if (width == 0)
            return invalid(1);
        // A lead byte with nothing after it counts as incomplete, not invalid.
        if (i + 1 >= n)
            return incomplete();
        const unsigned char second = s[i + 1];
        // The second byte's range depends on the first (no overlong forms, no surrogates, no
        // code points above U+10FFFF).
        unsigned char lo = 0x80, hi = 0xBF;
        if (first == 0xE0)
            lo = 0xA0;
        if (first == 0xED)
            hi = 0x9F;
        if (first == 0xF0)
            lo = 0x90;
        if (first == 0xF4)
            hi = 0x8F;
        if (second < lo || second > hi)
            return invalid(1);
        // invalid(k) counts the bytes before the bad continuation byte, so "\xE2\x82A" reports a
        // sequence of 2 bytes.
        for (int k = 2; k < width; ++k) {
            if (i + k >= n)
                return incomplete();
            if ((s[i + k] & 0xC0) != 0x80)
                return invalid(k);
        }
        i += static_cast<std::size_t>(width);
    }
    return std::nullopt;
}

// pos must be below text.size(). On failure pos moves exactly one byte, so a caller's loop always
// advances.
int next_code_point(std::string_view text, std::size_t& pos) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const unsigned char first = s[pos];
    if (first < 0x80) {
        ++pos;
        return first;
    }
    int width = 0;
    int cp = 0;
    if (first >= 0xC2 && first <= 0xDF) {
        width = 2;
        cp = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        width = 3;
        cp = first & 0x0F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        width = 4;
        cp = first & 0x07;
    }
    if (width == 0 || pos + static_cast<std::size_t>(width) > n) {
        ++pos;
        return -1;
    }
    for (int k = 1; k < width; ++k) {
        const unsigned char c = s[pos + static_cast<std::size_t>(k)];
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return -1;
        }
        // For E2 82 AC, cp goes 0x2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are ill-formed.
    static constexpr int min_for_width[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for_width[width] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        ++pos;
        return -1;
    }
    pos += static_cast<std::size_t>(width);
    return cp;
}

} // namespace vor::convert::detail
