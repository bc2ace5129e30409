#pragma once
// The one text for an operating-system error number, used by every part of the program.
#include <string>

namespace vor {

// "{system description} (os error N)": the system's description of an error number, in
// English whatever the process locale is; "Unknown error N (os error N)" for a number the
// system does not know.
std::string os_error_text(int error_number);

} // namespace vor
