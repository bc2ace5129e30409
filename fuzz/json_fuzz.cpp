// The JSON reader and writers, and the JSON formatter. Whatever the reader accepts, both
// writers write in a form that reads back to the same value. The writers put U+FFFD for bytes
// that are not UTF-8, so from such an input the first writing may read back to another value
// (two keys that differed only there become one); the second writing is then a fixed point.
#include <cstdlib>

#include "fuzz.hpp"
#include "vor/json.hpp"
#include "vor_format/json.hpp"

namespace {

// `write(read(text))`, aborting when the reader refuses what a writer wrote.
std::string rewrite(std::string (*write)(const vor::json::Json&), const std::string& text) {
    auto value = vor::json::parse(text);
    if (!value)
        std::abort();
    return write(*value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vor::fuzz::Input in(data, size);
    std::string text = in.text(400);
    if (auto parsed = vor::json::parse(text)) {
        for (auto write : {vor::json::write_compact, vor::json::write_pretty}) {
            std::string written = write(*parsed);
            std::string again = rewrite(write, written);
            if (vor::fuzz::is_utf8(text) ? again != written : rewrite(write, again) != again)
                std::abort();
        }
    }
    (void)vor::format::json::format(text);
    return 0;
}
