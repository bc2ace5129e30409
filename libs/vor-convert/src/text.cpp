/*
 * Implements the plain-text conversions: ICU case mapping, word splitting shared by the snake,
 * kebab, camel and title forms, and line operations over split_lines. It also holds the percent,
 * hex and Base64 codecs, JWT decoding and OpenSSL digests. Case functions first make the input
 * valid UTF-8 with decode_lossy, so they cannot fail. Decoders that produce bytes end in
 * checked_utf8, so bytes that are not UTF-8 become an error. JWT decoding reuses the Base64 core
 * in URL-safe mode and then parses each piece as JSON.
 */
#include "vor_convert/text.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include <openssl/evp.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "detail.hpp"
#include "vor/hex.hpp"
#include "vor/json.hpp"
#include "vor/lines.hpp"
#include "vor_core/utf8.hpp"

namespace vor::convert::text {
namespace {

using detail::next_code_point;

// Case mapping with the root locale, whatever the process locale is.
std::string case_map(std::string_view text, bool upper) {
    // ICU receives only well-formed UTF-8, so ill-formed input bytes cannot reach it.
    std::string valid = vor::core::utf8::decode_lossy(text);
    std::string out;
    out.reserve(valid.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    icu::StringPiece piece(valid.data(), static_cast<int32_t>(valid.size()));
    // The empty locale string selects the root locale and 0 selects default options; the output
    // can be longer than the input, as ß upper-cases to SS.
    if (upper)
        icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
    else
        icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
    // If ICU reports a failure, the lossy-decoded text is returned unmapped rather than a partial
    // result.
    if (U_FAILURE(status))
        return valid;
    return out;
}

// The word with its first character in upper case and the rest in lower case.
std::string capitalized(const std::string& word) {
    std::size_t pos = 0;
    // Advances pos past the first code point only, so a multi-byte first letter such as é is
    // upper-cased as a whole.
    next_code_point(word, pos);
    return case_map(std::string_view(word).substr(0, pos), true) +
           case_map(std::string_view(word).substr(pos), false);
}

// Lower-cases each word and joins the words with `separator`; with "HelloWorld" and "_", words
// gives Hello and World, producing "hello_world".
std::string join_lower(std::string_view text, const char* separator) {
    std::string out;
    bool first = true;
    for (const auto& w : words(text)) {
        if (!first)
            out += separator;
        first = false;
        out += case_map(w, false);
    }
    return out;
}

// Every line gets a trailing line break; when there are no lines the result is a single line
// break, so output always ends with "\n".
std::string join_lines(const std::vector<std::string_view>& lines) {
    std::string out;
    for (auto line : lines) {
        out.append(line);
        out += '\n';
    }
    if (lines.empty())
        out = "\n";
    return out;
}

// The final step of each byte-producing decoder: the decoded bytes must form UTF-8, otherwise
// utf8_error's message becomes the error.
vor::Result<std::string> checked_utf8(std::string bytes) {
    if (auto problem = detail::utf8_error(bytes))
        return vor::err(*problem);
    return bytes;
}

// Base64 of RFC 4648. The standard alphabet wants exact "=" padding; the URL-safe one wants none.
// Unused low bits of the last symbol must be zero. Messages name the first fault found.
constexpr char standard_alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char url_safe_alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// Marks table entries for bytes outside the alphabet; it cannot collide with a real symbol value,
// which is always below 64.
constexpr unsigned char invalid_symbol = 0xFF;

// Maps each byte to its six-bit value in `alphabet`, or to invalid_symbol.
std::array<unsigned char, 256> decode_table(const char* alphabet) {
    std::array<unsigned char, 256> table;
    table.fill(invalid_symbol);
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    return table;
}

// Message naming the offending byte as a decimal number and its offset in the input.
std::string invalid_byte(std::size_t offset, unsigned char byte) {
    return "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

// Decodes in two stages. Every complete quad except the last is decoded strictly as data. The last
// quad, whether short, padded or full, is then checked for padding, length and unused bits.
// Offsets in messages count from the start of `input`.
vor::Result<std::string> base64_bytes(std::string_view input, bool url_safe) {
    // Built once on first use; function-local statics are initialised in a thread-safe way.
    static const auto standard = decode_table(standard_alphabet);
    static const auto url = decode_table(url_safe_alphabet);
    const auto& table = url_safe ? url : standard;
    const auto* s = reinterpret_cast<const unsigned char*>(input.data());
    const std::size_t n = input.size();
    const std::size_t rem = n % 4;

    // A stray last byte (a line break, say) is reported before the length.
    if (rem == 1 && s[n - 1] != '=' && table[s[n - 1]] == invalid_symbol)
        return vor::err(invalid_byte(n - 1, s[n - 1]));

    // Every complete quad but the last is plain data.
    std::size_t body = n - rem;
    // When the length is a multiple of four, the last full quad is kept for the tail loop so that
    // its "=" padding is checked there; an empty input leaves body at 0.
    if (rem == 0)
        body = n >= 4 ? n - 4 : 0;
    std::string out;
    out.reserve(n / 4 * 3 + 3);
    for (std::size_t q = 0; q < body; q += 4) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            unsigned char m = table[s[q + k]];
            if (m == invalid_symbol)
                return vor::err(invalid_byte(q + k, s[q + k]));
            v = (v << 6) | m;
        }
        out += static_cast<char>(v >> 16);
        out += static_cast<char>((v >> 8) & 0xFF);
        out += static_cast<char>(v & 0xFF);
    }

    // The last quad, which may be short or padded.
    std::array<unsigned char, 4> morsels{};
    std::size_t count = 0;
    std::size_t padding = 0;
    std::size_t first_padding = 0;
    unsigned char last_symbol = 0;
    // Collects the tail's symbols into morsels; count is at most 3 for a short tail, or 4 for an
    // unpadded full quad.
    for (std::size_t i = body; i < n; ++i) {
        const std::size_t k = i - body;
        if (s[i] == '=') {
            // Padding in the first two positions of a quad can never be valid, so "=" there counts
            // as an invalid symbol.
            if (k < 2)
                return vor::err(invalid_byte(i, s[i]));
            if (padding == 0)
                first_padding = i;
            ++padding;
            continue;
        }
        // Data after padding is reported at the first "=", so for "QQ=A" the error names offset 2.
        if (padding > 0)
            return vor::err(invalid_byte(first_padding, '='));
        unsigned char m = table[s[i]];
        if (m == invalid_symbol)
            return vor::err(invalid_byte(i, s[i]));
        last_symbol = s[i];
        morsels[count++] = m;
    }
    // One symbol carries only six bits, too few for a byte. Example: "QUJDR" gives body 4 and
    // count 1, producing "Invalid input length: 5".
    if (n > 0 && count < 2)
        return vor::err("Invalid input length: " + std::to_string(body + count));
    // URL-safe input must have no "=", while standard input must pad to a multiple of four. For
    // example, "TWE=" passes (3 + 1) but "TWE" fails with 3.
    if (url_safe ? padding > 0 : (padding + count) % 4 != 0)
        return vor::err(std::string("Invalid padding"));

    // Packs the symbols from bit 31 downwards, so the data bits sit at the top of v.
    std::uint32_t v = (std::uint32_t(morsels[0]) << 26) | (std::uint32_t(morsels[1]) << 20) |
                      (std::uint32_t(morsels[2]) << 14) | (std::uint32_t(morsels[3]) << 8);
    // Two symbols give one byte, three give two, and four give three.
    const std::size_t bytes = count * 6 / 8;
    // Covers the bits below the decoded bytes; bytes is 0 only for empty input, and the all-ones
    // case avoids a 32-bit shift.
    const std::uint32_t unused = bytes == 0 ? ~0u : (~0u >> (bytes * 8));
    // Example: in "TWE=", E is 4, so its low two bits are zero and the text decodes to "Ma";
    // "TWF=" sets one of those bits and is rejected.
    if (count > 0 && (v & unused) != 0) {
        const unsigned char value = morsels[count - 1];
        return vor::err("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                        std::to_string(body + count - 1) + ": it decodes to " +
                        std::to_string(value) + ", which sets bits past the end of the data.");
    }
    for (std::size_t k = 0; k < bytes; ++k)
        out += static_cast<char>((v >> (24 - 8 * k)) & 0xFF);
    return out;
}

// Hashes the bytes with the given OpenSSL algorithm and returns lower-case hex; it returns an
// empty string if the digest call fails.
std::string digest(std::string_view bytes, const EVP_MD* md) {
    unsigned char buf[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), buf, &len, md, nullptr) != 1)
        return {};
    return to_hex(std::string_view(reinterpret_cast<const char*>(buf), len));
}

} // namespace

