#pragma once
// One dispatcher call to its answer, as the shell makes it: long commands run on the blocking
// pool (analysis on its own worker) and are waited for.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "vor/json.hpp"
#include "vorpane_desktop/dispatcher.hpp"
#include "vorpane_desktop/pool.hpp"

inline vorpane_desktop_lib::Answer dispatch_and_wait(const std::string& command,
                                                     const vor::json::Json& args) {
    using namespace vorpane_desktop_lib;
    std::mutex m;
    std::condition_variable cv;
    std::optional<Answer> out;
    Host host;
    host.spawn = [](std::function<void()> job) { blocking_pool().spawn(std::move(job)); };
    dispatch(host, command, args, [&](Answer a) {
        std::lock_guard lock(m);
        out = std::move(a);
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return out.has_value(); });
    return std::move(*out);
}
