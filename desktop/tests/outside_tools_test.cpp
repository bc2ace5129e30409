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

#include <signal.h>
#include <sys/stat.h>

#include "ipc_session.hpp"
#include "vor/json.hpp"

namespace fs = std::filesystem;
using vor::json::Json;
using namespace std::chrono_literals;

namespace {

// The next answer line as JSON, or nothing when none came.
std::optional<Json> next(IpcSession& ipc) {
    auto line = ipc.line(120s);
    if (!line)
        return std::nullopt;
    auto j = vor::json::parse(*line);
    if (!j.ok())
        return std::nullopt;
    return *j;
}

// The answer of a single call: "ok {json}" or "err {text}".
std::string call(IpcSession& ipc, const std::string& command, const Json& args) {
    ipc.send(ipc_request(1, command, args));
    auto line = next(ipc);
    if (!line || !line->is_object())
        return "no answer";
    if (line->contains("ok"))
        return "ok " + vor::json::write_compact((*line)["ok"]);
    return "err " + (*line)["err"].get<std::string>();
}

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
    // PATH of the session: the stubs first, then the system's folders.
    std::vector<std::pair<std::string, std::string>> env() const {
        return {{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}};
    }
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
    IpcSession ipc(env());
    ASSERT_TRUE(ipc.started());
    EXPECT_EQ(call(ipc, "format_document", path_text("/p/app.ts", "let a = 1;\n")),
              "err prettier: stopped after using more than 2 GiB");
    EXPECT_EQ(call(ipc, "ext_diagnostics", path_text("/p/run.sh", "echo $x\n")), "ok null");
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
    IpcSession ipc(env());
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
        EXPECT_EQ(call(ipc, c.command, path_text(c.path, "x\n")), c.answer);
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
    IpcSession ipc(env());
    ASSERT_TRUE(ipc.started());
    ipc.send(ipc_request(1, "format_document", path_text("/p/app.ts", "let a = 1;\n")));
    ASSERT_TRUE(eventually([&] { return read_pid("formatter.pid") > 0; }, 60s));

    ipc.send(ipc_request(2, "core_info", Json::object()));
    auto info = next(ipc);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ((*info)["id"], 2);
    EXPECT_TRUE((*info)["ok"].contains("version"));
    ipc.send(ipc_request(3, "format_document", path_text("/p/data.json", "[1]")));
    auto json = next(ipc);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ((*json)["id"], 3);
    EXPECT_EQ((*json)["ok"]["formatter"], "json");

    std::ofstream(dir / "release") << "";
    auto formatted = next(ipc);
    ASSERT_TRUE(formatted.has_value());
    EXPECT_EQ((*formatted)["id"], 1);
    EXPECT_EQ((*formatted)["ok"]["text"], "let a = 1;\n");
    EXPECT_EQ((*formatted)["ok"]["formatter"], "prettier");
}

// A formatter still running when the editor ends goes with it.
TEST_F(OutsideTools, ARunningFormatterEndsWithTheEditor) {
    stub("prettier", "echo $$ > " + file("formatter.pid") + "; exec sleep 60");
    IpcSession ipc(env());
    ASSERT_TRUE(ipc.started());
    ipc.send(ipc_request(1, "format_document", path_text("/p/app.ts", "let a = 1;\n")));
    ASSERT_TRUE(eventually([&] { return read_pid("formatter.pid") > 0; }, 60s));
    pid_t formatter = read_pid("formatter.pid");
    ipc.kill_now();
    EXPECT_TRUE(eventually([&] { return process_gone(formatter); }, 30s))
        << "the formatter outlived the editor";
}
