/*
 * Builds the window shell's configuration and runs the shell with it. The configuration is made on
 * a thread of its own with an 8 MiB stack; its invoke handler hands each command to the dispatcher
 * with a host that runs blocking work on the shared pool and emits events through the shell. A
 * failure to build or run prints to stderr and exits with code 101; a normal close exits at once
 * with 0.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include <glib.h>
#include <pthread.h>

#include "vorpane_desktop/dispatcher.hpp"
#include "vorpane_desktop/pool.hpp"
#include "vorpane_desktop/shell.hpp"

const vor::gtk_shell::AssetTable& vorpane_dist_assets();
const vor::gtk_shell::AssetTable& vorpane_icon_assets();

namespace vor::desktop {
namespace {

constexpr size_t context_stack_size = 8u << 20; // 8 MiB

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    // _Exit skips atexit handlers and static destructors, so nothing is torn down under threads
    // still running.
    std::_Exit(101);
}

void* build_context(void* out) {
    try {
        *static_cast<vor::gtk_shell::Config*>(out) = shell_config();
    } catch (...) {
        // Left without an invoke handler: run reports the failure.
    }
    return nullptr;
}

} // namespace

vor::gtk_shell::Config shell_config() {
    vor::gtk_shell::Config c;
    c.label = "main";
    c.title = "Vorpane";
    c.width = 1200;
    c.height = 800;
    c.min_width = 720;
    c.min_height = 480;
    c.scheme = "vorpane";
    c.csp = "default-src 'self'; style-src 'self' 'unsafe-inline'";
    c.assets = &vorpane_dist_assets();
    c.icons = &vorpane_icon_assets();
    c.data_dir = std::string(g_get_user_data_dir()) + "/vorpane";
#ifdef NDEBUG
    c.developer_tools = false;
#else
    c.developer_tools = true;
#endif
    c.invoke = [](std::string_view command, const Json& args, vor::gtk_shell::AnswerFn answer) {
        // Made on the first command and shared by every later one.
        static const Host host{
            [](std::function<void()> job) { blocking_pool().spawn(std::move(job)); },
            [](std::uint64_t channel, Json event) {
                vor::gtk_shell::emit(channel, std::move(event));
            },
        };
        dispatch(host, command, args, std::move(answer));
    };
    return c;
}

void run() {
    // The context is built on a thread of its own with a large stack, joined before the shell runs.
    vor::gtk_shell::Config config;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, context_stack_size);
    pthread_t thread;
    if (pthread_create(&thread, &attr, build_context, &config) != 0)
        fail("cannot create a thread with an 8 MiB stack to build the shell context");
    pthread_attr_destroy(&attr);
    pthread_setname_np(thread, "vorpane-context");
    // An empty invoke is how a throw in build_context shows here.
    if (pthread_join(thread, nullptr) != 0 || !config.invoke)
        fail("building the shell context failed");

    auto result = vor::gtk_shell::run(config);
    if (!result)
        fail("error while running Vorpane: " + result.error().debug());
    // The window is gone: leave at once. Blocking work still running is abandoned.
    std::fflush(stdout);
    std::fflush(stderr);
    // Streams are flushed by hand above because _Exit does not flush them; detached pool workers
    // are not waited for.
    std::_Exit(0);
}

} // namespace vor::desktop
