#pragma once
// JSON reading and writing over an insertion-ordered value tree.
//
// Reading: exactly one value, then only white space. A key repeated in one object keeps its
// first position and its last value. Integers that fit 64 bits stay integers (unsigned when
// non-negative), every other number is a double. Arrays and objects nest at most 127 deep.
// Errors read "{description} at line L column C".
//
// Writing: strings escape only '"', '\\' and control characters; everything else, non-ASCII
// included, is written as itself. Doubles are written in the shortest form that reads back.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vor/result.hpp"

namespace vor::json {

using Json = nlohmann::ordered_json;

inline constexpr int max_depth = 127;

Result<Json> parse(std::string_view text);

// Rewrites a text in the layout of write_pretty straight from its tokens, without building a
// tree, so that nothing of the data is lost: an integer keeps its digits whatever its size
// ("-0" included); any other number is written as the shortest double when that has the same
// decimal value (1.50 becomes 1.5) and as written otherwise; a surrogate escape without its
// partner stays an escape. A key repeated in one object fails with
// `duplicate key "{key}" at line L column C` at its second occurrence. Same errors otherwise
// as parse(); no final line break.
Result<std::string> reformat_pretty(std::string_view text);

// No white space between tokens.
std::string write_compact(const Json& value);
// Appends write_compact(value) to `out`.
void append_compact(std::string& out, const Json& value);
// Two-space indentation, one element or member a line, ": " after keys; no final line break.
std::string write_pretty(const Json& value);

// How a reader of arguments or settings names a value it did not expect, in its errors: "null",
// "boolean `true`", "integer `3`", "floating point `0.5`", "string \"x\"", "sequence", "map".
std::string describe(const Json& value);

// A string of valid UTF-8 as the writers write it: its size in bytes, quotes included, and the
// writing itself, which returns the end of what it wrote; for texts written into a buffer
// allocated once.
size_t string_size(std::string_view utf8);
char* write_string(char* out, std::string_view utf8);

// Appends a member without looking for an existing key: for building records whose keys are
// known to be distinct (ordered_json's own insertion searches linearly).
void append_member(Json& object, std::string key, Json value);

// A value that the writers copy as the given text: for large answers written directly as JSON
// text rather than built as a tree. `text` must be one compact JSON value. Inside a tree it is
// only carried and written; reading it needs parse(raw_text(value)).
Json raw(std::string_view text);
Json raw(std::vector<std::uint8_t>&& text);
bool is_raw(const Json& value);
std::string_view raw_text(const Json& value);

} // namespace vor::json
