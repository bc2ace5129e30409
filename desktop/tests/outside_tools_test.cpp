// Outside programs under the editor's limits, end to end through vorpane-ipc with stub programs
// found through PATH: memory, processes left behind, and a formatter that hangs.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vor/json.hpp"

extern char** environ;

namespace fs = std::filesystem;
using vor::json::Json;
using namespace std::chrono_literals;

namespace {

// vorpane-ipc held open: requests go in one by one, answer lines are read as they come.
class IpcSession {
  public:
    explicit IpcSession(const std::string& path_dirs) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> env_store;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("PATH=", 0) != 0)
                env_store.emplace_back(*e);
        env_store.push_back("PATH=" + path_dirs);
        std::vector<char*> envp;
        for (auto& e : env_store)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = VORPANE_IPC;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~IpcSession() {
        kill_now();
        ::close(to_);
        ::close(from_);
    }
    IpcSession(const IpcSession&) = delete;
    IpcSession& operator=(const IpcSession&) = delete;

    bool started() const { return pid_ > 0; }

    void send(int id, const std::string& command, const Json& args) {
        Json request = Json::object();
        vor::json::append_member(request, "id", id);
        vor::json::append_member(request, "cmd", command);
        vor::json::append_member(request, "args", args);
        std::string line = vor::json::write_compact(request) + "\n";
        std::string_view rest = line;
        while (!rest.empty()) {
            ssize_t put = ::write(to_, rest.data(), rest.size());
            if (put <= 0)
                return;
            rest.remove_prefix(static_cast<std::size_t>(put));
        }
    }

    // The next answer line, or nothing when none came within `limit`.
    std::optional<Json> next(std::chrono::milliseconds limit = 120s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            std::size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                auto line = vor::json::parse(buffer_.substr(0, nl));
                buffer_.erase(0, nl + 1);
                if (!line.ok())
                    return std::nullopt;
                return *line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buf[65536];
            ssize_t got = ::read(from_, buf, sizeof buf);
            if (got <= 0)
                return std::nullopt;
            buffer_.append(buf, static_cast<std::size_t>(got));
        }
    }

    // The answer of a single call: "ok {json}" or "err {text}".
    std::string call(const std::string& command, const Json& args) {
        send(1, command, args);
        auto line = next();
        if (!line || !line->is_object())
            return "no answer";
        if (line->contains("ok"))
            return "ok " + vor::json::write_compact((*line)["ok"]);
        return "err " + (*line)["err"].get<std::string>();
    }

    // Ends vorpane-ipc at once, as a crash of the editor would.
    void kill_now() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string buffer_;
};

Json path_text(const std::string& path, const std::string& text) {
    Json j = Json::object();
    vor::json::append_member(j, "path", path);
    vor::json::append_member(j, "text", text);
    return j;
}

bool process_gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Waits for a condition, at most `limit`.
template <typename Condition> bool eventually(Condition condition, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class OutsideTools : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        char tmpl[] = "/tmp/vor-outside-tools-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directories(dir / "bin");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A stub program on the session's PATH, ahead of the system's.
    void stub(const std::string& name, const std::string& script) {
        fs::path p = dir / "bin" / name;
        std::ofstream(p) << "#!/bin/sh\n" << script << "\n";
        ::chmod(p.c_str(), 0755);
    }
    std::string path_dirs() const { return (dir / "bin").string() + ":/usr/bin:/bin"; }
    std::string file(const std::string& name) const { return (dir / name).string(); }
    pid_t read_pid(const std::string& name) const {
        std::ifstream in(dir / name);
        pid_t pid = 0;
        in >> pid;
        return pid;
    }
};

} // namespace

