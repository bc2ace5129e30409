// vorpane-ipc: the dispatcher on standard input and output, one JSON request a line:
//   {"id":N,"cmd":NAME,"args":{...}}  ->  {"id":N,"ok":VALUE} or {"id":N,"err":TEXT}
// A channel argument {"__channel__":K} sends {"id":N,"channel":K,"event":VALUE} lines.
// Answers of the long commands may come out of order.
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <map>
#include <mutex>
#include <string>

#include "vorpane_desktop/dispatcher.hpp"
#include "vorpane_desktop/memory.hpp"
#include "vorpane_desktop/pool.hpp"

using namespace vor::desktop;

namespace {

// Held for each whole line, so lines written by the main thread and by workers never interleave.
std::mutex out_mutex;
std::mutex state_mutex;
std::condition_variable all_answered;
// Requests dispatched but not yet answered; guarded by state_mutex, like channel_owner.
size_t pending = 0;
// Entries are never removed, and a later request that names the same channel takes it over.
std::map<std::uint64_t, Json> channel_owner; // channel id -> request id

void write_line(const Json& j) {
    std::lock_guard lock(out_mutex);
    std::cout << vor::json::write_compact(j) << '\n' << std::flush;
}

Json line_object(const Json& id) {
    Json j = Json::object();
    vor::json::append_member(j, "id", id);
    return j;
}

// Only top-level members of args are checked, so a channel object nested deeper gets no owner.
void note_channels(const Json& id, const Json& args) {
    if (!args.is_object())
        return;
    for (const auto& [key, value] : args.items()) {
        if (value.is_object() && value.contains("__channel__") &&
            value["__channel__"].is_number_integer()) {
            std::lock_guard lock(state_mutex);
            channel_owner[value["__channel__"].get<std::uint64_t>()] = id;
        }
    }
}

} // namespace

int main() {
    keep_freed_memory();
    std::ios::sync_with_stdio(false);
    // Reading must not flush the output: workers write answers under out_mutex, and a flush
    // from this thread outside it would write their lines twice or tear them.
    std::cin.tie(nullptr);
    Host host;
    // Long commands run on the blocking pool, which is why their answers can come back in a
    // different order.
    host.spawn = [](std::function<void()> job) { blocking_pool().spawn(std::move(job)); };
    host.emit = [](std::uint64_t channel, Json event) {
        Json owner;
        {
            std::lock_guard lock(state_mutex);
            auto it = channel_owner.find(channel);
            if (it != channel_owner.end())
                owner = it->second;
        }
        // An event on a channel with no recorded owner goes out with a default-constructed Json as
        // its id.
        Json j = line_object(owner);
        vor::json::append_member(j, "channel", channel);
        vor::json::append_member(j, "event", std::move(event));
        write_line(j);
    };

    std::string line;
    while (std::getline(std::cin, line)) {
        // Blank lines get no answer.
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        auto request = vor::json::parse(line);
        if (!request || !request->is_object() || !request->contains("cmd") ||
            !(*request)["cmd"].is_string()) {
            // A bad line is answered with a null id and is not counted in pending: the parse
            // error, or a fixed text when the JSON parsed but lacks a string "cmd".
            Json j = line_object(nullptr);
            vor::json::append_member(
                j, "err",
                "bad request line: " + (request ? std::string("expected {\"id\",\"cmd\",\"args\"}")
                                                : request.error()));
            write_line(j);
            continue;
        }
        // A missing id is answered as null, and missing args become an empty object.
        Json id = request->contains("id") ? (*request)["id"] : Json(nullptr);
        Json args = request->contains("args") ? (*request)["args"] : Json::object();
        // Channels are recorded before dispatch, so events emitted at once already find their
        // owner.
        note_channels(id, args);
        {
            std::lock_guard lock(state_mutex);
            // Counted before dispatch, because the answer callback may run inside dispatch and
            // decrement right away.
            ++pending;
        }
        dispatch(host, (*request)["cmd"].get<std::string>(), args, [id](Answer answer) {
            Json j = line_object(id);
            if (answer.ok())
                vor::json::append_member(j, "ok", std::move(answer.value()));
            else
                vor::json::append_member(j, "err", answer.error());
            write_line(j);
            std::lock_guard lock(state_mutex);
            if (--pending == 0)
                all_answered.notify_all();
        });
    }
    // At end of input, waits until every dispatched request is answered, so exiting loses no
    // answers.
    std::unique_lock lock(state_mutex);
    all_answered.wait(lock, [] { return pending == 0; });
    return 0;
}
