#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "vor_assist/assist.hpp"
#include "vorpane_desktop/commands.hpp"

namespace vor::desktop {

// The cancel flags of the assistant requests in flight, by request id.
struct AssistCancels {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, std::shared_ptr<std::atomic<bool>>> flags;
};

AssistCancels& assist_cancels() {
    static AssistCancels* R = new AssistCancels(); // lives until the process ends
    return *R;
}

namespace commands {
namespace {

Json event(const char* type, const char* key, const std::string& text) {
    Json e = Json::object();
    vor::json::append_member(e, "type", type);
    vor::json::append_member(e, key, text);
    return e;
}

// Removes the request's entry (whichever flag it holds by then) however the request ends.
struct Registration {
    std::uint64_t id;
    ~Registration() {
        auto& table = assist_cancels();
        std::lock_guard lock(table.mutex);
        table.flags.erase(id);
    }
};

} // namespace

Answer assist(const AssistRequest& request, const Channel& on_event) {
    auto config = vor::assist::config::AssistConfig::from_json(request.config);
    if (!config.ok())
        return vor::err("invalid args `config` for command `assist`: " + config.error());
    auto action = vor::assist::actions::action_from_kind(request.kind);
    if (!action)
        return vor::err("unknown assist action: " + request.kind);

    auto flag = std::make_shared<std::atomic<bool>>(false);
    {
        auto& table = assist_cancels();
        std::lock_guard lock(table.mutex);
        table.flags[request.id] = flag; // a request with the same id keeps its own flag
    }
    Registration registration{request.id};

    // A channel that cannot deliver does not stop the request.
    auto send = [&](const Json& e) {
        try {
            if (on_event.send)
                on_event.send(e);
        } catch (...) {
        }
    };
    auto result = vor::assist::run_action(
        *config, *action, request.language, request.code, request.context, request.instruction,
        [&](const std::string& piece) { send(event("delta", "text", piece)); }, flag.get());
    if (result.ok())
        send(event("done", "text", *result));
    else if (result.error().kind() != vor::assist::AssistError::Kind::Cancelled)
        send(event("error", "message", result.error().display()));
    return Json(nullptr);
}

Answer assist_cancel(std::uint64_t id) {
    auto& table = assist_cancels();
    std::lock_guard lock(table.mutex);
    auto it = table.flags.find(id);
    if (it != table.flags.end())
        it->second->store(true);
    return Json(nullptr);
}

} // namespace commands
} // namespace vor::desktop
