#pragma once
// The per-tab analyzer table of the analysis commands, and the analysis worker: the one thread
// that parses and highlights for them, so the window's main thread never waits for a parse. Jobs
// run one at a time in the order they came; a newer analyze of a tab makes the tab's jobs still
// waiting stale, and they are answered null without running.
// Lock order: this table, then the syntax query cache.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "vor_core/language.hpp"
#include "vor_syntax/incremental.hpp"

namespace vor::desktop {

struct AnalyzerEntry {
    vor::core::Language language;
    vor::syntax::incremental::IncrementalAnalyzer analyzer;
    std::uint64_t generation = 0;  // of the analysis that gave the analyzer its text
    std::uint64_t total_lines = 0; // of that text, as a render plan counts them
    bool holds_text = false;       // analyzer.text() is that text (not past the size limits)
    // An answer for that generation drew its rows plain (the highlight ran out of time): the rows
    // the page holds for it are not its colours, so the next analysis answers every row.
    bool answered_plain = false;
};

struct AnalyzerTable {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, AnalyzerEntry> entries;
    // The last generation handed out, to any tab: every analysis gets a larger one.
    std::uint64_t generations = 0;
};

// Created empty on first use; lives until the process ends. Used by the analysis worker's jobs.
AnalyzerTable& analyzers();

// One job of the analysis worker, for one tab.
struct AnalysisJob {
    enum class Kind : std::uint8_t { Analyze, Rows, Drop };
    Kind kind = Kind::Analyze;
    std::uint64_t tab = 0;
    std::function<void()> run;   // on the worker; answers the call
    std::function<void()> stale; // instead of run, for a job made stale: answers null
};

// The worker's jobs in the order they came. An Analyze makes every Analyze and Rows job of its
// tab that is still waiting stale: their answers would be dropped anyway.
class AnalysisQueue {
  public:
    // Queues `job`; returns the jobs it made stale, taken out of the queue, in order.
    std::vector<AnalysisJob> push(AnalysisJob job);
    std::optional<AnalysisJob> pop();
    bool empty() const { return jobs_.empty(); }

  private:
    std::deque<AnalysisJob> jobs_;
};

class AnalysisWorker {
  public:
    // Queues `job` (the thread starts with the first) and answers the jobs it made stale, here.
    void post(AnalysisJob job);
    // Blocks until no job is waiting or running (for tools and tests).
    void wait_idle();

  private:
    void loop();
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    AnalysisQueue queue_;
    bool started_ = false;
    bool running_ = false;
};

// The process-wide worker; never destroyed (its thread may outlive main).
AnalysisWorker& analysis_worker();

} // namespace vor::desktop
