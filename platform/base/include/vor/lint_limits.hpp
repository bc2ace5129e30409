#pragma once
// What one lint, style or fix job may cost. The jobs run on the worker pool, one per request, and
// every edit of a file starts them again, so each is bounded: in time, and in the memory its
// large arrays (tokens, tree copies, findings) may take. Past either, a job answers with what it
// has found so far, or with nothing; a fix is never answered half made.
// bench/lint_budgets_bench.cpp measures the worst cases against these figures.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vor::lint_limits {

// Memory a job may take: this many times its text, plus a fixed part for parser tables and
// the like.
inline constexpr std::size_t memory_factor = 8;
inline constexpr std::size_t memory_fixed_bytes = std::size_t{64} << 20;
constexpr std::size_t memory_budget(std::size_t text_bytes) {
    return memory_factor * text_bytes + memory_fixed_bytes;
}
// What the engines of a job may take of it, as far as they count: the budget less the copies
// of the text that the call and the job hold, and slack for what is not counted.
constexpr std::size_t engine_memory(std::size_t text_bytes) {
    return memory_budget(text_bytes) - 6 * text_bytes - (std::size_t{12} << 20);
}

// Time for the work of one job (outside programs it starts have limits of their own). The
// sanitizer build runs the same work many times slower, so its budget is larger in proportion.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::chrono::milliseconds time_budget{20000};
#else
inline constexpr std::chrono::milliseconds time_budget{2000};
#endif
// The benchmark's bound for a whole answer: the work's budget, and what it takes to stop.
inline constexpr std::chrono::milliseconds bench_time_budget = time_budget + time_budget / 2;

// The end of a job's time budget. Work that checks it now and then stops once it has passed.
class Deadline {
  public:
    using Clock = std::chrono::steady_clock;
    explicit Deadline(Clock::duration budget = time_budget) : end_(Clock::now() + budget) {}
    bool expired() const { return Clock::now() >= end_; }

  private:
    Clock::time_point end_;
};

// What one step of a job (a parse, say) may cost: the job's deadline (none: no end) and the
// memory the step may take.
struct Allowance {
    const Deadline* deadline = nullptr;
    std::size_t memory = SIZE_MAX;
};

} // namespace vor::lint_limits
