#pragma once
// JSON, YAML and TOML through one value tree (the JSON data model).
#include <string>
#include <string_view>

#include "vor/result.hpp"

namespace vor::convert::formats {

// The JSON text without white space between tokens, no final line break.
vor::Result<std::string> json_minify(std::string_view text);

// Reads `text` in format `from` and writes it in format `to`; formats are "json", "yaml" and
// "toml". Reader and writer messages are passed on unchanged.
vor::Result<std::string> convert(std::string_view from, std::string_view to, std::string_view text);

} // namespace vor::convert::formats
