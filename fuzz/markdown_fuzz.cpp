// The Markdown formatter.
#include "fuzz.hpp"
#include "vor_format/markdown.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vor_fuzz::Input in(data, size);
    (void)vor_format::markdown::format(in.text());
    return 0;
}
