#pragma once
// Outside diagnostic programs (shellcheck, rustc, clang, go vet): how they are run and how their
// reports become Diagnostic records. Every run has a 30 s limit over the program's whole life,
// may hold at most 2 GiB of memory and reads at most 8 MB of each output; a run past any limit
// gives none.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vor_core/diagnostic.hpp"

namespace vor::diag {

using vor::core::diagnostic::Diagnostic;
using vor::core::diagnostic::Severity;

// Most records a parser produces.
inline constexpr std::size_t max_findings = 200;
// Time limit of one outside program run.
inline constexpr std::chrono::seconds tool_time_limit{30};
// Most bytes read from each output of one run.
inline constexpr std::size_t tool_output_limit = std::size_t{8} << 20;
// Most memory the processes of one run may hold together.
inline constexpr std::size_t tool_memory_limit = std::size_t{2} << 30;

struct ToolOutput {
    std::string out; // standard output, invalid UTF-8 replaced
    std::string err; // standard error, invalid UTF-8 replaced
};

// Runs `program` (looked up on PATH) with `text` on standard input. None when it cannot be
// started, cannot be waited for, runs past a limit or stops reading its input before the end of
// the text. The exit status is not looked at.
std::optional<ToolOutput> run_tool(const std::string& program, const std::vector<std::string>& args,
                                   std::string_view text);

// The record of a `go` run in a temporary module: raw bytes of both outputs.
struct GoOutput {
    std::optional<int> exit_code;
    std::string out;
    std::string err;
};

namespace go_module_run_detail {
// Names the temporary module folders of this process: vorpane-govet-{pid}-{seq}.
std::atomic<std::uint64_t>& seq();
// The folder a run with sequence number `seq` uses, below the system's temporary folder.
std::filesystem::path module_dir(std::uint64_t seq);
} // namespace go_module_run_detail

// Runs `go` with `args` in a fresh temporary module holding "go.mod" and `text` as "main.go",
// with GOPROXY=off and GOTOOLCHAIN=local and standard input on the null device. The folder is
// created with mode 0700 (an existing one is used only when it is a real folder of ours with
// mode 0700); the two files are created exclusively; on return the files and, when this run
// created it, the folder are removed. None when the module cannot be made or `go` cannot run.
std::optional<GoOutput> go_module_run(std::string_view text, const std::vector<std::string>& args);

// Command lines of the diagnostics runs.
std::vector<std::string> shellcheck_args();
// rustc writes its output to `out_path`: a file in a private folder, never /dev/null (run as
// root, rustc renames its temporary file over the output path and would replace the device).
std::vector<std::string> rustc_args(const std::string& out_path);
// Runs rustc with `text` on standard input and its output in a fresh private folder (mode 0700)
// that is removed afterwards. None as for run_tool, or when the folder cannot be made.
std::optional<ToolOutput> run_rustc(std::string_view text);
std::vector<std::string> clang_args(bool cpp);
std::vector<std::string> go_vet_args();

// Error for "error" in any ASCII letter case, else Warning.
Severity sev(std::string_view level);

// shellcheck's JSON array; `text` is the script it checked. shellcheck counts a tab as reaching
// the next tab stop of 8, so columns are turned into characters of the line when the line is
// known; an end column before the start still gives one character.
std::vector<Diagnostic> parse_shellcheck(std::string_view out, std::string_view text);
std::vector<Diagnostic> parse_rustc(std::string_view err);
// clang and go count columns in bytes: they become characters of the line of `text` (the
// checked source) that they fall in.
std::vector<Diagnostic> parse_clang(std::string_view err, std::string_view text);
std::vector<Diagnostic> parse_go_vet(std::string_view err, std::string_view text);

// The character index on `line_text` of shellcheck's 1-based column `column` (tabs reach the
// next multiple of 8), or none when the column lies past the end of the line (the position
// just after the last character is still on the line).
std::optional<std::size_t> shellcheck_char_index(std::string_view line_text, std::uint64_t column);

} // namespace vor::diag
