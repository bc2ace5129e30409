// JavaScript/TypeScript lint speed on one generated 2,000-line TypeScript file: our engine in
// process (a first lint, and a re-lint after a one-character edit), our engine as a whole
// process (vor-jsts-lint), and ESLint 9 with typescript-eslint's recommended rules as a whole
// process (node, from bench/eslint; skipped when not installed). Then a 200,000-line JavaScript
// file: a first lint by the engine beside tree-sitter's parse of it alone.
// Goals: first lint under 20 ms, re-lint under 5 ms, the large file within 1.3x of the parse.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <tree_sitter/api.h>

#include "vor/jsts_lint.hpp"
#include "vor/process.hpp"
#include "vor_diag/jsts.hpp"
#include "vor_treesitter/grammars.h"

namespace {

const std::string& typescript_2000_lines() {
    static const std::string text = [] {
        std::string s = "import { readFile } from \"node:fs/promises\";\n\n";
        int lines = 2;
        for (int i = 0; lines < 2000; ++i) {
            std::string n = std::to_string(i);
            s += "export interface Item" + n +
                 " {\n  id: number;\n  name: string;\n  tags?: string[];\n}\n\n";
            s += "export class Store" + n + " {\n";
            s += "  private items: Item" + n + "[] = [];\n\n";
            s += "  add(item: Item" + n + "): void {\n";
            s += "    if (item.id == null) {\n      throw new Error(`missing id`);\n    }\n";
            s += "    this.items.push(item);\n  }\n\n";
            s += "  find(id: number): Item" + n + " | undefined {\n";
            s += "    let found = this.items.find((it) => it.id === id);\n";
            s += "    return found;\n  }\n\n";
            s += "  count(tag: string): number {\n    var total = 0;\n";
            s += "    for (const item of this.items) {\n";
            s += "      if (item.tags?.includes(tag) == true) total++;\n    }\n";
            s += "    return total;\n  }\n}\n\n";
            s += "export async function load" + n + "(path: string): Promise<Item" + n + "[]> {\n";
            s += "  const text = await readFile(path, \"utf8\");\n";
            s += "  const data = JSON.parse(text) as Item" + n + "[];\n";
            s += "  return data.filter((d) => !!d.name ? true : false);\n}\n\n";
            lines += 33;
        }
        return s;
    }();
    return text;
}

// A first lint: the engine keeps no tree of an earlier text.
void BM_FirstLint(benchmark::State& state) {
    const std::string& text = typescript_2000_lines();
    vor::diag::LintConfig config;
    std::size_t findings = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vor::jsts_lint::Parsed::forget_recent();
        state.ResumeTiming();
        auto out = vor::diag::jsts::lint(vor::core::Language::TypeScript, text, config);
        findings = out ? out->size() : 0;
        benchmark::DoNotOptimize(out);
    }
    state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_FirstLint)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lint again after one character changed in the middle (as while typing): the tree of the
// previous text is reused.
void BM_RelintAfterOneCharacter(benchmark::State& state) {
    std::string text = typescript_2000_lines();
    std::size_t at = text.find("total++", text.size() / 2);
    vor::diag::LintConfig config;
    vor::diag::jsts::lint(vor::core::Language::TypeScript, text, config);
    bool flip = false;
    for (auto _ : state) {
        text[at] = (flip = !flip) ? 'T' : 't';
        auto out = vor::diag::jsts::lint(vor::core::Language::TypeScript, text, config);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_RelintAfterOneCharacter)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parse alone (tree-sitter and the flattened tree), for comparison.
void BM_ParseOnly(benchmark::State& state) {
    const std::string& text = typescript_2000_lines();
    for (auto _ : state) {
        state.PauseTiming();
        vor::jsts_lint::Parsed::forget_recent();
        state.ResumeTiming();
        auto parsed = vor::jsts_lint::Parsed::parse(text, vor::jsts_lint::SourceKind::TypeScript);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// A large file: TypeScript's own compiler as JavaScript (about 200,000 lines), through the
// engine (a first lint), beside tree-sitter's parse of it alone.
const std::string& large_javascript() {
    static const std::string text = [] {
        std::ifstream in(VOR_LARGE_JS, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    return text;
}

// Freed memory that the allocator has yet to sort (the many small blocks of a deleted tree)
// is sorted by the next large allocation, whoever makes it: done here, outside the timings, so
// that neither the parse nor the lint pays for the other's tree.
void settle_heap() {
    void* p = std::malloc(64 << 10);
    benchmark::DoNotOptimize(p);
    std::free(p);
}

// tree-sitter's parse and the engine's first lint, one after the other in each iteration (so
// that both meet the same machine); the time shown is the lint's, "ratio" the median of the
// iterations' quotients, "parse_ms" the median parse.
void BM_Large_FirstLintOverParse(benchmark::State& state) {
    const std::string& text = large_javascript();
    if (text.empty()) {
        state.SkipWithError("the large JavaScript file is missing: run npm ci in web");
        return;
    }
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, tree_sitter_javascript());
    vor::diag::LintConfig config;
    std::vector<double> ratios, parses;
    std::size_t findings = 0;
    for (auto _ : state) {
        // The previous lint's trees are deleted in the background: not while the parse runs.
        vor::jsts_lint::Parsed::forget_recent();
        settle_heap();
        auto t0 = std::chrono::steady_clock::now();
        TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(),
                                              static_cast<std::uint32_t>(text.size()));
        auto t1 = std::chrono::steady_clock::now();
        ts_tree_delete(tree);
        vor::jsts_lint::Parsed::forget_recent();
        settle_heap();
        auto t2 = std::chrono::steady_clock::now();
        auto out = vor::diag::jsts::lint(vor::core::Language::JavaScript, text, config);
        auto t3 = std::chrono::steady_clock::now();
        findings = out ? out->size() : 0;
        double parse = std::chrono::duration<double>(t1 - t0).count();
        double lint = std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(lint);
        ratios.push_back(lint / parse);
        parses.push_back(parse * 1000);
    }
    ts_parser_delete(parser);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["ratio"] = median(ratios);
    state.counters["parse_ms"] = median(parses);
    state.counters["findings"] = static_cast<double>(findings);
    state.counters["lines"] = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
}
BENCHMARK(BM_Large_FirstLintOverParse)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void run_process(benchmark::State& state, const std::string& program,
                 vor::process::Options options) {
    options.input = typescript_2000_lines();
    options.time_limit = std::chrono::seconds(120);
    for (auto _ : state) {
        auto run = vor::process::run(program, options);
        if (!run.ok() || run->out.empty()) {
            state.SkipWithError(
                (program + " failed: " + (run.ok() ? run->err : run.error().message)).c_str());
            return;
        }
        benchmark::DoNotOptimize(run->out);
    }
}

void BM_LintWholeProcess(benchmark::State& state) {
    vor::process::Options options;
    options.args = {"sample.ts"};
    run_process(state, VOR_JSTS_LINT, options);
}
BENCHMARK(BM_LintWholeProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EslintWholeProcess(benchmark::State& state) {
    std::filesystem::path dir = VOR_ESLINT_DIR;
    auto eslint = dir / "node_modules" / "eslint" / "bin" / "eslint.js";
    if (!std::filesystem::exists(eslint)) {
        state.SkipWithError("ESLint is not installed: run npm ci in bench/eslint");
        return;
    }
    vor::process::Options options;
    options.args = {eslint.string(), "--stdin", "--stdin-filename", "sample.ts"};
    options.working_dir = dir.string();
    run_process(state, "node", options);
}
BENCHMARK(BM_EslintWholeProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
