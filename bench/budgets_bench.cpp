// The worst texts we know of for the commands that parse and highlight (huge files, very long
// lines, deep nesting, floods of syntax errors): read_file, rehighlight and diagnostics on the
// window's main thread, analyze on the analysis worker. Each runs through the dispatcher as the
// window would call it, answer written as JSON. Prints the time and the peak
// memory of each against its budget; each case runs in a child process of its own, so that the
// peak is that case's alone. Run: build/bin/budgets_bench [name filter]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "answer_of.hpp"
#include "hostile_texts.hpp"
#include "measure.hpp"
#include "vor_syntax/limits.hpp"
#include "vorpane_desktop/dispatcher.hpp"

using vor::desktop::Json;
using vor::test::indented;
using vor::test::repeat;

namespace {

namespace limits = vor::syntax::limits;

// Every answer of the main thread, whatever the text, within this time; analyze within the
// analysis worker's budget for the text.
constexpr double time_budget_ms = 1000;
// Peak memory while answering, within this multiple of the text's size, plus a fixed part for
// parser tables and the like; for analyze, whose syntax tree stays, a larger multiple.
constexpr double memory_factor = 8;
constexpr double tree_memory_factor = 40;
constexpr double memory_fixed_mb = 32;

// Ordinary TypeScript, repeated to about `bytes`.
std::string typescript(std::size_t bytes) {
    const std::string_view block = "export function total(files: File[]): number {\n"
                                   "  let sum = 0; // running total\n"
                                   "  for (const f of files) sum += f.size * 2;\n"
                                   "  return sum > 1e6 ? -1 : sum;\n"
                                   "}\n\n";
    return repeat(block, bytes / block.size() + 1);
}

struct Case {
    const char* name;
    const char* command; // read_file, rehighlight, diagnostics, analyze, analyze-edit
    const char* path;    // its extension picks the language
    std::function<std::string()> text;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"1 MB of TypeScript", "read_file", "one.ts", [] { return typescript(1 << 20); }},
        {"10 MB of TypeScript", "read_file", "ten.ts", [] { return typescript(10 << 20); }},
        {"48 MB of TypeScript", "read_file", "big.ts", [] { return typescript(48 << 20); }},
        {"10 MB single line", "read_file", "line.js", [] { return repeat("a+", 5 << 20) + "a\n"; }},
        {"TypeScript at the size limit", "read_file", "limit.ts",
         [] { return typescript(limits::max_text_bytes - 4096); }},
        {"TypeScript at the size limit, one edit", "analyze-edit", "limit.ts",
         [] { return typescript(limits::max_text_bytes - 4096); }},
        {"line at the line limit", "rehighlight", "line.json",
         [] { return "[" + repeat("1,", (limits::max_line_bytes - 4) / 2) + "11]\n"; }},
        {"20,000 lines of `let = ;`", "analyze", "errors.ts",
         [] { return repeat("let = ;\n", 20000); }},
        {"20,000 lines of `let = ;`", "diagnostics", "errors.ts",
         [] { return repeat("let = ;\n", 20000); }},
        {"JSON objects 60,000 deep, one a line", "rehighlight", "deep.json",
         [] { return repeat("{\"a\":\n", 60000) + "1" + repeat("}\n", 60000); }},
        {"JSON objects 60,000 deep, one a line", "analyze", "deep.json",
         [] { return repeat("{\"a\":\n", 60000) + "1" + repeat("}\n", 60000); }},
        {"JSON objects 60,000 deep, one line", "rehighlight", "deep.json",
         [] { return repeat("{\"a\":", 60000) + "1" + repeat("}", 60000) + "\n"; }},
        {"TOML key of 100,000 dotted parts", "analyze", "keys.toml",
         [] { return repeat("a.", 99999) + "a = 1\n"; }},
        {"TOML arrays 70,000 deep, one a line", "analyze", "deep.toml",
         [] { return "a = " + repeat("[\n", 70000) + repeat("]\n", 70000); }},
        {"YAML mappings 1,400 deep", "analyze", "deep.yaml", [] { return indented("a:", 1400); }},
        {"YAML sequences 3,000 deep", "analyze", "seq.yaml",
         [] { return repeat("- ", 3000) + "x\n"; }},
        {"Markdown quotes 3,000 deep", "analyze", "deep.md",
         [] { return repeat(">", 3000) + " x\n"; }},
        {"Markdown lists 1,000 deep", "analyze", "list.md",
         [] { return indented("- a", 1000, 2); }},
        {"Rust parentheses 60,000 deep, one a line", "analyze", "deep.rs",
         [] {
             return "fn f() { let x = " + repeat("(\n", 60000) + "1" + repeat(")\n", 60000) +
                    "; }\n";
         }},
    };
    return all;
}

