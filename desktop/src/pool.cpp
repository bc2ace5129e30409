/*
 * Runs blocking jobs on detached workers started on demand: spawn queues a job and wakes a waiting
 * worker or starts a new one, a worker leaves after ten seconds without work, and wait_idle blocks
 * until nothing is queued or running. One mutex guards the queue and every counter.
 */
#include "vorpane_desktop/pool.hpp"

#include <chrono>
#include <thread>

namespace vor::desktop {

void BlockingPool::spawn(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(job));
    if (waiting_ > 0) {
        wake_.notify_one();
        return;
    }
    ++workers_;
    std::thread([this] { worker(); }).detach();
}

void BlockingPool::worker() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            ++waiting_;
            bool got =
                wake_.wait_for(lock, std::chrono::seconds(10), [this] { return !queue_.empty(); });
            --waiting_;
            if (!got) {
                --workers_;
                return;
            }
        }
        auto job = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        // Unlocked while the job runs so spawn and other workers go on; running_ keeps wait_idle
        // from returning meanwhile.
        lock.unlock();
        try {
            job();
        } catch (...) {
            // A job answers its own failures; nothing may take a worker down.
        }
        lock.lock();
        --running_;
        if (running_ == 0 && queue_.empty())
            idle_.notify_all();
    }
}

void BlockingPool::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0 && queue_.empty(); });
}

BlockingPool& blocking_pool() {
    static BlockingPool* pool = new BlockingPool(); // never destroyed: workers may outlive main
    return *pool;
}

} // namespace vor::desktop
