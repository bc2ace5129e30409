/*
 * Wraps `vor::json::reformat_pretty`, passing its errors through and adding the final newline.
 */
#include "vor_format/json.hpp"

#include "vor/json.hpp"

namespace vor::format::json {

vor::Result<std::string> format(std::string_view text) {
    auto out = vor::json::reformat_pretty(text);
    if (!out)
        return vor::err(out.error());
    out->push_back('\n');
    return std::move(out).value();
}

} // namespace vor::format::json
