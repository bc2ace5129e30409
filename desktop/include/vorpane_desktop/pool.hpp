#pragma once
// A pool of worker threads for long jobs. Jobs have no time limit, so the pool grows whenever
// every worker is busy; idle workers leave after a while.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace vor::desktop {

class BlockingPool {
  public:
    void spawn(std::function<void()> job);
    // Blocks until no job is queued or running (for tools and tests).
    void wait_idle();

  private:
    void worker();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    size_t workers_ = 0;
    size_t waiting_ = 0;
    size_t running_ = 0;
};

// The process-wide pool.
BlockingPool& blocking_pool();

} // namespace vor::desktop
