#pragma once
// A command of the dispatcher answered and waited for, as the benchmarks run them (the analysis
// commands answer from their worker).
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "vorpane_desktop/dispatcher.hpp"

namespace vor::bench {

// The answer's wire text.
inline std::string answer_of(const vor::desktop::Host& host, const char* command,
                             const vor::desktop::Json& args) {
    std::mutex m;
    std::condition_variable cv;
    std::optional<std::string> out;
    vor::desktop::dispatch(host, command, args, [&](vor::desktop::Answer a) {
        std::lock_guard lock(m);
        out = vor::desktop::answer_text(a);
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return out.has_value(); });
    return std::move(*out);
}

} // namespace vor::bench
