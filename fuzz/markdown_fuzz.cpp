// The Markdown formatter, nesting up to the default 20,000 levels. Lazy continuation lines take
// their containers' prefixes when written, so a deep list over many lines grows with depth times
// lines; the formatter stops past eight times the text (plus 1 MiB) and says so.
#include "fuzz.hpp"
#include "vor_format/markdown.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vor::fuzz::Input in(data, size);
    (void)vor::format::markdown::format(in.text());
    return 0;
}
