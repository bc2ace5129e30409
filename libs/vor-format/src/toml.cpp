/*
 * Formats TOML through vor::toml_format, passing its error on unchanged and making sure the result
 * ends in a line break.
 */
#include "vor_format/toml.hpp"

#include "vor/toml_format.hpp"

namespace vor::format::toml {

vor::Result<std::string> format(std::string_view text) {
    auto out = vor::toml_format::format(text);
    if (!out)
        return vor::err(out.error());
    std::string s = std::move(out).value();
    if (s.empty() || s.back() != '\n')
        s += '\n';
    return s;
}

} // namespace vor::format::toml
