/*
 * Validates and repairs UTF-8, measures text in bytes, characters and UTF-16 code units, and finds
 * white space at the ends of a view. Both `decode_lossy` and `is_valid` rely on `sequence_length`:
 * it checks one sequence and reports how many bytes to skip when the sequence is ill-formed. The
 * counting and column functions only test whether a byte is a continuation byte, so they assume
 * the text is already well formed. The trim functions repeat the one-character white-space checks
 * until none matches.
 */
#include "vor_core/utf8.hpp"

#include <algorithm>

#include "vor/utf8_encode.hpp"

#include <cstdint>
#include <cstring>

namespace vor::core::utf8 {
namespace {

// Length of the well-formed sequence starting at s[i], or 0 when the bytes there are
// ill-formed; `bad` then holds the length of the maximal ill-formed subpart (at least 1).
size_t sequence_length(std::string_view s, size_t i, size_t& bad) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    // The default skip of one byte covers a stray continuation byte or an impossible lead byte.
    bad = 1;
    if (c < 0x80)
        return 1;
    size_t need;
    // Only the second byte gets the narrowed range: E0 and F0 exclude overlong forms, ED excludes
    // surrogates, and F4 excludes anything above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else {
        // This covers C0, C1, F5 to FF, and any continuation byte found in lead position.
        return 0;
    }
    for (size_t k = 1; k <= need; ++k) {
        // A truncated sequence is skipped whole. For example, "F0 9F 98" at the end fails at k=3,
        // so bad=3 and it gives one replacement.
        if (i + k >= s.size()) {
            bad = k;
            return 0;
        }
        unsigned char b = byte(i + k);
        unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        // The skip covers only the bytes matched so far. For example, "E0 80" fails at k=1 because
        // 80 < A0, so bad=1; the 80 is then read as a lead and fails again, giving two
        // replacements.
        if (b < l || b > h) {
            bad = k;
            return 0;
        }
    }
    return need + 1;
}

} // namespace

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    // This is a lower bound only, because each bad byte can grow into a three-byte replacement.
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        size_t bad = 1;
        size_t len = sequence_length(bytes, i, bad);
        if (len) {
            out.append(bytes.data() + i, len);
            i += len;
        } else {
            // U+FFFD is written once per maximal ill-formed subpart, not once per byte.
            out += "\xEF\xBF\xBD";
            i += bad;
        }
    }
    return out;
}

bool is_valid(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        // Eight ASCII bytes at a time: most of a source file.
        while (i + 8 <= bytes.size()) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            // Any byte with its high bit set ends the fast path, and that byte is then checked one
            // sequence at a time.
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i == bytes.size())
            break;
        size_t bad = 1;
        size_t len = sequence_length(bytes, i, bad);
        if (!len)
            return false;
        i += len;
    }
    return true;
}

namespace {
bool starts_char(char c) {
    // Any byte that is not 10xxxxxx counts as a start, including invalid lead bytes.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}
} // namespace

CharCount char_count(std::string_view text) {
    CharCount n;
    for (char c : text)
        if (starts_char(c))
            ++n;
    return n;
}

ByteCount byte_offset_of_char(std::string_view text, CharCount chars) {
    CharCount seen;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // This returns the byte index of the start numbered `chars`. A count past the last
        // character gives the text size; for example, in "a é 😀 z", char 3 is at byte 7.
        if (starts_char(text[i])) {
            if (seen == chars)
                return ByteCount{i};
            ++seen;
        }
    }
    return ByteCount{text.size()};
}

CharCount char_column(std::string_view line, ByteCount byte) {
    // Walking back to the start of the enclosing character makes a byte inside a character map to
    // that character's column. For example, in "a😀b", byte 3 goes back to 1, which gives column 1.
    // A position at the line's end is not moved.
    std::size_t pos = std::min<std::uint64_t>(byte.value(), line.size());
    while (pos > 0 && pos < line.size() && !starts_char(line[pos]))
        --pos;
    return char_count(line.substr(0, pos));
}

Utf16Count utf16_count(std::string_view text) {
    Utf16Count n;
    for (char c : text) {
        if (starts_char(c))
            ++n;
        // The lead byte of a four-byte sequence: a character that takes a surrogate pair.
        if ((static_cast<unsigned char>(c) & 0xF8) == 0xF0)
            ++n;
    }
    return n;
}

void append_code_point(std::string& out, char32_t cp) {
    vor::append_utf8(out, cp);
}

// White_Space: U+0009-U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000.
std::size_t white_space_at_end(std::string_view s) {
    if (s.empty())
        return 0;
    auto last = static_cast<unsigned char>(s.back());
    // This matches tab through carriage return, and space.
    if (last == ' ' || (last >= 0x09 && last <= 0x0D))
        return 1;
    // These are the two-byte entries of the list above.
    if (s.size() >= 2 && static_cast<unsigned char>(s[s.size() - 2]) == 0xC2 &&
        (last == 0x85 || last == 0xA0))
        return 2;
    if (s.size() < 3)
        return 0;
    auto b0 = static_cast<unsigned char>(s[s.size() - 3]);
    auto b1 = static_cast<unsigned char>(s[s.size() - 2]);
    // These are the single three-byte entries; the check below covers the ranged one.
    if ((b0 == 0xE1 && b1 == 0x9A && last == 0x80) || (b0 == 0xE2 && b1 == 0x81 && last == 0x9F) ||
        (b0 == 0xE3 && b1 == 0x80 && last == 0x80))
        return 3;
    if (b0 == 0xE2 && b1 == 0x80 &&
        ((last >= 0x80 && last <= 0x8A) || last == 0xA8 || last == 0xA9 || last == 0xAF))
        return 3;
    return 0;
}

std::size_t white_space_at_start(std::string_view s) {
    if (s.empty())
        return 0;
    auto b0 = static_cast<unsigned char>(s[0]);
    // Only the lead bytes that can begin a listed white-space character get a length; any other
    // lead byte gives 0.
    std::size_t len = b0 < 0x80 ? 1 : b0 == 0xC2 ? 2 : (b0 >= 0xE1 && b0 <= 0xE3) ? 3 : 0;
    if (len == 0 || s.size() < len)
        return 0;
    // The result counts only if the whole prefix is exactly one white-space character.
    return white_space_at_end(s.substr(0, len)) == len ? len : 0;
}

std::string_view trim_white_space_end(std::string_view s) {
    // Each step removes one white-space character; the loop stops when none is found.
    while (std::size_t n = white_space_at_end(s))
        s.remove_suffix(n);
    return s;
}

std::string_view trim_white_space(std::string_view s) {
    while (std::size_t n = white_space_at_start(s))
        s.remove_prefix(n);
    return trim_white_space_end(s);
}

} // namespace vor::core::utf8
