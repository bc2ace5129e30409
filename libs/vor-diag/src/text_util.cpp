/*
 * Small text helpers for the diagnostic parsers: whitespace trimming, overflow-checked decimal
 * parsing, reading non-negative integers out of JSON objects, finding where a line starts, and
 * sizing a UTF-8 sequence from its lead byte. The functions are independent of one another and
 * share no state.
 */
#include "text_util.hpp"

namespace vor::diag::detail {

std::string_view trim(std::string_view s) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view s) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Overflow check before the multiply: v * 10 + d fits only while v <= (UINT64_MAX - d) /
        // 10, so "18446744073709551616" is rejected at its last digit rather than wrapping.
        if (v > (UINT64_MAX - d) / 10)
            return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::optional<std::uint64_t> json_unsigned(const vor::json::Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>();
    // Non-negative values that the JSON library holds as signed are accepted too; negative ones
    // give none.
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return std::nullopt;
}

std::optional<std::size_t> line_start(std::string_view text, std::uint64_t line) {
    if (line <= 1)
        return 0;
    if (text.empty())
        return std::nullopt;
    std::size_t pos = 0;
    for (std::uint64_t k = 1; k < line; ++k) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos)
            return std::nullopt;
        pos = nl + 1;
    }
    return pos;
}

// Decided by the lead byte alone; the bytes that follow are never checked.
std::size_t utf8_len(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace vor::diag::detail