std::string to_upper(std::string_view text) {
    return case_map(text, true);
}
std::string to_lower(std::string_view text) {
    return case_map(text, false);
}

// Splits text into words. Example: "fooBar2Baz qux" yields foo, Bar2, Baz and qux, while
// "HTTPServer" stays one word because no upper-case letter there follows a lower-case letter or a
// digit.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    bool after_lower_or_digit = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const int cp = next_code_point(text, pos);
        // Separators end the current word and are dropped; runs of separators never create empty
        // words.
        if (cp >= 0 && (cp == '-' || cp == '_' || u_isUWhiteSpace(cp))) {
            if (!current.empty())
                out.push_back(std::move(current));
            current.clear();
            after_lower_or_digit = false;
            continue;
        }
        // current is never empty here, because the flag is set only after a character has been
        // appended and is cleared by each separator.
        if (cp >= 0 && after_lower_or_digit && u_isUUppercase(cp)) {
            out.push_back(std::move(current));
            current.clear();
        }
        // Each ill-formed byte is replaced on its own, so two bad bytes give two replacement
        // characters.
        if (cp < 0)
            current += "\xEF\xBF\xBD"; // an ill-formed byte reads as U+FFFD
        else
            current.append(text.substr(start, pos - start));
        // Only ASCII digits count, so a following capital starts a new word after "2" but not
        // after other numeric characters.
        after_lower_or_digit = cp >= 0 && ((cp >= '0' && cp <= '9') || u_isULowercase(cp));
    }
    if (!current.empty())
        out.push_back(std::move(current));
    return out;
}

