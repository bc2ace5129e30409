#pragma once
// Outside formatter programs: which one serves a language, and running one as a filter (text
// in on standard input, formatted text out on standard output).
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vor/result.hpp"
#include "vor_core/language.hpp"

namespace vor::format::external {

struct ExternalTool {
    std::string program; // looked up on PATH
    std::vector<std::string> args;
};

struct ExternalError {
    enum class Kind {
        NotFound, // the program is not installed
        Failed,   // `message`: the system's error, the program's error output, or a fixed text
    };
    Kind kind = Kind::Failed;
    std::string message;
};

// A program that does not end within this time is killed with its children.
inline constexpr std::chrono::milliseconds default_time_limit{30'000};
// A program whose processes hold more memory than this together is killed with its children.
inline constexpr std::size_t memory_limit = std::size_t{2} << 30;
// Most bytes read from each output of a program given `input_bytes` of text: a formatted text
// may be longer than its input, never by much.
inline std::size_t output_limit(std::size_t input_bytes) {
    return (std::size_t{8} << 20) + 2 * input_bytes;
}

// The outside formatter of `language`, if any. `file_name` (the document's last path
// component) only matters to prettier, which picks its parser by the extension.
std::optional<ExternalTool> external_tool(vor::core::Language language, std::string_view file_name);

// Runs `program` with `args`, `input` on its standard input. Exit code 0: its standard output
// (invalid UTF-8 replaced by U+FFFD), unless that is empty while the input holds more than white
// space: Failed with "formatter printed nothing for a non-empty text". Otherwise Failed with its
// trimmed error output, or "formatter exited non-zero" when that is blank; "timed out after N s"
// past the time limit, "stopped after using more than 2 GiB" past the memory limit, "stopped
// after more than N MB of output" past the output limit.
vor::Result<std::string, ExternalError>
run_external(const std::string& program, const std::vector<std::string>& args,
             std::string_view input, std::chrono::milliseconds time_limit = default_time_limit);

} // namespace vor::format::external
