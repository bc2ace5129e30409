// The YAML reader behind the conversions, and the writers it feeds. Nesting stays below 1,000
// levels: the reader stops at a far lower depth anyway.
#include "fuzz.hpp"
#include "vor_convert/formats.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vor::fuzz::Input in(data, size);
    std::string text = in.text(1000);
    (void)vor::convert::formats::convert("yaml", "json", text);
    (void)vor::convert::formats::convert("yaml", "toml", text);
    return 0;
}