using vor::bench::cpu_ms;
using vor::bench::now_ms;
using vor::bench::status_kb;

using vor::bench::answer_of;

Json args_for(const char* command, const std::string& path, const std::string& text) {
    Json args = Json::object();
    args["path"] = path;
    if (std::strcmp(command, "read_file") != 0)
        args["text"] = text;
    if (std::strncmp(command, "analyze", 7) == 0) {
        args["id"] = 1;
        args["withDiagnostics"] = true;
        args["first"] = 0; // the first screen, as the page asks
        args["count"] = 100;
    }
    return args;
}

// Runs in the child: prints one row, exits non-zero when a budget is exceeded.
int run_case(const Case& c) {
    vor::desktop::Host host;
    const std::string text = c.text();
    const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string path = dir + "/vorpane-budgets-" + std::to_string(::getpid()) + "-" + c.path;
    if (std::strcmp(c.command, "read_file") == 0) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Compiling a language's query happens once per process; not the text's cost.
    answer_of(host, "rehighlight", args_for("rehighlight", path, "x"));
    const char* command = c.command;
    std::string edited;
    if (std::strcmp(command, "analyze-edit") == 0) {
        command = "analyze";
        answer_of(host, command, args_for(command, path, text)); // the tab's analyzer, warmed
        edited = text;
        edited.insert(edited.size() / 2, "x");
    }
    const Json args = args_for(command, path, edited.empty() ? text : edited);

    std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak to the current size
    const long base_kb = status_kb("VmRSS:");
    const double start = now_ms(), cpu_start = cpu_ms();
    const std::string answer = answer_of(host, command, args);
    const double took = now_ms() - start, cpu = cpu_ms() - cpu_start;
    const long peak_kb = status_kb("VmHWM:");
    ::unlink(path.c_str());

    const double text_mb = static_cast<double>(text.size()) / (1 << 20);
    const double peak_mb = static_cast<double>(peak_kb - base_kb) / 1024;
    const bool on_worker = std::strcmp(command, "analyze") == 0;
    const double budget_ms =
        on_worker ? static_cast<double>(limits::worker_time_budget(text.size()).count())
                  : time_budget_ms;
    const double memory_budget =
        (on_worker ? tree_memory_factor : memory_factor) * text_mb + memory_fixed_mb;
    bool highlighted = false; // a span of any role but plain
    constexpr std::string_view role_key = "\"role\":\"";
    for (std::size_t at = answer.find(role_key); at != std::string::npos && !highlighted;
         at = answer.find(role_key, at + 1))
        highlighted = answer.compare(at + role_key.size(), 6, "plain\"") != 0;
    const bool ok = took <= budget_ms && peak_mb <= memory_budget;
    std::printf("%-40s %-12s %8.2f %8.0f /%5.0f %7.0f %8.1f /%6.1f %8.2f  %-5s %s\n", c.name,
                c.command, text_mb, took, budget_ms, cpu, peak_mb, memory_budget,
                static_cast<double>(answer.size()) / (1 << 20), highlighted ? "yes" : "no",
                ok ? "ok" : "OVER");
    std::fflush(stdout);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const char* filter = argc > 1 ? argv[1] : "";
    std::printf("limits: text %zu bytes, line %zu bytes, time %lld ms, query depth %u\n",
                limits::max_text_bytes, limits::max_line_bytes,
                static_cast<long long>(limits::time_budget.count()), limits::max_query_depth);
    std::printf("%-40s %-12s %8s %15s %7s %16s %8s  %-5s\n", "case", "command", "text MB",
                "time ms /budget", "cpu ms", "peak MB /budget", "answer", "marks");
    const int over = vor::bench::run_each_in_child(cases(), filter, 40, 12, run_case);
    return over == 0 ? 0 : 1;
}