// Joins the capitalised words with single spaces, so "foo_bar-baz" becomes "Foo Bar Baz".
std::string title_case(std::string_view text) {
    std::string out;
    bool first = true;
    for (const auto& w : words(text)) {
        if (!first)
            out += ' ';
        first = false;
        out += capitalized(w);
    }
    return out;
}

std::string to_snake(std::string_view text) {
    return join_lower(text, "_");
}
std::string to_kebab(std::string_view text) {
    return join_lower(text, "-");
}

// The first word is wholly lower-cased and every later word capitalised, so "Foo bar BAZ" becomes
// "fooBarBaz".
std::string to_camel(std::string_view text) {
    std::string out;
    bool first = true;
    for (const auto& w : words(text)) {
        out += first ? case_map(w, false) : capitalized(w);
        first = false;
    }
    return out;
}

std::string sort_lines(std::string_view text, bool descending) {
    auto lines = vor::split_lines(text, vor::CarriageReturn::keep);
    // Compares bytes, so upper-case ASCII sorts before lower-case. Lines keep any carriage return,
    // so "a\r" and "a" are different lines.
    std::stable_sort(lines.begin(), lines.end());
    if (descending)
        std::reverse(lines.begin(), lines.end());
    return join_lines(lines);
}

// Keeps the first occurrence of each line in its original order. The set holds views into `text`,
// which outlives the function call.
std::string dedupe_lines(std::string_view text) {
    std::vector<std::string_view> kept;
    std::unordered_set<std::string_view> seen;
    for (auto line : vor::split_lines(text, vor::CarriageReturn::keep))
        if (seen.insert(line).second)
            kept.push_back(line);
    return join_lines(kept);
}

std::string reverse_lines(std::string_view text) {
    auto lines = vor::split_lines(text, vor::CarriageReturn::keep);
    std::reverse(lines.begin(), lines.end());
    return join_lines(lines);
}

// Uses upper-case hex, and a space becomes "%20"; multi-byte characters are encoded byte by byte.
std::string url_encode(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out;
}

