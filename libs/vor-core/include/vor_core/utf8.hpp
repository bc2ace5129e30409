#pragma once
// UTF-8 helpers shared by every layer that meets bytes from outside.
#include <cstddef>
#include <string>
#include <string_view>

#include "vor_core/units.hpp"

namespace vor::core::utf8 {

// Decodes bytes as UTF-8, replacing each maximal ill-formed subpart by one U+FFFD.
std::string decode_lossy(std::string_view bytes);
bool is_valid(std::string_view bytes);
// Characters (Unicode scalar values) in valid UTF-8 text.
CharCount char_count(std::string_view text);
// Byte offset of character column `chars` in `text` (clamped to the text's end).
ByteCount byte_offset_of_char(std::string_view text, CharCount chars);
// Character column of byte offset `byte` in `line`: the offset is clamped to the line and moved
// back to the start of the character it falls in.
CharCount char_column(std::string_view line, ByteCount byte);
// UTF-16 code units of valid UTF-8 text (two for a character outside the Basic Multilingual Plane).
Utf16Count utf16_count(std::string_view text);

// Appends code point `cp` as UTF-8.
void append_code_point(std::string& out, char32_t cp);

// Byte length of the Unicode White_Space character that ends (starts) `text`, or 0.
std::size_t white_space_at_end(std::string_view text);
std::size_t white_space_at_start(std::string_view text);
// `text` without White_Space characters at its end (at both ends).
std::string_view trim_white_space_end(std::string_view text);
std::string_view trim_white_space(std::string_view text);

} // namespace vor::core::utf8
