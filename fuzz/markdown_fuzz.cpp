// The Markdown formatter. Nesting stays below 1,000 levels: a list nested N deep whose
// innermost paragraph has N lazy continuation lines formats to about N * N * 2 bytes (every line
// is indented to its depth), so 4,000 levels (a 32 KB text) already take seconds and hundreds of
// MB; that growth is known, and the runs look for other faults.
#include "fuzz.hpp"
#include "vor_format/markdown.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vor_fuzz::Input in(data, size);
    (void)vor_format::markdown::format(in.text(1000));
    return 0;
}
