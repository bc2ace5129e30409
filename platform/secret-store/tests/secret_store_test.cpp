// The keyring route under a private D-Bus session that the test starts itself: with
// gnome-keyring (store, read back, one key per origin, kept across processes) and without a
// Secret Service (every operation fails with a reason, quickly). Skipped when dbus-daemon or
// gnome-keyring-daemon is not installed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vor/json.hpp"
#include "vor/process.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vor::json::Json;

const char* const dbus_daemon = "/usr/bin/dbus-daemon";
const char* const keyring_daemon = "/usr/bin/gnome-keyring-daemon";

// A program left running until the object goes; `input` is written to its standard input.
class Daemon {
  public:
    Daemon(const std::vector<std::string>& argv, const std::vector<std::string>& env,
           const std::string& input = "") {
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
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        std::vector<std::string> a = argv, e = env;
        std::vector<char*> args, envp;
        for (auto& s : a)
            args.push_back(s.data());
        args.push_back(nullptr);
        for (auto& s : e)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, &attr, args.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        close(in[0]);
        if (!input.empty() && pid_ > 0) {
            // A daemon that went away is noticed when the test asks it something.
            [[maybe_unused]] ssize_t n = write(in[1], input.data(), input.size());
        }
        close(in[1]);
    }
    ~Daemon() {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};

std::vector<std::string> base_environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        for (const char* drop : {"DBUS_SESSION_BUS_ADDRESS=", "DISPLAY=", "WAYLAND_DISPLAY=",
                                 "XDG_RUNTIME_DIR=", "XDG_DATA_HOME=", "HOME=",
                                 "GNOME_KEYRING_CONTROL="})
            if (entry.rfind(drop, 0) == 0)
                entry.clear();
        if (!entry.empty())
            env.push_back(entry);
    }
    return env;
}

