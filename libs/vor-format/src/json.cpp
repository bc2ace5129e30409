#include "vor_format/json.hpp"

#include "vor/json.hpp"

namespace vor_format::json {

vor::Result<std::string> format(std::string_view text) {
    auto value = vor::json::parse(text);
    if (!value)
        return vor::err(value.error());
    std::string out = vor::json::write_pretty(*value);
    out += '\n';
    return out;
}

} // namespace vor_format::json
