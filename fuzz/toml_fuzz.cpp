// TOML: the lossless parser and the formatter, the built-in TOML formatting and the TOML reader
// behind the conversions.
#include "fuzz.hpp"
#include "vor/toml_format.hpp"
#include "vor_convert/formats.hpp"
#include "vor_format/toml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vor::fuzz::Input in(data, size);
    std::string text = in.text();
    (void)vor::toml_format::parse(text);
    (void)vor::toml_format::format(text);
    (void)vor::format::toml::format(text);
    (void)vor::convert::formats::convert("toml", "json", text);
    (void)vor::convert::formats::convert("toml", "yaml", text);
    return 0;
}
