/*
 * Reads text in one of three formats into the shared JSON value tree and writes that tree out in
 * another format, ending JSON and TOML output with a line break. JSON minifying parses the text
 * and writes the tree back compactly.
 */
#include "vor_convert/formats.hpp"

#include "detail.hpp"

namespace vor::convert::formats {

vor::Result<std::string> json_minify(std::string_view text) {
    auto value = vor::json::parse(text);
    if (!value)
        return vor::err(value.error());
    return vor::json::write_compact(*value);
}

vor::Result<std::string> convert(std::string_view from, std::string_view to,
                                 std::string_view text) {
    auto unknown = [](std::string_view name) {
        return vor::err("unknown format: " + std::string(name));
    };
    // Placeholder until a reader replaces it. The source name is checked before parsing but the
    // target name only afterwards, so bad input with an unknown target reports the parse error.
    vor::Result<detail::Json> tree = detail::Json();
    if (from == "json")
        tree = vor::json::parse(text);
    else if (from == "yaml")
        tree = detail::read_yaml(text);
    else if (from == "toml")
        tree = detail::read_toml(text);
    else
        return unknown(from);
    if (!tree)
        return vor::err(tree.error());

    if (to == "json")
        return vor::json::write_pretty(*tree) + "\n";
    if (to == "yaml")
        return detail::write_yaml(*tree);
    if (to == "toml") {
        auto out = detail::write_toml(*tree);
        if (!out)
            return out;
        // Guarantees exactly one final line break; an empty TOML text, as from an empty object,
        // becomes "\n".
        if (out->empty() || out->back() != '\n')
            *out += '\n';
        return out;
    }
    return unknown(to);
}

} // namespace vor::convert::formats
