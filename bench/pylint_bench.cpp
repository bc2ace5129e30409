// Linting a 2,000-line Python file: our engine (with the settings the editor uses, every E/W rule
// and the default selection), and in the same run pycodestyle plus pyflakes (Debian's
// python3-pycodestyle and python3-pyflakes) on the same file, timed inside the interpreter so
// that its start-up is not counted, and once more as the processes the user would start.
// Goals: the engine at least 10 times faster; a first lint under 20 ms, a re-lint after a
// one-character edit under 5 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "vor/process.hpp"
#include "vor/python_lint.hpp"
#include "vor_diag/python.hpp"

namespace {

// About 2,000 lines of ordinary Python with a sprinkling of style problems.
const std::string& python_2000_lines() {
    // Built once, on the first call: a six-line header, then numbered Widget/make_widget blocks
    // appended until the line count reaches 2,000.
    static const std::string text = [] {
        std::string s = "\"\"\"A generated module.\"\"\"\nimport os\nimport sys\nfrom collections "
                        "import defaultdict\n\n\n";
        // The header above ends in six newlines: the docstring, three imports and two blank lines.
        int lines = 6;
        // Each block is 37 lines, so the loop stops at k = 53 with 6 + 54 × 37 = 2,004 lines; the
        // text slightly overshoots 2,000 rather than cutting a block short.
        for (int k = 0; lines < 2000; ++k) {
            std::string n = std::to_string(k);
            // The deliberate problems in each block are `value == None`, `v*2`, `describe(self)
            // :`, the missing space before `os.sep` and the never-read `unused`; every block
            // repeats them, so the finding count grows with the number of blocks.
            std::string block = "class Widget" + n +
                                "(object):\n"
                                "    \"\"\"A widget with a few methods.\"\"\"\n"
                                "\n"
                                "    def __init__(self, name, size=" +
                                n +
                                "):\n"
                                "        self.name = name\n"
                                "        self.size = size\n"
                                "        self.items = defaultdict(list)\n"
                                "\n"
                                "    def add(self, key, value):\n"
                                "        if key is None or value == None:\n"
                                "            return False\n"
                                "        self.items[key].append(value)\n"
                                "        return True\n"
                                "\n"
                                "    def total(self):\n"
                                "        result = 0\n"
                                "        for key, values in self.items.items():\n"
                                "            for v in values:\n"
                                "                result += v*2 + len(key)\n"
                                "        return result\n"
                                "\n"
                                "    def describe(self) :\n"
                                "        parts = [self.name, str(self.size),os.sep]\n"
                                "        text = ', '.join(p for p in parts if p)\n"
                                "        return f'<Widget {text}>'  # description\n"
                                "\n"
                                "\n"
                                "def make_widget" +
                                n +
                                "(name, *args, **kwargs):\n"
                                "    w = Widget" +
                                n +
                                "(name, *args, **kwargs)\n"
                                "    unused = sys.argv\n"
                                "    try:\n"
                                "        w.add('a', 1)\n"
                                "    except (ValueError, KeyError) as error:\n"
                                "        print('failed: %s' % error, file=sys.stderr)\n"
                                "    return w\n"
                                "\n"
                                "\n";
            s += block;
            lines += 37;
        }
        return s;
    }();
    return text;
}

// Written to disk only for the benchmarks that start Python, on the first call; the process id in
// the name keeps two runs at once from sharing one file, and main removes it at exit.
const std::filesystem::path& file_on_disk() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("vorpane-pylint-bench-" + std::to_string(::getpid()) + ".py");
        std::ofstream(p) << python_2000_lines();
        return p;
    }();
    return path;
}

