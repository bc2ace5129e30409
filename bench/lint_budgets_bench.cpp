// The worst texts we know of for the jobs that lint, mark style and fix on the worker pool (deep
// and large syntax trees, floods of one finding, huge one-line files, floods of broken lines),
// each run through the dispatcher as the window calls it. Prints the time and the peak memory of
// each against its budget, next to the text's size; each case runs in a child process of its own
// (so that the peak is that case's alone), which is stopped when it runs past a limit far beyond
// the budget. Run: build/bin/lint_budgets_bench [name or command filter]
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "answer_of.hpp"
#include "hostile_texts.hpp"
#include "measure.hpp"
#include "vor/lint_limits.hpp"
#include "vorpane_desktop/dispatcher.hpp"
#include "vorpane_desktop/memory.hpp"
#include "vorpane_desktop/pool.hpp"

using vor::desktop::Json;
using vor::test::nest;
using vor::test::repeat;

namespace {

namespace limits = vor::lint_limits;

// A child still running after this long is stopped and reported as giving no answer.
constexpr unsigned give_up_seconds = 120;
// Nor may it take more address space than this.
constexpr rlim_t address_space_cap = rlim_t{6} << 30;

struct Case {
    const char* name;
    const char* command; // ext_diagnostics, style_diags, fix_lints, analyze, format_document
    const char* path;    // its extension picks the language
    std::function<std::string()> text;
};

std::string import_lines(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += "import m" + std::to_string(i) + "\n";
    return out;
}

std::string broken_typescript_lines(std::size_t n) {
    return repeat("let x: = function ( { ;\n", n);
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = [] {
        std::vector<Case> out;
        auto sum = [] { return "x=1" + repeat("+1", 70000) + "\n"; };
        auto parens = [] { return nest("x=", "(", "1", ")", 50000); };
        auto members = [] { return "a" + repeat(".b", 100000) + "\n"; };
        auto nots = [] { return "x=" + repeat("!", 100000) + "a\n"; };
        auto py_nots = [] { return "x=" + repeat("not ", 100000) + "a\n"; };
        for (const char* command : {"style_diags", "fix_lints"}) {
            out.push_back({"JS x=1+1+... 70,000 terms", command, "sum.js", sum});
            out.push_back({"JS 50,000 nested parentheses", command, "parens.js", parens});
            out.push_back({"TS a.b.b... 100,000 long", command, "members.ts", members});
            out.push_back({"JS 100,000 ! in a row", command, "nots.js", nots});
        }
        for (const char* command : {"ext_diagnostics", "fix_lints"}) {
            out.push_back({"Python x=1+1+... 70,000 terms", command, "sum.py", sum});
            out.push_back({"Python 50,000 nested parentheses", command, "parens.py", parens});
            out.push_back({"Python a.b.b... 100,000 long", command, "members.py", members});
            out.push_back({"Python 100,000 not in a row", command, "nots.py", py_nots});
            out.push_back({"Python 100,000 lines of import mN", command, "imports.py",
                           [] { return import_lines(100000); }});
            out.push_back({"Python x=[1,1,...] 300,000 items", command, "list.py",
                           [] { return "x=[1" + repeat(",1", 299999) + "]\n"; }});
            out.push_back({"Python x=[1,1,...] 5 million items", command, "list.py",
                           [] { return "x=[1" + repeat(",1", 4999999) + "]\n"; }});
        }
        out.push_back({"JSON array of 10 MB on one line", "style_diags", "big.json",
                       [] { return "[1" + repeat(",1", 5 << 20) + "]\n"; }});
        out.push_back({"TypeScript, 100,000 broken lines", "style_diags", "broken.ts",
                       [] { return broken_typescript_lines(100000); }});
        return out;
    }();
    return all;
}

using vor::bench::cpu_ms;
using vor::bench::now_ms;
using vor::bench::status_kb;

// One call to its answer's wire text, the long commands waited for.
std::string answer_of(const char* command, const Json& args) {
    vor::desktop::Host host;
    host.spawn = [](std::function<void()> job) {
        vor::desktop::blocking_pool().spawn(std::move(job));
    };
    return vor::bench::answer_of(host, command, args);
}

Json args_for(const char* command, const std::string& path, const std::string& text) {
    Json args = Json::object();
    args["path"] = path;
    args["text"] = text;
    if (std::strcmp(command, "analyze") == 0) {
        args["id"] = 1;
        args["withDiagnostics"] = true;
    }
    return args;
}

// What the answer holds, in short: null, the number of findings, or the fixes applied.
std::string summary(const std::string& answer) {
    auto j = vor::json::parse(answer);
    if (!j.ok())
        return "?";
    if (j->is_null())
        return "null";
    if (j->is_array())
        return std::to_string(j->size()) + " found";
    if (j->is_object() && j->contains("applied"))
        return std::to_string((*j)["applied"].get<long long>()) + " fixed";
    if (j->is_string())
        return "error";
    return "answer";
}

// Runs in the child: prints one row, exits non-zero when a budget is exceeded.
int run_case(const Case& c) {
    vor::desktop::keep_freed_memory();
    const std::string text = c.text();
    // The recommended rules, grammars and queries are set up once per process; not the text's
    // cost.
    answer_of(c.command, args_for(c.command, c.path, "x\n"));
    const Json args = args_for(c.command, c.path, text);

    std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak to the current size
    const long base_kb = status_kb("VmRSS:");
    const double start = now_ms(), cpu_start = cpu_ms();
    const std::string answer = answer_of(c.command, args);
    const double took = now_ms() - start, cpu = cpu_ms() - cpu_start;
    const long peak_kb = status_kb("VmHWM:");

    const double text_mb = static_cast<double>(text.size()) / (1 << 20);
    const double peak_mb = static_cast<double>(peak_kb - base_kb) / 1024;
    const double memory_budget_mb =
        static_cast<double>(limits::memory_budget(text.size())) / (1 << 20);
    const double time_budget_ms = static_cast<double>(limits::bench_time_budget.count());
    const bool ok = took <= time_budget_ms && peak_mb <= memory_budget_mb;
    std::printf("%-36s %-15s %7.2f %8.0f /%5.0f %7.0f %8.1f /%6.1f  %-10s %s\n", c.name, c.command,
                text_mb, took, time_budget_ms, cpu, peak_mb, memory_budget_mb,
                summary(answer).c_str(), ok ? "ok" : "OVER");
    std::fflush(stdout);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const char* filter = argc > 1 ? argv[1] : "";
    std::printf("budgets: work %lld ms (an answer within %lld ms), memory 8 x text + %zu MB\n",
                static_cast<long long>(limits::time_budget.count()),
                static_cast<long long>(limits::bench_time_budget.count()),
                limits::memory_fixed_bytes >> 20);
    std::printf("%-36s %-15s %7s %15s %7s %16s  %-10s\n", "case", "command", "text MB",
                "time ms /budget", "cpu ms", "peak MB /budget", "answer");
    const int over = vor::bench::run_each_in_child(cases(), filter, 36, 15, run_case,
                                                   {address_space_cap, give_up_seconds});
    return over == 0 ? 0 : 1;
}
