// Whole-text and incremental highlighting against the floor of parsing plus walking the
// highlight query's captures, on generated 10,000-line TypeScript, Python and C++ files.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "sources.hpp"
#include "vor_syntax/grammar.hpp"
#include "vor_syntax/highlighter.hpp"
#include "vor_syntax/incremental.hpp"

using vor::core::Language;

namespace {

// The size passed to every source lookup and to incremental_update, so all nine benchmarks measure
// texts of the same line count.
constexpr int target_lines = 10000;

// Returns a reference, so fetching the text at the start of a benchmark does not copy it.
const std::string& source(Language language) {
    return vor::bench::source(language, target_lines);
}

// Each iteration creates a parser, parses the whole text and walks every capture of the highlight
// query. The cached query is fetched once, outside the loop, so its compilation is not timed.
void Floor(benchmark::State& state, Language language) {
    const std::string& text = source(language);
    auto cached = vor::syntax::cached_query(language);
    const TSQuery* query = cached->query->raw();
    for (auto _ : state) {
        TSParser* parser = ts_parser_new();
        ts_parser_set_language(parser, cached->language);
        // The null old tree makes each parse start from nothing rather than reuse an earlier tree.
        TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(),
                                              static_cast<uint32_t>(text.size()));
        TSQueryCursor* cursor = ts_query_cursor_new();
        ts_query_cursor_exec(cursor, query, ts_tree_root_node(tree));
        TSQueryMatch match;
        uint32_t index;
        std::size_t n = 0;
        // Summing the capture indices gives the loop a result that depends on every capture, and
        // DoNotOptimize keeps the compiler from dropping the walk.
        while (ts_query_cursor_next_capture(cursor, &match, &index))
            n += match.captures[index].index;
        benchmark::DoNotOptimize(n);
        // The cursor is deleted before the tree it walks, and the tree before the parser that made
        // it.
        ts_query_cursor_delete(cursor);
        ts_tree_delete(tree);
        ts_parser_delete(parser);
    }
}

// Times building a highlighter for the whole text. The highlighter goes out of scope at the end of
// each iteration, so its destruction is timed too.
void WholeText(benchmark::State& state, Language language) {
    const std::string& text = source(language);
    for (auto _ : state) {
        auto h = vor::syntax::SyntaxHighlighter::for_source(language, text);
        benchmark::DoNotOptimize(h);
    }
}

void IncrementalUpdate(benchmark::State& state, Language language) {
    vor::bench::incremental_update(state, language, target_lines);
}

} // namespace

// Floor, WholeText and IncrementalUpdate are registered in that order for each language, so their
// results appear side by side, in milliseconds.
BENCHMARK_CAPTURE(Floor, TypeScript, Language::TypeScript)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeText, TypeScript, Language::TypeScript)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IncrementalUpdate, TypeScript, Language::TypeScript)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Floor, Python, Language::Python)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeText, Python, Language::Python)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IncrementalUpdate, Python, Language::Python)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Floor, Cpp, Language::Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeText, Cpp, Language::Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IncrementalUpdate, Cpp, Language::Cpp)->Unit(benchmark::kMillisecond);

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
