// The JSON reader and writers, and the JSON formatter. Whatever the reader accepts, both
// writers write in a form that reads back to the same value (the writers put U+FFFD for bytes
// that are not UTF-8, so the first writing may differ from the input, never a later one).
#include <cstdlib>

#include "fuzz.hpp"
#include "vor/json.hpp"
#include "vor_format/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vor_fuzz::Input in(data, size);
    std::string text = in.text(400);
    auto parsed = vor::json::parse(text);
    if (parsed) {
        for (auto write : {vor::json::write_compact, vor::json::write_pretty}) {
            std::string written = write(*parsed);
            auto again = vor::json::parse(written);
            if (!again || write(*again) != written)
                std::abort();
        }
    }
    (void)vor_format::json::format(text);
    return 0;
}
