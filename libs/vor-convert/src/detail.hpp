#pragma once
// Helpers shared by the conversion modules.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "vor/json.hpp"
#include "vor/result.hpp"

namespace vor::convert::detail {

using Json = vor::json::Json;

// Why `bytes` is not UTF-8: "invalid utf-8 sequence of N bytes from index I" or "incomplete
// utf-8 byte sequence from index I"; nothing when it is.
std::optional<std::string> utf8_error(std::string_view bytes);

// Decodes the code point at `pos` (advancing it); an ill-formed byte reads as -1 and advances
// by one.
int next_code_point(std::string_view text, std::size_t& pos);

// YAML: exactly one document into the value tree; block-style writer.
vor::Result<Json> read_yaml(std::string_view text);
std::string write_yaml(const Json& value);

// TOML: a document into the value tree with every table's keys sorted; pretty writer.
vor::Result<Json> read_toml(std::string_view text);
vor::Result<std::string> write_toml(const Json& value);

} // namespace vor::convert::detail
