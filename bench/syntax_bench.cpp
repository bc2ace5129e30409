// Whole-text and incremental highlighting against the floor of parsing plus walking the
// highlight query's captures, on generated 10,000-line TypeScript, Python and C++ files.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "vor_syntax/grammar.hpp"
#include "vor_syntax/highlighter.hpp"
#include "vor_syntax/incremental.hpp"

using vor_core::Language;

namespace {

constexpr int target_lines = 10000;

std::string repeat_to_lines(const std::string& block) {
    std::string out;
    int lines = 0;
    for (int i = 0; lines < target_lines; ++i) {
        std::string b = block;
        for (std::size_t at; (at = b.find("@N")) != std::string::npos;)
            b.replace(at, 2, std::to_string(i));
        for (char c : b)
            lines += c == '\n';
        out += b;
    }
    return out;
}

const std::string& source(Language language) {
    static const std::string ts = repeat_to_lines(R"(/** Item number @N with a few fields. */
export interface Item@N {
  id: number;
  name: string;
  tags?: readonly string[];
}

export class Store@N<T extends Item@N> {
  private readonly items = new Map<number, T>();

  add(item: T): void {
    if (this.items.has(item.id)) throw new Error(`duplicate ${item.id}`);
    this.items.set(item.id, item);
  }

  total(): number {
    let sum = 0;
    for (const [id, item] of this.items) sum += id * 2 + (item.tags?.length ?? 0);
    return sum > 1e6 ? -1 : sum; // clamp
  }
}

)");
    static const std::string py = repeat_to_lines(R"(class Store@N:
    """Keeps items by id."""

    LIMIT = 1000

    def __init__(self, items=None):
        self.items = dict(items or {})

    def add(self, item_id: int, name: str) -> None:
        if item_id in self.items:
            raise ValueError(f"duplicate {item_id}")
        self.items[item_id] = name  # store

    def total(self) -> int:
        return sum(k * 2 for k in self.items if k < self.LIMIT) or -1


)");
    static const std::string cpp = repeat_to_lines(R"(// Store number @N.
template <class T>
class Store@N {
public:
    bool add(int id, const T& value) {
        if (items_.count(id) != 0) return false;
        items_.emplace(id, value);
        return true;
    }

    long total() const noexcept {
        long sum = 0;
        for (const auto& [id, value] : items_) sum += id * 2 + static_cast<long>(sizeof(value));
        return sum > 1000000 ? -1 : sum; /* clamp */
    }

private:
    std::map<int, T> items_;
};

)");
    switch (language) {
    case Language::TypeScript:
        return ts;
    case Language::Python:
        return py;
    default:
        return cpp;
    }
}

void Floor(benchmark::State& state, Language language) {
    const std::string& text = source(language);
    auto cached = vor_syntax::cached_query(language);
    const TSQuery* query = cached->query->raw();
    for (auto _ : state) {
        TSParser* parser = ts_parser_new();
        ts_parser_set_language(parser, cached->language);
        TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(),
                                              static_cast<uint32_t>(text.size()));
        TSQueryCursor* cursor = ts_query_cursor_new();
        ts_query_cursor_exec(cursor, query, ts_tree_root_node(tree));
        TSQueryMatch match;
        uint32_t index;
        std::size_t n = 0;
        while (ts_query_cursor_next_capture(cursor, &match, &index))
            n += match.captures[index].index;
        benchmark::DoNotOptimize(n);
        ts_query_cursor_delete(cursor);
        ts_tree_delete(tree);
        ts_parser_delete(parser);
    }
}

void WholeText(benchmark::State& state, Language language) {
    const std::string& text = source(language);
    for (auto _ : state) {
        auto h = vor_syntax::SyntaxHighlighter::for_source(language, text);
        benchmark::DoNotOptimize(h);
    }
}

void IncrementalUpdate(benchmark::State& state, Language language) {
    // Alternates between the text and the text with one character typed in its middle line.
    const std::string& a = source(language);
    std::size_t mid = a.find('\n', a.size() / 2) + 1;
    mid = a.find("sum", mid);
    std::string b = a;
    b.insert(mid, "x");
    auto analyzer = vor_syntax::incremental::IncrementalAnalyzer::create(language);
    analyzer->update(a);
    bool to_b = true;
    for (auto _ : state) {
        auto r = analyzer->update(to_b ? b : a);
        benchmark::DoNotOptimize(r);
        to_b = !to_b;
    }
}

} // namespace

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

BENCHMARK_MAIN();
