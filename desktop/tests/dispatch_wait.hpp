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

// The shell's host: long commands go to the blocking pool.
inline vor::desktop::Host pooled_host() {
    vor::desktop::Host host;
    host.spawn = [](std::function<void()> job) {
        vor::desktop::blocking_pool().spawn(std::move(job));
    };
    return host;
}

inline vor::desktop::Answer dispatch_and_wait(const std::string& command,
                                              const vor::json::Json& args,
                                              const vor::desktop::Host& host = pooled_host()) {
    using namespace vor::desktop;
    std::mutex m;
    std::condition_variable cv;
    std::optional<Answer> out;
    dispatch(host, command, args, [&](Answer a) {
        std::lock_guard lock(m);
        out = std::move(a);
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return out.has_value(); });
    return std::move(*out);
}

// An answer as a JSON value read back from its wire text (some answers are written as JSON text
// directly); an error answer as it is.
inline vor::desktop::Answer read_back(const std::string& command, vor::desktop::Answer a) {
    if (!a.ok())
        return a;
    auto back = vor::json::parse(vor::desktop::answer_text(a));
    if (!back.ok())
        return vor::err(command + ": answer is not JSON: " + back.error());
    return std::move(*back);
}
