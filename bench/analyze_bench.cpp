// The analysis commands end to end (through the dispatcher to the analysis worker and back, the
// answer's JSON text included) after a one-character edit, beside the incremental update alone,
// on generated TypeScript and Python of 10,000 and 100,000 lines and a 10 MB TypeScript text:
//   AnalyzeWindow   analyze asked for the 100 rows around the edit;
//   AnalyzeSince    the same naming the previous analysis as `since` (what the page asks for
//                   while it holds those rows): only the rows that changed come back;
//   AnalyzeRows     analyze_rows of 100 rows far from the edit (rows scrolled into view);
//   AnalyzeCommand  analyze asked for every row (callers that name no window).
// The counter answer_KB is the answer's size.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "answer_of.hpp"
#include "sources.hpp"
#include "vorpane_desktop/dispatcher.hpp"
#include "vorpane_desktop/memory.hpp"

using vor::core::Language;
using vor::desktop::Json;

namespace {

// About 10 MB of the generated TypeScript.
constexpr int ten_mb_lines = 400000;

// The answer's wire text of one command, waited for.
std::string run(const char* command, const Json& args) {
    return vor::bench::answer_of({}, command, args);
}

std::uint64_t tab_of(Language language, int lines) {
    return 1000 + static_cast<std::uint64_t>(lines) * 32 + static_cast<std::uint64_t>(language);
}

const char* path_of(Language language) {
    return language == Language::Python ? "bench.py" : "bench.ts";
}

Json analyze_args(Language language, int lines, const std::string& text,
                  std::optional<std::pair<std::uint64_t, std::uint64_t>> window) {
    Json args{{"id", tab_of(language, lines)},
              {"path", path_of(language)},
              {"text", text},
              {"withDiagnostics", true}};
    if (window) {
        args["first"] = window->first;
        args["count"] = window->second;
    }
    return args;
}

// The line of the edit one_edit makes.
std::uint64_t edit_line(const std::string& text) {
    std::uint64_t line = 0;
    for (std::size_t i = 0, mid = text.find('\n', text.size() / 2) + 1; i < mid; ++i)
        line += text[i] == '\n';
    return line;
}

void IncrementalUpdate(benchmark::State& state, Language language, int lines) {
    vor::bench::incremental_update(state, language, lines);
}

// `window`: the 100 rows around the edit, or none for every row; `since`: each analysis names
// the one before it.
void analyze_after_edit(benchmark::State& state, Language language, int lines, bool windowed,
                        bool since = false) {
    auto [a, b] = vor::bench::one_edit(language, lines);
    std::optional<std::pair<std::uint64_t, std::uint64_t>> window;
    if (windowed)
        window.emplace(edit_line(a) - 50, 100);
    std::string wire = run("analyze", analyze_args(language, lines, a, window));
    bool to_b = true;
    std::size_t size = 0;
    for (auto _ : state) {
        Json args = analyze_args(language, lines, to_b ? b : a, window);
        if (since)
            args["since"] = (*vor::json::parse(wire))["generation"];
        wire = run("analyze", args);
        size = wire.size();
        benchmark::DoNotOptimize(wire);
        to_b = !to_b;
    }
    run("analyze_drop", Json{{"id", tab_of(language, lines)}});
    state.counters["answer_KB"] = static_cast<double>(size) / 1e3;
}

void AnalyzeWindow(benchmark::State& state, Language language, int lines) {
    analyze_after_edit(state, language, lines, true);
}

void AnalyzeSince(benchmark::State& state, Language language, int lines) {
    analyze_after_edit(state, language, lines, true, true);
}

void AnalyzeCommand(benchmark::State& state, Language language, int lines) {
    analyze_after_edit(state, language, lines, false);
}

void AnalyzeRows(benchmark::State& state, Language language, int lines) {
    auto [a, b] = vor::bench::one_edit(language, lines);
    const std::string first = run("analyze", analyze_args(language, lines, b, {{0, 100}}));
    const auto generation = (*vor::json::parse(first))["generation"].get<std::uint64_t>();
    const std::uint64_t far = edit_line(a) / 3; // a third down the text
    std::size_t size = 0;
    for (auto _ : state) {
        std::string wire = run("analyze_rows", Json{{"id", tab_of(language, lines)},
                                                    {"generation", generation},
                                                    {"first", far},
                                                    {"count", 100}});
        size = wire.size();
        benchmark::DoNotOptimize(wire);
    }
    run("analyze_drop", Json{{"id", tab_of(language, lines)}});
    state.counters["answer_KB"] = static_cast<double>(size) / 1e3;
}

} // namespace

#define SIZES(fn)                                                                                  \
    BENCHMARK_CAPTURE(fn, TypeScript_10k, Language::TypeScript, 10000)                             \
        ->Unit(benchmark::kMillisecond);                                                           \
    BENCHMARK_CAPTURE(fn, Python_10k, Language::Python, 10000)->Unit(benchmark::kMillisecond);     \
    BENCHMARK_CAPTURE(fn, TypeScript_100k, Language::TypeScript, 100000)                           \
        ->Unit(benchmark::kMillisecond);                                                           \
    BENCHMARK_CAPTURE(fn, TypeScript_10MB, Language::TypeScript, ten_mb_lines)                     \
        ->Unit(benchmark::kMillisecond)

SIZES(IncrementalUpdate);
SIZES(AnalyzeWindow);
SIZES(AnalyzeSince);
SIZES(AnalyzeRows);
BENCHMARK_CAPTURE(AnalyzeCommand, TypeScript_10k, Language::TypeScript, 10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AnalyzeCommand, Python_10k, Language::Python, 10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AnalyzeCommand, TypeScript_100k, Language::TypeScript, 100000)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    vor::desktop::keep_freed_memory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
