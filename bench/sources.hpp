#pragma once
// Generated source files for the benchmarks: a block of typical code repeated (with "@N"
// numbered) until the text has the wanted number of lines; and the one-character edit the
// incremental benchmarks type into them.
#include <map>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "vor_core/language.hpp"
#include "vor_syntax/incremental.hpp"

namespace vor::bench {

inline std::string repeat_to_lines(const std::string& block, int target_lines) {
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

inline const char* block_of(vor::core::Language language) {
    switch (language) {
    case vor::core::Language::TypeScript:
        return R"(/** Item number @N with a few fields. */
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

)";
    case vor::core::Language::Python:
        return R"(class Store@N:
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


)";
    default:
        return R"(// Store number @N.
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

)";
    }
}

// The generated text of `lines` lines (at least) in `language`, built once.
inline const std::string& source(vor::core::Language language, int lines) {
    static std::map<std::pair<vor::core::Language, int>, std::string> cache;
    auto [it, fresh] = cache.try_emplace({language, lines});
    if (fresh)
        it->second = repeat_to_lines(block_of(language), lines);
    return it->second;
}

// The generated text and the same text with one character typed in its middle line.
inline std::pair<std::string, std::string> one_edit(vor::core::Language language, int lines) {
    const std::string& a = source(language, lines);
    std::size_t mid = a.find('\n', a.size() / 2) + 1;
    mid = a.find("sum", mid);
    std::string b = a;
    b.insert(mid, "x");
    return {a, b};
}

// One incremental update per iteration, alternating between the text and the edited text.
inline void incremental_update(benchmark::State& state, vor::core::Language language, int lines) {
    auto [a, b] = one_edit(language, lines);
    auto analyzer = vor::syntax::incremental::IncrementalAnalyzer::create(language);
    analyzer->update(a);
    bool to_b = true;
    for (auto _ : state) {
        auto r = analyzer->update(to_b ? b : a);
        benchmark::DoNotOptimize(r);
        to_b = !to_b;
    }
}

} // namespace vor::bench
