/*
 * Holds the process-wide analyzer table and the analysis worker. post queues a job under the
 * worker's mutex, starts the single detached thread on the first post, and wakes it. The thread
 * pops jobs in arrival order and runs each one with the mutex released, so post never waits for a
 * parse. When an Analyze job is queued, the waiting Analyze and Rows jobs of its tab are taken
 * out, and post answers them with their stale callbacks. wait_idle returns once the queue is empty
 * and no job is running.
 */
#include <thread>

#include "vorpane_desktop/analyzers.hpp"

namespace vor::desktop {

AnalyzerTable& analyzers() {
    static AnalyzerTable* table =
        new AnalyzerTable(); // never destroyed: the worker may outlive main
    return *table;
}

std::vector<AnalysisJob> AnalysisQueue::push(AnalysisJob job) {
    std::vector<AnalysisJob> stale;
    if (job.kind == AnalysisJob::Kind::Analyze) {
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            // Drop jobs stay queued, so a tab's removal still happens after the jobs posted before
            // it.
            if (it->tab == job.tab && it->kind != AnalysisJob::Kind::Drop) {
                stale.push_back(std::move(*it));
                it = jobs_.erase(it);
            } else {
                ++it;
            }
        }
    }
    jobs_.push_back(std::move(job));
    return stale;
}

std::optional<AnalysisJob> AnalysisQueue::pop() {
    if (jobs_.empty())
        return std::nullopt;
    AnalysisJob job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
}

void AnalysisWorker::post(AnalysisJob job) {
    std::vector<AnalysisJob> stale;
    {
        std::lock_guard lock(mutex_);
        stale = queue_.push(std::move(job));
        if (!started_) {
            started_ = true;
            std::thread([this] { loop(); }).detach();
        }
        wake_.notify_one();
    }
    // Stale answers are given after the lock is released, so an answer that posts again cannot
    // deadlock on mutex_. A job with no stale callback is skipped.
    for (auto& s : stale)
        if (s.stale)
            s.stale();
}

void AnalysisWorker::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The predicate guards against spurious wakeups and guarantees that pop below finds a job.
        wake_.wait(lock, [this] { return !queue_.empty(); });
        AnalysisJob job = std::move(*queue_.pop());
        running_ = true;
        lock.unlock();
        try {
            job.run();
        } catch (...) {
            // A job answers its own failures; nothing may take the worker down.
        }
        job = {}; // the job's text goes before the worker waits again
        lock.lock();
        running_ = false;
        // running_ is cleared before the notify, so wait_idle's predicate holds when it wakes.
        if (queue_.empty())
            idle_.notify_all();
    }
}

void AnalysisWorker::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !running_ && queue_.empty(); });
}

AnalysisWorker& analysis_worker() {
    static AnalysisWorker* worker = new AnalysisWorker();
    return *worker;
}

} // namespace vor::desktop
