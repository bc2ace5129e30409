#pragma once
// What the syntax work for one request may cost. A text past the size limits is not parsed at
// all, and a parse, highlight query or error walk still running when its time budget is spent is
// given up; either way the caller shows the text plain, without syntax errors. Work on the
// window's main thread (opening a file, rehighlight) has a budget short enough that the window
// never waits long; the analysis worker, which the window does not wait for, has one that only
// keeps a runaway parse from holding it (and every tab's colours) forever.
// bench/budgets_bench.cpp measures the worst cases against these figures.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <tree_sitter/api.h>

namespace vor::syntax::limits {

// Largest text that is parsed: the colour limit.
inline constexpr std::size_t max_text_bytes = std::size_t{16} << 20;
// Largest text that is parsed on the window's main thread (the first screen of an opened file,
// rehighlight, diagnostics): a longer one takes more than its time budget there, and is
// coloured by the analysis worker instead.
inline constexpr std::size_t max_main_thread_bytes = std::size_t{1} << 20;
// Longest line of a text that is parsed, in bytes without its "\n".
inline constexpr std::size_t max_line_bytes = std::size_t{64} << 10;
// Time for the parse, the highlight query and the error walk of one text, together. The
// sanitizer build runs the same work many times slower, so its budgets are larger in proportion:
// an ordinary file must not lose its highlighting there either.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::chrono::milliseconds time_budget{4000};
inline constexpr std::chrono::milliseconds worker_base_budget{40000};
inline constexpr std::chrono::milliseconds worker_budget_per_mib{20000};
#else
// On the window's main thread.
inline constexpr std::chrono::milliseconds time_budget{400};
// On the analysis worker, for a text of n MiB: the base plus n times the part per MiB. A text at
// the colour limit parses in seconds; a parse that takes many times longer than its text's size
// warrants (error recovery gone wild) is given up before it holds every tab's colours up long.
inline constexpr std::chrono::milliseconds worker_base_budget{4000};
inline constexpr std::chrono::milliseconds worker_budget_per_mib{2000};
#endif
constexpr std::chrono::milliseconds worker_time_budget(std::size_t text_bytes) {
    return worker_base_budget + worker_budget_per_mib * static_cast<long long>(text_bytes >> 20);
}
// Deepest level below the root at which a highlight query match may start; deeper nodes stay
// plain. Bounds the query's work per node, and stays far below the query cursor's 16-bit depths.
inline constexpr std::uint32_t max_query_depth = 1000;

// Whether `text` is within max_text_bytes and no line of it is longer than max_line_bytes.
bool within_size_limits(std::string_view text);
// The same within max_main_thread_bytes.
bool within_main_thread_limits(std::string_view text);

// The end of a request's time budget.
class Deadline {
  public:
    using Clock = std::chrono::steady_clock;
    explicit Deadline(Clock::duration budget = time_budget) : end_(Clock::now() + budget) {}
    bool expired() const { return Clock::now() >= end_; }

  private:
    Clock::time_point end_;
};

// Parses `text` against `old_tree` (may be null) until it is done or `deadline` expires. Null
// when the parse fails or is given up; the parser is then reset, so its next parse starts afresh
// instead of resuming the abandoned one.
TSTree* parse(TSParser* parser, const TSTree* old_tree, std::string_view text,
              const Deadline& deadline);

} // namespace vor::syntax::limits
