// Runs keyring operations in order on a GLib main loop, as the window does, and prints one JSON
// line per operation: {"op", "origin", "ok", "value" | "error"}.
//
//   vor-secret-probe lookup <origin> | store <origin> <secret> | clear <origin> ...
#include <iostream>
#include <string>
#include <vector>

#include <glib.h>

#include "vor/json.hpp"
#include "vor/secret_store.hpp"

namespace {

using vor::json::Json;

// One operation from the command line; `secret` is set only for store.
struct Step {
    std::string op, origin, secret;
};

// Lives for the whole run; the callbacks hold references to its elements, so it must not change
// once the loop starts.
std::vector<Step> steps;
size_t next_step = 0;
GMainLoop* loop = nullptr;

// Prints null as the value after store and clear, and after a lookup that found nothing; a failure
// puts the reason under "error" instead.
void report(const Step& s, bool ok, Json value_or_error) {
    Json j = Json::object();
    j["op"] = s.op;
    j["origin"] = s.origin;
    j["ok"] = ok;
    j[ok ? "value" : "error"] = std::move(value_or_error);
    std::cout << vor::json::write_compact(j) << std::endl;
}

// Each step starts only from the previous step's callback, so operations run in command-line
// order; after the last one, the loop quits and main returns.
void run_next() {
    if (next_step == steps.size()) {
        g_main_loop_quit(loop);
        return;
    }
    const Step& s = steps[next_step++];
    auto finish = [&s](vor::Result<vor::Unit> r) {
        r ? report(s, true, nullptr) : report(s, false, r.error());
        run_next();
    };
    if (s.op == "lookup") {
        vor::secret_store::lookup(s.origin, [&s](vor::Result<std::optional<std::string>> r) {
            if (!r)
                report(s, false, r.error());
            else
                report(s, true, r->has_value() ? Json(**r) : Json(nullptr));
            run_next();
        });
    } else if (s.op == "store") {
        vor::secret_store::store(s.origin, s.secret, finish);
    } else {
        vor::secret_store::clear(s.origin, finish);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Leaves with status 2 on an unknown operation or a missing argument, before any keyring call;
    // with no arguments, the loop quits at once and the probe exits with 0.
    for (int i = 1; i < argc;) {
        Step s;
        s.op = argv[i++];
        if (s.op != "lookup" && s.op != "store" && s.op != "clear") {
            std::cerr << "unknown operation " << s.op << "\n";
            return 2;
        }
        if (i >= argc || (s.op == "store" && i + 1 >= argc)) {
            std::cerr << s.op << ": missing argument\n";
            return 2;
        }
        s.origin = argv[i++];
        if (s.op == "store")
            s.secret = argv[i++];
        steps.push_back(std::move(s));
    }
    loop = g_main_loop_new(nullptr, FALSE);
    // The first step starts from inside the running loop, so libsecret's callbacks are dispatched
    // by it.
    g_idle_add(
        [](gpointer) -> gboolean {
            run_next();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
