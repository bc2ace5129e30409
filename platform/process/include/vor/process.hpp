#pragma once
// Runs an outside program as a filter: text in on standard input, both outputs collected,
// with an optional time limit. The program is found through PATH.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vor/result.hpp"

namespace vor::process {

struct Options {
    std::vector<std::string> args;         // after the program name
    std::optional<std::string> input;      // standard input; none reads the null device
    std::string working_dir;               // empty: the editor's own
    std::vector<std::pair<std::string, std::string>> env; // added to (or replacing in) the environment
    std::optional<std::chrono::milliseconds> time_limit;  // on expiry the process group is killed
};

struct Output {
    std::optional<int> exit_code; // none when ended by a signal
    std::optional<int> signal;
    bool timed_out = false;
    std::string out; // raw bytes
    std::string err; // raw bytes
    bool success() const { return exit_code && *exit_code == 0; }
};

struct StartError {
    bool not_found = false; // the program does not exist
    int error_number = 0;
    std::string message;    // "{system description} (os error N)"
};

Result<Output, StartError> run(const std::string& program, const Options& options);

// "{system description} (os error N)", independent of the process locale.
std::string os_error_text(int error_number);

} // namespace vor::process
