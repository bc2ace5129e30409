/*
 * Gives tests an isolated D-Bus session and gnome-keyring inside a temporary folder.
 * PrivateKeyring makes the folder. start_bus writes a bus config and runs dbus-daemon.
 * start_keyring then runs the keyring daemon with environment() and polls the probe program until
 * a lookup succeeds. start_bus must come first, because environment() names the real socket only
 * once bus_up_ is set. Each Daemon runs in its own process group, which its destructor terminates
 * and reaps. The PrivateKeyring destructor stops the keyring, then the bus, then deletes the
 * folder.
 */
#include "private_keyring.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "vor/process.hpp"

// Walked by environment() to copy the caller's variables.
extern char** environ;

namespace vor::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* const dbus_daemon = "/usr/bin/dbus-daemon";
const char* const keyring_daemon = "/usr/bin/gnome-keyring-daemon";

} // namespace

// If pipe2 fails, pid_ stays -1, so started() reports false. Both pipe ends are close-on-exec, so
// the child keeps only the read end, duplicated as its standard input, while its output and errors
// go to /dev/null.
Daemon::Daemon(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& input) {
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Process group 0 makes the child lead a new group whose id equals its pid, so kill(-pid_) in
    // the destructor also reaches anything the daemon forks.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    // Copies give posix_spawn the non-const char* it wants; they must outlive the call.
    std::vector<std::string> a = argv, e = env;
    std::vector<char*> args, envp;
    for (auto& s : a)
        args.push_back(s.data());
    args.push_back(nullptr);
    for (auto& s : e)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0] must be a full path.
    if (posix_spawn(&pid_, args[0], &actions, &attr, args.data(), envp.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(in[0]);
    if (!input.empty() && pid_ > 0) {
        // A daemon that went away is noticed when the test asks it something.
        [[maybe_unused]] ssize_t n = write(in[1], input.data(), input.size());
    }
    // Closing the write end after writing gives the child end-of-file on its standard input.
    close(in[1]);
}

Daemon::~Daemon() {
    if (pid_ > 0) {
        kill(-pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

// The pid and a random number keep names of tests running at the same time apart.
PrivateKeyring::PrivateKeyring(const std::string& prefix) {
    std::random_device rd;
    dir_ = fs::temp_directory_path() /
           (prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(dir_ / "runtime");
    fs::create_directories(dir_ / "data");
    // Owner-only access, as the XDG base directory rules expect of XDG_RUNTIME_DIR.
    fs::permissions(dir_ / "runtime", fs::perms::owner_all);
}

PrivateKeyring::~PrivateKeyring() {
    // The keyring goes first, while its bus still exists. The error_code overload keeps remove_all
    // from throwing in a destructor.
    keyring_.reset();
    bus_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

// Returns "" when the daemons can run; with `with_keyring` false, only dbus-daemon is checked.
std::string PrivateKeyring::unavailable(bool with_keyring) {
    if (access(dbus_daemon, X_OK) != 0)
        return "dbus-daemon is not installed";
    if (with_keyring && access(keyring_daemon, X_OK) != 0)
        return "gnome-keyring-daemon is not installed";
    return "";
}

std::vector<std::string> PrivateKeyring::environment() const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool drop = false;
        // Names include the '=', so "HOME=/x" is dropped but "HOMEPAGE=/x" is kept.
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS=", "HOME=", "XDG_RUNTIME_DIR=",
                                 "XDG_DATA_HOME=", "GNOME_KEYRING_CONTROL="})
            drop = drop || entry.rfind(name, 0) == 0;
        if (!drop)
            env.push_back(entry);
    }
    env.push_back("HOME=" + dir_.string());
    env.push_back("XDG_RUNTIME_DIR=" + (dir_ / "runtime").string());
    env.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
    // Without a bus of ours, an address where nothing listens: never the user's own session.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" +
                  (dir_ / (bus_up_ ? "bus" : "no-bus")).string());
    return env;
}

bool PrivateKeyring::start_bus() {
    std::string socket = (dir_ / "bus").string();
    // Session bus on the folder's socket, EXTERNAL authentication and an allow-all policy; with no
    // service directory, nothing is activated on demand.
    std::ofstream(dir_ / "session.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path="
        << socket
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
           "<allow own=\"*\"/></policy></busconfig>\n";
    bus_ = std::make_unique<Daemon>(
        std::vector<std::string>{dbus_daemon, "--nofork", "--nopidfile",
                                 "--config-file=" + (dir_ / "session.conf").string()},
        environment());
    if (!bus_->started())
        return false;
    // Waits up to 100 × 50 ms = 5 s for the socket to appear.
    for (int i = 0; i < 100 && !fs::exists(socket); ++i)
        std::this_thread::sleep_for(50ms);
    bus_up_ = fs::exists(socket);
    return bus_up_;
}

bool PrivateKeyring::start_keyring(bool unlocked, const std::string& probe) {
    std::vector<std::string> argv = {keyring_daemon, "--foreground", "--components=secrets",
                                     "--control-directory=" + (dir_ / "runtime").string()};
    if (unlocked)
        argv.push_back("--unlock");
    // The password goes to the daemon's standard input only when unlocking; a locked keyring gets
    // none.
    keyring_ = std::make_unique<Daemon>(argv, environment(), unlocked ? "test password" : "");
    if (!keyring_->started())
        return false;
    // Any lookup whose output has "ok":true shows the Secret Service answering, even when nothing
    // is stored. Up to 100 tries, 100 ms apart, each run limited to 10 s.
    vor::process::Options o;
    o.args = {"lookup", "https://probe.invalid"};
    o.time_limit = 10s;
    o.env = env_pairs(environment());
    for (int i = 0; i < 100; ++i) {
        auto r = vor::process::run(probe, o);
        if (r.ok() && r->out.find("\"ok\":true") != std::string::npos)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Ends only the keyring; the bus keeps running, so a later start_keyring can use it.
void PrivateKeyring::stop_keyring() {
    keyring_.reset();
}

// Splits at the first '=', so "A=b=c" gives ("A", "b=c"); entries without '=' are dropped.
std::vector<std::pair<std::string, std::string>> env_pairs(const std::vector<std::string>& env) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : env) {
        auto eq = e.find('=');
        if (eq != std::string::npos)
            out.emplace_back(e.substr(0, eq), e.substr(eq + 1));
    }
    return out;
}

} // namespace vor::test
