#pragma once
// Runs an outside program as a filter: text in on standard input, both outputs collected,
// with an optional time limit, memory limit and cap on what is read. The program is found
// through PATH and runs under vorpane-tool-runner (a small program next to the editor's own),
// which ends every process the program started, in the background or detached from it, when the
// run ends: nothing the program started outlives the run.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vor/result.hpp"

namespace vor::process {

struct Options {
    std::vector<std::string> args;    // after the program name
    std::optional<std::string> input; // standard input; none reads the null device
    std::string working_dir;          // empty: the editor's own
    // Added to (or replacing in) the environment.
    std::vector<std::pair<std::string, std::string>> env;
    // The program's whole life, also after it has closed its outputs; on expiry it is killed.
    std::optional<std::chrono::milliseconds> time_limit;
    // Most bytes read from each output; past it the program is killed.
    std::optional<std::size_t> output_limit;
    // Most bytes of private writable memory (data and stacks) that the program's processes may
    // hold together; past it they are killed. Looked at every few milliseconds; a single
    // allocation of more than twice the limit fails in the program at once.
    std::optional<std::size_t> memory_limit;
};

struct Output {
    std::optional<int> exit_code; // none when ended by a signal
    std::optional<int> signal;
    bool timed_out = false;
    bool output_exceeded = false;  // an output passed output_limit (and was cut there)
    bool memory_exceeded = false;  // the program's processes held more than memory_limit
    bool input_incomplete = false; // the program stopped reading before it had all its input
    std::string out;               // raw bytes
    std::string err;               // raw bytes
    bool success() const { return exit_code && *exit_code == 0; }
};

struct StartError {
    bool not_found = false; // the program does not exist
    int error_number = 0;
    std::string message; // "{system description} (os error N)"
};

Result<Output, StartError> run(const std::string& program, const Options& options);

// "2 GiB", "512 MiB" or a number of bytes: a memory limit as messages show it.
std::string memory_text(std::size_t bytes);

} // namespace vor::process
