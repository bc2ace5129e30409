#include "vor/os_error.hpp"

#include <cstring>

namespace vor {

std::string os_error_text(int error_number) {
    // strerrordesc_np gives the untranslated text whatever the locale is.
    const char* text = strerrordesc_np(error_number);
    std::string out = text ? text : "Unknown error " + std::to_string(error_number);
    return out + " (os error " + std::to_string(error_number) + ")";
}

} // namespace vor