class SecretStore : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access(dbus_daemon, X_OK) != 0)
            GTEST_SKIP() << "dbus-daemon is not installed";
        std::random_device rd;
        dir_ = fs::temp_directory_path() /
               ("vorpane-keyring-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(dir_ / "runtime");
        fs::create_directories(dir_ / "data");
        fs::permissions(dir_ / "runtime", fs::perms::owner_all);
        env_ = base_environment();
        env_.push_back("HOME=" + dir_.string());
        env_.push_back("XDG_RUNTIME_DIR=" + (dir_ / "runtime").string());
        env_.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
    }
    void TearDown() override {
        keyring_.reset();
        bus_.reset();
        std::error_code ec;
        if (!dir_.empty())
            fs::remove_all(dir_, ec);
    }

    // A session bus of our own: no service files, so nothing is started on demand.
    void start_bus() {
        std::string socket = (dir_ / "bus").string();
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
            env_);
        ASSERT_TRUE(bus_->started());
        for (int i = 0; i < 100 && !fs::exists(socket); ++i)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(fs::exists(socket)) << "the private bus did not start";
        env_.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket);
    }

    // gnome-keyring's Secret Service on the private bus, its login collection unlocked with a
    // password given on standard input. False when it did not come up.
    bool start_keyring(bool unlocked = true) {
        std::vector<std::string> argv = {keyring_daemon, "--foreground", "--components=secrets",
                                         "--control-directory=" + (dir_ / "runtime").string()};
        if (unlocked)
            argv.push_back("--unlock");
        keyring_ = std::make_unique<Daemon>(argv, env_, unlocked ? "test password" : "");
        if (!keyring_->started())
            return false;
        for (int i = 0; i < 100; ++i) {
            auto r = probe({"lookup", "https://probe.invalid"});
            if (r.size() == 1 && r[0].value("ok", false))
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // Runs the probe with the operations; one JSON object per operation.
    std::vector<Json> probe(const std::vector<std::string>& args) {
        vor::process::Options o;
        o.args = args;
        o.time_limit = 20s;
        for (const auto& e : env_) {
            auto eq = e.find('=');
            o.env.emplace_back(e.substr(0, eq), e.substr(eq + 1));
        }
        // Variables the test took away must not come back from the runner's own environment.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL"})
            o.env.emplace_back(name, "");
        if (std::none_of(env_.begin(), env_.end(), [](const std::string& e) {
                return e.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0;
            }))
            o.env.emplace_back("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "none").string());
        auto run = vor::process::run(VOR_SECRET_PROBE, o);
        std::vector<Json> out;
        if (!run.ok()) {
            ADD_FAILURE() << run.error().message;
            return out;
        }
        last_timed_out_ = run->timed_out;
        std::string_view text = run->out;
        while (!text.empty()) {
            auto nl = text.find('\n');
            auto line = vor::json::parse(text.substr(0, nl));
            if (line)
                out.push_back(*line);
            text = nl == std::string_view::npos ? "" : text.substr(nl + 1);
        }
        return out;
    }

    static std::vector<std::string> answers(const std::vector<Json>& results) {
        std::vector<std::string> out;
        for (const auto& r : results)
            out.push_back(r.value("op", "") + " " + r.value("origin", "") + " " +
                          (r.value("ok", false) ? vor::json::write_compact(r["value"]) : "failed"));
        return out;
    }

    fs::path dir_;
    std::vector<std::string> env_;
    std::unique_ptr<Daemon> bus_, keyring_;
    bool last_timed_out_ = false;
};

TEST_F(SecretStore, StoresAndReadsBackOneKeyPerOrigin) {
    if (access(keyring_daemon, X_OK) != 0)
        GTEST_SKIP() << "gnome-keyring-daemon is not installed";
    start_bus();
    ASSERT_TRUE(start_keyring()) << "gnome-keyring did not come up on the private bus";

    const std::string a = "https://api.one.example", b = "http://127.0.0.1:8080";
    const std::string odd = "sk-ünï \"quoted\" \\ key";
    EXPECT_EQ(answers(probe({"lookup", a, "store", a, "key-a", "store", b, odd, "lookup", a,
                             "lookup", b, "store", a, "key-a2", "lookup", a})),
              (std::vector<std::string>{
                  "lookup " + a + " null",
                  "store " + a + " null",
                  "store " + b + " null",
                  "lookup " + a + " \"key-a\"",
                  "lookup " + b + " " + vor::json::write_compact(Json(odd)),
                  "store " + a + " null",
                  "lookup " + a + " \"key-a2\"",
              }));
    // Another process (a later session) reads the same keys; clearing one leaves the other.
    EXPECT_EQ(answers(probe({"lookup", a, "clear", a, "lookup", a, "lookup", b, "clear", a})),
              (std::vector<std::string>{
                  "lookup " + a + " \"key-a2\"",
                  "clear " + a + " null",
                  "lookup " + a + " null",
                  "lookup " + b + " " + vor::json::write_compact(Json(odd)),
                  "clear " + a + " null",
              }));
    // An origin that only shares a prefix with a stored one has no key.
    EXPECT_EQ(answers(probe({"lookup", "http://127.0.0.1:808", "lookup", "http://127.0.0.1"})),
              (std::vector<std::string>{"lookup http://127.0.0.1:808 null",
                                        "lookup http://127.0.0.1 null"}));
}

TEST_F(SecretStore, WithoutASecretServiceEveryOperationFails) {
    auto check = [&](const char* where) {
        auto started = std::chrono::steady_clock::now();
        auto r = probe({"store", "https://a.example", "k", "lookup", "https://a.example", "clear",
                        "https://a.example"});
        EXPECT_FALSE(last_timed_out_) << where;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 15s) << where;
        ASSERT_EQ(r.size(), 3u) << where;
        for (const auto& x : r) {
            EXPECT_FALSE(x.value("ok", true)) << where << ": " << vor::json::write_compact(x);
            EXPECT_FALSE(x.value("error", "").empty()) << where;
            EXPECT_EQ(x.dump().find("\"k\""), std::string::npos) << "the secret was echoed";
        }
    };
    check("no session bus");
    start_bus();
    check("a session bus without a Secret Service");
}

} // namespace
