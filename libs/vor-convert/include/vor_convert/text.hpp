#pragma once
// Conversions of plain text: case, lines, URL, hex, Base64, JWT and hashes.
#include <string>
#include <string_view>
#include <vector>

#include "vor/result.hpp"

namespace vor::convert::text {

// Whole-text Unicode case mapping (full mappings, root locale; lower case applies final sigma).
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

// Splits at white space, "-" and "_", and before an upper-case letter that follows a lower-case
// letter or an ASCII digit. No word is empty.
std::vector<std::string> words(std::string_view text);
std::string title_case(std::string_view text);
std::string to_snake(std::string_view text);
std::string to_kebab(std::string_view text);
std::string to_camel(std::string_view text);

// Lines are split at "\n" only; the result always ends with "\n".
std::string sort_lines(std::string_view text, bool descending);
std::string dedupe_lines(std::string_view text);
std::string reverse_lines(std::string_view text);

// Percent-encodes every byte that is not an ASCII letter or digit.
std::string url_encode(std::string_view text);
vor::Result<std::string> url_decode(std::string_view text);

std::string to_hex(std::string_view bytes);
vor::Result<std::string> hex_decode(std::string_view text);

std::string base64_encode(std::string_view bytes);
vor::Result<std::string> base64_decode(std::string_view text);

// "// header", the header's JSON, an empty line, "// payload", the payload's JSON.
vor::Result<std::string> jwt_decode(std::string_view text);

std::string md5(std::string_view bytes);
std::string sha1(std::string_view bytes);
std::string sha256(std::string_view bytes);

} // namespace vor::convert::text
