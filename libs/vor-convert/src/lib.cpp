/*
 * Maps an operation id to a conversion through a fixed table that is searched in order. Each row
 * adapts a text or formats function to one signature, text in and Result out, so apply runs every
 * conversion the same way and passes its message through unchanged.
 */
#include "vor_convert/lib.hpp"

#include "vor_convert/formats.hpp"
#include "vor_convert/text.hpp"

namespace vor::convert {
namespace {

using Outcome = vor::Result<std::string>;

// One table row: the exact id callers pass to apply and the function that performs it.
struct Conversion {
    std::string_view id;
    Outcome (*run)(std::string_view text);
};

// Infallible conversions wrapped for the table.
template <std::string (*F)(std::string_view)> Outcome always(std::string_view text) {
    // Lifts an infallible function into the table's signature by wrapping its string in a
    // successful Result.
    return F(text);
}

// Each id appears once, so the scan in apply finds at most one row. The lambdas fix the extra
// arguments of sort_lines and convert, such as the direction or the source and target format
// names.
const Conversion conversions[] = {
    {"case.upper", always<text::to_upper>},
    {"case.lower", always<text::to_lower>},
    {"case.title", always<text::title_case>},
    {"case.snake", always<text::to_snake>},
    {"case.camel", always<text::to_camel>},
    {"case.kebab", always<text::to_kebab>},
    {"lines.sort", [](std::string_view t) -> Outcome { return text::sort_lines(t, false); }},
    {"lines.sortdesc", [](std::string_view t) -> Outcome { return text::sort_lines(t, true); }},
    {"lines.dedupe", always<text::dedupe_lines>},
    {"lines.reverse", always<text::reverse_lines>},
    {"url.encode", always<text::url_encode>},
    {"url.decode", text::url_decode},
    {"hex.encode", always<text::to_hex>},
    {"hex.decode", text::hex_decode},
    {"base64.encode", always<text::base64_encode>},
    {"base64.decode", text::base64_decode},
    {"jwt.decode", text::jwt_decode},
    {"hash.md5", always<text::md5>},
    {"hash.sha1", always<text::sha1>},
    {"hash.sha256", always<text::sha256>},
    {"json.minify", formats::json_minify},
    {"json>yaml", [](std::string_view t) { return formats::convert("json", "yaml", t); }},
    {"json>toml", [](std::string_view t) { return formats::convert("json", "toml", t); }},
    {"yaml>json", [](std::string_view t) { return formats::convert("yaml", "json", t); }},
    {"yaml>toml", [](std::string_view t) { return formats::convert("yaml", "toml", t); }},
    {"toml>json", [](std::string_view t) { return formats::convert("toml", "json", t); }},
    {"toml>yaml", [](std::string_view t) { return formats::convert("toml", "yaml", t); }},
};

} // namespace

// The comparison is exact, so "Case.upper" or an id with a trailing space matches nothing and
// yields the unknown-conversion error.
vor::Result<std::string> apply(std::string_view op, std::string_view text) {
    for (const auto& c : conversions)
        if (c.id == op)
            return c.run(text);
    return vor::err("unknown conversion: " + std::string(op));
}

} // namespace vor::convert