// Decodes only a "%" followed by two hex digits. A malformed escape such as "%zz", or a "%" near
// the end, is copied as it is, and "+" stays "+".
vor::Result<std::string> url_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && vor::hex_value(text[i + 1]) >= 0 &&
            vor::hex_value(text[i + 2]) >= 0) {
            out +=
                static_cast<char>(vor::hex_value(text[i + 1]) * 16 + vor::hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return checked_utf8(std::move(out));
}

std::string to_hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

// Drops every Unicode white-space character, then reads the rest in pairs; "48 69" becomes "Hi".
vor::Result<std::string> hex_decode(std::string_view text) {
    std::string digits;
    digits.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const int cp = next_code_point(text, pos);
        if (cp >= 0 && u_isUWhiteSpace(cp))
            continue;
        digits.append(text.substr(start, pos - start));
    }
    // The digit count is checked before the digits themselves, so "abc" reports odd length rather
    // than a bad digit.
    if (digits.size() % 2 != 0)
        return vor::err(std::string("odd number of hex digits"));
    std::string out;
    out.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int hi = vor::hex_value(digits[i]);
        const int lo = vor::hex_value(digits[i + 1]);
        // A non-hex character, including a multi-byte one kept after white-space removal, fails
        // here.
        if (hi < 0 || lo < 0)
            return vor::err(std::string("invalid hex: invalid digit found in string"));
        out += static_cast<char>(hi * 16 + lo);
    }
    return checked_utf8(std::move(out));
}

// Encodes with the standard alphabet and "=" padding. Example: "Ma" has one pair left over, giving
// "TWE="; a single leftover byte gets two "=".
std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v =
            (std::uint32_t(s[i]) << 16) | (std::uint32_t(s[i + 1]) << 8) | s[i + 2];
        for (int k = 18; k >= 0; k -= 6)
            out += standard_alphabet[(v >> k) & 0x3F];
    }
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        std::uint32_t v = std::uint32_t(s[i]) << 16;
        if (left == 2)
            v |= std::uint32_t(s[i + 1]) << 8;
        out += standard_alphabet[(v >> 18) & 0x3F];
        out += standard_alphabet[(v >> 12) & 0x3F];
        out += left == 2 ? standard_alphabet[(v >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

vor::Result<std::string> base64_decode(std::string_view text) {
    // Only surrounding white space is trimmed; a line break inside the text is still an invalid
    // symbol.
    auto bytes = base64_bytes(vor::core::utf8::trim_white_space(text), false);
    if (!bytes)
        return vor::err("invalid base64: " + bytes.error());
    return checked_utf8(std::move(bytes).value());
}

// Decodes the header and the payload only; the signature is neither decoded nor checked. Without a
// second dot, everything after the first dot is treated as the payload.
vor::Result<std::string> jwt_decode(std::string_view text) {
    const std::string_view token = vor::core::utf8::trim_white_space(text);
    const std::size_t first_dot = token.find('.');
    if (first_dot == std::string_view::npos)
        return vor::err(std::string("not a JWT (expected header.payload.signature)"));
    const std::size_t second_dot = token.find('.', first_dot + 1);
    const std::string_view pieces[2] = {
        token.substr(0, first_dot), token.substr(first_dot + 1, second_dot == std::string_view::npos
                                                                    ? std::string_view::npos
                                                                    : second_dot - first_dot - 1)};
    std::string parts[2];
    for (int i = 0; i < 2; ++i) {
        // URL-safe Base64 with no padding allowed. The decoded bytes must parse as JSON, and are
        // then rewritten in the pretty form.
        auto bytes = base64_bytes(pieces[i], true);
        if (!bytes)
            return vor::err("invalid base64url: " + bytes.error());
        auto value = vor::json::parse(*bytes);
        if (!value)
            return vor::err(value.error());
        parts[i] = vor::json::write_pretty(*value);
    }
    return "// header\n" + parts[0] + "\n\n// payload\n" + parts[1] + "\n";
}

std::string md5(std::string_view bytes) {
    return digest(bytes, EVP_md5());
}
std::string sha1(std::string_view bytes) {
    return digest(bytes, EVP_sha1());
}
std::string sha256(std::string_view bytes) {
    return digest(bytes, EVP_sha256());
}

} // namespace vor::convert::text
