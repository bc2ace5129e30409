#pragma once
#include <string_view>

namespace vor::gtk_shell {
// The bridge injected into the page at document start.
std::string_view page_script();
} // namespace vor::gtk_shell
