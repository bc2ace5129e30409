// The analyze command end to end (incremental update, render plan, the answer's JSON text) after
// a one-character edit, beside the incremental update alone, on generated 10,000-line TypeScript
// and Python files and a 100,000-line TypeScript file. The counter answer_MB is the answer's size.
#include <benchmark/benchmark.h>

#include <string>

#include "sources.hpp"
#include "vorpane_desktop/commands.hpp"
#include "vorpane_desktop/dispatcher.hpp"
#include "vorpane_desktop/memory.hpp"

using vor_core::Language;

namespace {

void IncrementalUpdate(benchmark::State& state, Language language, int lines) {
    bench::incremental_update(state, language, lines);
}

void AnalyzeCommand(benchmark::State& state, Language language, int lines) {
    auto [a, b] = bench::one_edit(language, lines);
    const std::string path = language == Language::Python ? "bench.py" : "bench.ts";
    const std::uint64_t id = 1000 + static_cast<std::uint64_t>(lines) + static_cast<int>(language);
    vorpane_desktop_lib::commands::analyze(id, path, a, true);
    bool to_b = true;
    std::size_t size = 0;
    for (auto _ : state) {
        auto answer = vorpane_desktop_lib::commands::analyze(id, path, to_b ? b : a, true);
        std::string wire = vorpane_desktop_lib::answer_text(answer);
        size = wire.size();
        benchmark::DoNotOptimize(wire);
        to_b = !to_b;
    }
    vorpane_desktop_lib::commands::analyze_drop(id);
    state.counters["answer_MB"] = static_cast<double>(size) / 1e6;
}

} // namespace

BENCHMARK_CAPTURE(IncrementalUpdate, TypeScript_10k, Language::TypeScript, 10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AnalyzeCommand, TypeScript_10k, Language::TypeScript, 10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IncrementalUpdate, Python_10k, Language::Python, 10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AnalyzeCommand, Python_10k, Language::Python, 10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IncrementalUpdate, TypeScript_100k, Language::TypeScript, 100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AnalyzeCommand, TypeScript_100k, Language::TypeScript, 100000)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    vorpane_desktop_lib::keep_freed_memory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
