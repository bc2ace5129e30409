#pragma once
// Small text helpers shared by the report parsers.
#include <cstdint>
#include <optional>
#include <string_view>

#include "vor/json.hpp"

namespace vor::diag::detail {

std::string_view trim(std::string_view s);

// Unsigned decimal: digits only, one leading '+' allowed, at most 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view s);

// A JSON integer of 0 or more written without fraction or exponent.
std::optional<std::uint64_t> json_unsigned(const vor::json::Json& object, const char* key);

// Byte offset of the start of 1-based line `line` ("\n" only; lines 0 and 1 start at 0), or
// none when the text has fewer than line - 1 line breaks (or is empty and line > 1).
std::optional<std::size_t> line_start(std::string_view text, std::uint64_t line);

// Length in bytes of the UTF-8 sequence led by `lead` (1 for stray continuation bytes).
std::size_t utf8_len(unsigned char lead);

} // namespace vor::diag::detail