// A first lint: the engine keeps no tree of an earlier text.
void BM_EngineFirstLint(benchmark::State& state) {
    const std::string& text = python_2000_lines();
    // Default LintConfig, so these are the settings the editor would use with nothing configured.
    auto settings = vor::diag::python_lint_settings(vor::diag::LintConfig{});
    std::size_t findings = 0;
    for (auto _ : state) {
        // Clearing the engine's remembered trees is left out of the timing, so each timed lint
        // starts with nothing to reuse.
        state.PauseTiming();
        vor::python_lint::forget_recent_trees();
        state.ResumeTiming();
        auto result = vor::python_lint::lint(text, settings);
        // Only the last iteration's count is kept; the counter shows how many findings the engine
        // reports, as a check against the other tools.
        findings = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["findings"] = static_cast<double>(findings);
    // A nominal figure for the report; the generated text is 2,004 lines.
    state.counters["lines"] = 2000;
}
BENCHMARK(BM_EngineFirstLint)->Unit(benchmark::kMillisecond);

// Lint again after one character changed in the middle (as while typing): the tree of the
// previous text is reused.
void BM_EngineRelintAfterOneCharacter(benchmark::State& state) {
    std::string text = python_2000_lines();
    // A position in the second half of the file, inside one of the `result += v` lines of a total
    // method.
    std::size_t at = text.find("result += v", text.size() / 2) + 7;
    auto settings = vor::diag::python_lint_settings(vor::diag::LintConfig{});
    // One untimed lint first, so the first timed iteration already has a previous tree to reuse.
    vor::python_lint::lint(text, settings);
    bool flip = false;
    for (auto _ : state) {
        // The first iteration writes 'w', the next 'v', and so on, so every lint sees a text one
        // character different from the previous one and never an identical one.
        text[at] = (flip = !flip) ? 'w' : 'v';
        auto result = vor::python_lint::lint(text, settings);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_EngineRelintAfterOneCharacter)->Unit(benchmark::kMillisecond);

// The whole diagnostics path from plain text, with the settings derived inside each call rather
// than prepared beforehand.
void BM_EngineDiagnosticsRun(benchmark::State& state) {
    const std::string& text = python_2000_lines();
    for (auto _ : state)
        benchmark::DoNotOptimize(vor::diag::python_run(text, vor::diag::LintConfig{}));
}
BENCHMARK(BM_EngineDiagnosticsRun)->Unit(benchmark::kMillisecond);

void BM_EngineFix(benchmark::State& state) {
    const std::string& text = python_2000_lines();
    auto settings = vor::diag::python_lint_settings(vor::diag::LintConfig{});
    for (auto _ : state)
        benchmark::DoNotOptimize(vor::python_lint::lint_fix(text, settings));
}
BENCHMARK(BM_EngineFix)->Unit(benchmark::kMillisecond);

// std::system answers 0 only when the interpreter exits normally with status 0, here when both
// modules import.
bool have_oracle() {
    return std::system("/usr/bin/python3 -c 'import pycodestyle, pyflakes' >/dev/null 2>&1") == 0;
}

// pycodestyle (every check) and pyflakes on the file, timed by the interpreter around the two
// checks only.
void BM_PycodestylePlusPyflakesInProcess(benchmark::State& state) {
    if (!have_oracle()) {
        state.SkipWithError("python3-pycodestyle or python3-pyflakes is not installed");
        return;
    }
    // The reporter writes into StringIO buffers so pyflakes prints nothing, and the only line on
    // standard output is the elapsed time in seconds, taken with perf_counter around the two
    // checks.
    const std::string script = "import sys, time, pycodestyle\n"
                               "from pyflakes import api, reporter\n"
                               "import io\n"
                               "path = sys.argv[1]\n"
                               "text = open(path).read()\n"
                               "lines = text.splitlines(True)\n"
                               "quiet = reporter.Reporter(io.StringIO(), io.StringIO())\n"
                               "style = pycodestyle.StyleGuide(quiet=True, select=['E', 'W'])\n"
                               "t = time.perf_counter()\n"
                               "style.input_file(path, lines=lines)\n"
                               "api.check(text, path, quiet)\n"
                               "print(time.perf_counter() - t)\n";
    vor::process::Options options;
    options.args = {"-c", script, file_on_disk().string()};
    for (auto _ : state) {
        auto r = vor::process::run("/usr/bin/python3", options);
        // A failed run ends the whole benchmark instead of recording a zero.
        if (!r || !r->success()) {
            state.SkipWithError("the python run failed");
            return;
        }
        // SetIterationTime takes seconds, which is what the script prints; strtod gives 0 if the
        // output holds no number.
        state.SetIterationTime(std::strtod(r->out.c_str(), nullptr));
    }
}
// UseManualTime makes the report use the times the script measured, so interpreter start-up is
// left out; five iterations keep the run short, since each one starts a new interpreter.
BENCHMARK(BM_PycodestylePlusPyflakesInProcess)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The same as two processes, the way a user runs them.
void BM_PycodestylePlusPyflakesProcesses(benchmark::State& state) {
    if (!have_oracle()) {
        state.SkipWithError("python3-pycodestyle or python3-pyflakes is not installed");
        return;
    }
    // Timed by the wall clock around both whole processes, start-up included; their output and
    // exit status are not looked at.
    vor::process::Options style, flakes;
    style.args = {"-m", "pycodestyle", "--select=E,W", file_on_disk().string()};
    flakes.args = {"-m", "pyflakes", file_on_disk().string()};
    for (auto _ : state) {
        benchmark::DoNotOptimize(vor::process::run("/usr/bin/python3", style));
        benchmark::DoNotOptimize(vor::process::run("/usr/bin/python3", flakes));
    }
}
BENCHMARK(BM_PycodestylePlusPyflakesProcesses)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Anything left in argv after the library has taken its own flags is an error, and the run
    // stops before any benchmark.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The error_code form keeps remove from throwing when the file cannot be removed.
    std::error_code ec;
    std::filesystem::remove(file_on_disk(), ec);
    return 0;
}
