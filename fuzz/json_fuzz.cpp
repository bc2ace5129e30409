// The JSON reader and writers, and the JSON formatter. Whatever the reader accepts must read
// back equal from both of its written forms.
#include <cstdlib>

#include "fuzz.hpp"
#include "vor/json.hpp"
#include "vor_format/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vor_fuzz::Input in(data, size);
    std::string text = in.text(400);
    auto parsed = vor::json::parse(text);
    if (parsed) {
        for (const std::string& written :
             {vor::json::write_compact(*parsed), vor::json::write_pretty(*parsed)}) {
            auto again = vor::json::parse(written);
            if (!again || *again != *parsed)
                std::abort();
        }
    }
    (void)vor_format::json::format(text);
    return 0;
}