// A tool that takes 3 GB is stopped at 2 GiB: the formatter's error says so, the diagnostics
// answer nothing, as after the time limit.
TEST_F(OutsideTools, ToolsTakingTooMuchMemoryAreStopped) {
    const std::string hog = "cat >/dev/null; exec perl -e '$x = \"a\" x 3e9; print length $x'";
    stub("prettier", hog);
    stub("shellcheck", hog);
    IpcSession ipc(path_dirs());
    ASSERT_TRUE(ipc.started());
    EXPECT_EQ(ipc.call("format_document", path_text("/p/app.ts", "let a = 1;\n")),
              "err prettier: stopped after using more than 2 GiB");
    EXPECT_EQ(ipc.call("ext_diagnostics", path_text("/p/run.sh", "echo $x\n")), "ok null");
}

// What a tool starts and leaves behind, in a new session or through a double fork, ends with
// the tool: the answer comes, and the process is gone by then.
TEST_F(OutsideTools, ProcessesAToolLeavesBehindEndWithIt) {
    const std::string leave_behind =
        "cat >/dev/null; (setsid sh -c 'echo $$ > " + file("left.pid") +
        "; exec sleep 60' </dev/null >/dev/null 2>&1 &); while [ ! -s " + file("left.pid") +
        " ]; do sleep 0.01; done; ";
    stub("prettier", leave_behind + "echo formatted");
    stub("shellcheck", leave_behind + "echo '[]'");
    IpcSession ipc(path_dirs());
    ASSERT_TRUE(ipc.started());
    struct Case {
        const char* command;
        const char* path;
        const char* answer;
    };
    const Case cases[] = {
        {"format_document", "/p/app.ts",
         R"(ok {"text":"formatted\n","formatter":"prettier","changed":true})"},
        {"ext_diagnostics", "/p/run.sh", "ok []"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        fs::remove(dir / "left.pid");
        EXPECT_EQ(ipc.call(c.command, path_text(c.path, "x\n")), c.answer);
        pid_t left = read_pid("left.pid");
        ASSERT_GT(left, 0);
        EXPECT_TRUE(process_gone(left)) << "process " << left << " outlived the tool";
    }
}

// A formatter that hangs keeps no other command waiting: they are answered meanwhile, and the
// format is answered when the formatter ends.
TEST_F(OutsideTools, AHangingFormatterLeavesOtherCommandsAnswered) {
    stub("prettier", "echo $$ > " + file("formatter.pid") + "; while [ ! -e " + file("release") +
                         " ]; do sleep 0.02; done; cat");
    IpcSession ipc(path_dirs());
    ASSERT_TRUE(ipc.started());
    ipc.send(1, "format_document", path_text("/p/app.ts", "let a = 1;\n"));
    ASSERT_TRUE(eventually([&] { return read_pid("formatter.pid") > 0; }, 60s));

    ipc.send(2, "core_info", Json::object());
    auto info = ipc.next();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ((*info)["id"], 2);
    EXPECT_TRUE((*info)["ok"].contains("version"));
    ipc.send(3, "format_document", path_text("/p/data.json", "[1]"));
    auto json = ipc.next();
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ((*json)["id"], 3);
    EXPECT_EQ((*json)["ok"]["formatter"], "json");

    std::ofstream(dir / "release") << "";
    auto formatted = ipc.next();
    ASSERT_TRUE(formatted.has_value());
    EXPECT_EQ((*formatted)["id"], 1);
    EXPECT_EQ((*formatted)["ok"]["text"], "let a = 1;\n");
    EXPECT_EQ((*formatted)["ok"]["formatter"], "prettier");
}

// A formatter still running when the editor ends goes with it.
TEST_F(OutsideTools, ARunningFormatterEndsWithTheEditor) {
    stub("prettier", "echo $$ > " + file("formatter.pid") + "; exec sleep 60");
    IpcSession ipc(path_dirs());
    ASSERT_TRUE(ipc.started());
    ipc.send(1, "format_document", path_text("/p/app.ts", "let a = 1;\n"));
    ASSERT_TRUE(eventually([&] { return read_pid("formatter.pid") > 0; }, 60s));
    pid_t formatter = read_pid("formatter.pid");
    ipc.kill_now();
    EXPECT_TRUE(eventually([&] { return process_gone(formatter); }, 30s))
        << "the formatter outlived the editor";
}
