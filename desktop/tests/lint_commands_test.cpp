// ext_diagnostics and fix_lints through the dispatcher and through vorpane-ipc, with the real
// outside tools when they are installed.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include "dispatch_wait.hpp"
#include "vorpane_desktop/analyzers.hpp"
#include "vorpane_desktop/dispatcher.hpp"
#include "vorpane_desktop/pool.hpp"

using namespace vor::desktop;
namespace fs = std::filesystem;

namespace {

// Asks the shell's `command -v` whether the name resolves to a program, with output thrown away;
// std::system gives 0 only when the lookup succeeded. The name goes into the command line as it
// is, so it must be a bare program name.
bool have_program(const std::string& name) {
    std::string cmd = "command -v " + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Lint settings come from ~/.vorpane/settings.json: the tests run with a home of their own.
class LintCommands : public ::testing::Test {
  protected:
    // Each test process gets its own home folder under the temp directory, named by pid, so
    // settings written during one process's run never reach another's.
    void SetUp() override {
        home_ = fs::temp_directory_path() / ("vorpane-lint-home-" + std::to_string(::getpid()));
        fs::create_directories(home_);
        // HOME is read before it is replaced. When it is unset nothing is remembered, and TearDown
        // leaves HOME pointing at the removed test folder.
        const char* old = std::getenv("HOME");
        // RUSTUP_HOME and CARGO_HOME are pinned to the real home before HOME moves, so the Rust
        // toolchain managers still find their installed toolchains. Values already in the
        // environment are kept.
        if (old) {
            old_home_ = old;
            // Toolchain managers find their toolchains through the home directory.
            if (!std::getenv("RUSTUP_HOME"))
                ::setenv("RUSTUP_HOME", (fs::path(old) / ".rustup").c_str(), 1);
            if (!std::getenv("CARGO_HOME"))
                ::setenv("CARGO_HOME", (fs::path(old) / ".cargo").c_str(), 1);
        }
        ::setenv("HOME", home_.c_str(), 1);
    }
    // HOME goes back first, then the folder is removed. The error_code overload keeps a failed
    // removal from throwing out of TearDown.
    void TearDown() override {
        if (old_home_)
            ::setenv("HOME", old_home_->c_str(), 1);
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    // Creates ~/.vorpane under the test home and writes the file there. The temporary ofstream
    // closes at the end of the statement, so the file is complete before the next command reads
    // it.
    void settings(const std::string& json) {
        fs::create_directories(home_ / ".vorpane");
        std::ofstream(home_ / ".vorpane" / "settings.json") << json;
    }

    fs::path home_;
    std::optional<std::string> old_home_;
};

// Runs one call to its answer: "ok " and compact JSON, or "err " and the text.
std::string call(const std::string& command, const Json& args) {
    // Blocks until the dispatcher answers. Compact JSON gives one exact string per answer, so a
    // null value reads "ok null" and tests can compare whole answers.
    Answer a = dispatch_and_wait(command, args);
    return a.ok() ? "ok " + vor::json::write_compact(a.value()) : "err " + a.error();
}

// Builds the {"path", "text"} arguments most commands here take, in that member order.
Json args(const std::string& path, const std::string& text) {
    Json j = Json::object();
    vor::json::append_member(j, "path", path);
    vor::json::append_member(j, "text", text);
    return j;
}

// Files whose language has no producer get a null value, not an error: ext_diagnostics for
// Markdown, JSON, plain text and TypeScript, and fix_lints for Markdown, JSON, YAML, CSS and HTML.
TEST_F(LintCommands, LanguagesWithoutAProducerAnswerNull) {
    for (const char* path : {"a.md", "a.json", "notes.txt", "a.ts"})
        EXPECT_EQ(call("ext_diagnostics", args(path, "x")), "ok null") << path;
    for (const char* path : {"a.md", "a.json", "a.yaml", "a.css", "a.html"})
        EXPECT_EQ(call("fix_lints", args(path, "x")), "ok null") << path;
    // TypeScript is in the fixable set.
    EXPECT_EQ(call("fix_lints", args("a.ts", "let x=1")),
              R"(ok {"text":"const x=1","applied":1,"syntaxErrorLine":null})");
    // style_diags on a Python file also answers null.
    EXPECT_EQ(call("style_diags", args("a.py", "x")), "ok null");
}

TEST_F(LintCommands, PythonFindingsAndFixes) {
    EXPECT_EQ(call("ext_diagnostics", args("/w/a.py", "x = 1\n")), "ok []");
    EXPECT_EQ(
        call("ext_diagnostics", args("/w/a.py", "import os\n")),
        R"(ok [{"line":0,"start_col":7,"end_col":9,"severity":"error","message":"F401: 'os' imported but unused"}])");
    EXPECT_EQ(call("fix_lints", args("a.py", "import os\nx=1\n")),
              R"(ok {"text":"x = 1\n","applied":3,"syntaxErrorLine":null})");
    EXPECT_EQ(call("fix_lints", args("a.py", "x = 1\n\ndef f(:\n")),
              R"(ok {"text":"x = 1\n\ndef f(:\n","applied":0,"syntaxErrorLine":2})");
    // The settings file is read for every request.
    settings(R"({"lint": {"disabled": ["F4"]}})");
    // With "F4" in lint.disabled, F401 is neither reported nor removed. Settings written in the
    // middle of a test take effect on the next call.
    EXPECT_EQ(call("ext_diagnostics", args("a.py", "import os\n")), "ok []");
    EXPECT_EQ(call("fix_lints", args("a.py", "import os\n")),
              R"(ok {"text":"import os\n","applied":0,"syntaxErrorLine":null})");
}

// A request without `text` gets an err answer naming the command and the missing key, in the same
// form for both commands.
TEST_F(LintCommands, ArgumentsAreCheckedInTheTask) {
    Json no_text = Json::object();
    vor::json::append_member(no_text, "path", "a.py");
    EXPECT_EQ(call("fix_lints", no_text), "err invalid args `text` for command `fix_lints`: "
                                          "command fix_lints missing required key text");
    EXPECT_EQ(call("ext_diagnostics", no_text),
              "err invalid args `text` for command `ext_diagnostics`: command ext_diagnostics "
              "missing required key text");
}

// A tab's analysis, answered; its generation.
std::uint64_t analyse(std::uint64_t id, const std::string& path, const std::string& text) {
    Json a = Json::object();
    vor::json::append_member(a, "id", id);
    vor::json::append_member(a, "path", path);
    vor::json::append_member(a, "text", text);
    vor::json::append_member(a, "withDiagnostics", false);
    // The answer passes through read_back under the command name before use. A failed or
    // non-object answer is recorded by the EXPECT below and yields generation 0.
    Answer answer = read_back("analyze", dispatch_and_wait("analyze", a));
    EXPECT_TRUE(answer.ok() && answer.value().is_object()) << path;
    return answer.ok() && answer.value().is_object()
               ? answer.value()["generation"].get<std::uint64_t>()
               : 0;
}

// Arguments that name a tab's held text by tab id and generation, in place of carrying the text.
Json named(const std::string& path, std::uint64_t id, std::uint64_t generation) {
    Json j = Json::object();
    vor::json::append_member(j, "path", path);
    vor::json::append_member(j, "id", id);
    vor::json::append_member(j, "generation", generation);
    return j;
}

// For each command, an answer by name must equal the answer for the same text sent inline. A
// superseded generation, or any generation of a dropped tab, gives an error.
TEST_F(LintCommands, FindingsReadTheTextATabsAnalysisHolds) {
    struct Case {
        const char* command;
        const char* path;
        const char* text;
    };
    const Case cases[] = {
        {"ext_diagnostics", "/w/a.py", "import os\n"},
        {"style_diags", "/w/a.json", "{\"a\":1}"},
    };
    // Each case gets its own tab id: 71001 for the Python case, 71002 for JSON, and 71003 for the
    // plain-text check after the loop.
    std::uint64_t id = 71000;
    for (const auto& c : cases) {
        ++id;
        const std::uint64_t g = analyse(id, c.path, c.text);
        const std::string sent = call(c.command, args(c.path, c.text));
        // rfind at position 0 tests for the "ok " prefix, so the by-name comparison below is made
        // against a successful answer.
        ASSERT_EQ(sent.rfind("ok ", 0), 0u) << sent;
        EXPECT_EQ(call(c.command, named(c.path, id, g)), sent) << c.command;
        // Another analysis of the tab: only its text is held now.
        const std::uint64_t next = analyse(id, c.path, std::string(c.text) + "\n");
        EXPECT_EQ(call(c.command, named(c.path, id, g)), "err no analysed text of generation " +
                                                             std::to_string(g) + " for tab " +
                                                             std::to_string(id));
        EXPECT_EQ(call(c.command, named(c.path, id, next)),
                  call(c.command, args(c.path, std::string(c.text) + "\n")));
        // A dropped tab holds nothing.
        dispatch_and_wait("analyze_drop", named(c.path, id, 0));
        // Waits for the analysis worker to go idle, so the lookup below runs after the worker has
        // handled the drop.
        analysis_worker().wait_idle();
        EXPECT_EQ(call(c.command, named(c.path, id, next)).rfind("err no analysed text", 0), 0u);
    }
    // Nothing holds the text of a language without a grammar.
    ++id;
    // Analysing plain text still returns a generation, yet a by-name lookup with it errors.
    const std::uint64_t g = analyse(id, "/w/notes.txt", "x");
    EXPECT_EQ(
        call("ext_diagnostics", named("/w/notes.txt", id, g)).rfind("err no analysed text", 0), 0u);
    dispatch_and_wait("analyze_drop", named("/w/notes.txt", id, 0));
}

// Four ext_diagnostics calls run at once. Each callback appends under the mutex and wakes the
// waiter, which sleeps until all four answers are in; each must carry F401.
TEST_F(LintCommands, ConcurrentCallsAllAnswer) {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> answers;
    Host host;
    // The dispatcher's jobs run on the blocking pool, so the four calls can overlap rather than
    // run on this thread.
    host.spawn = [](std::function<void()> job) { blocking_pool().spawn(std::move(job)); };
    for (int i = 0; i < 4; ++i) {
        dispatch(host, "ext_diagnostics", args("a.py", "import os\n"), [&](Answer a) {
            std::lock_guard lock(m);
            answers.push_back(vor::json::write_compact(a.value()));
            cv.notify_all();
        });
    }
    std::unique_lock lock(m);
    // The predicate form rechecks the count under the lock, so a notification sent before the
    // wait, or a spurious wakeup, cannot end it early.
    cv.wait(lock, [&] { return answers.size() == 4; });
    for (const auto& a : answers)
        EXPECT_NE(a.find("F401"), std::string::npos);
}

// Every tool through the vorpane-ipc program, one request a line.
TEST_F(LintCommands, ThroughVorpaneIpcWithTheRealTools) {
    // One request line and a piece its answer must contain. A null tool means the check does not
    // depend on any outside program.
    struct Request {
        int id;
        const char* tool; // needed program, or nullptr
        const char* command;
        const char* path;
        const char* text;
        const char* expect; // a piece of the answer line
    };
    // Ids 1 to 10 are distinct because answers are matched to requests by id, not by their
    // position in the output.
    const Request requests[] = {
        {1, nullptr, "ext_diagnostics", "a.py", "import os\n",
         R"("message":"F401: 'os' imported but unused")"},
        {2, "shellcheck", "ext_diagnostics", "run.sh", "#!/bin/sh\necho $x\n",
         R"("message":"SC2086: Double quote to prevent globbing and word splitting.")"},
        {3, "shellcheck", "fix_lints", "run.sh", "#!/bin/sh\n\techo $x\n",
         R"({"text":"#!/bin/sh\n\techo \"$x\"\n","applied":1,"syntaxErrorLine":null})"},
        {4, "clang", "ext_diagnostics", "a.c", "int main(void) { return x; }\n",
         R"("severity":"error","message":"use of undeclared identifier 'x'")"},
        {5, "clang", "fix_lints", "a.cc", "int f() { int x = 1 return x; }\n",
         R"({"text":"int f() { int x = 1; return x; }\n","applied":1,"syntaxErrorLine":null})"},
        {6, "rustc", "ext_diagnostics", "lib.rs", "pub fn f() { let mut x = 1; let _ = x; }\n",
         R"("message":"variable does not need to be mutable")"},
        {7, "rustc", "fix_lints", "lib.rs", "pub fn f() { let mut x = 1; let _ = x; }\n",
         R"({"text":"pub fn f() { let x = 1; let _ = x; }\n","applied":1,"syntaxErrorLine":null})"},
        {8, "go", "ext_diagnostics", "main.go", "package main\n\nfunc main() {\n\tx := 1\n}\n",
         R"({"line":3,"start_col":1,"end_col":2,"severity":"error")"},
        {9, "go", "fix_lints", "main.go", "package main\n\nfunc main() {\n\tx := 1\n}\n",
         R"({"text":"package main\n\nfunc main() {\n\tx := 1\n}\n","applied":0,"syntaxErrorLine":3})"},
        {10, "go", "ext_diagnostics", "main.go", "package main\n\nfunc main() {}\n", R"("ok":[])"},
    };
    // The inner block closes the stream, so every request line is flushed before the program reads
    // the file.
    fs::path file = home_ / "requests.jsonl";
    {
        std::ofstream out(file);
        for (const auto& r : requests) {
            Json line = Json::object();
            vor::json::append_member(line, "id", r.id);
            vor::json::append_member(line, "cmd", r.command);
            vor::json::append_member(line, "args", args(r.path, r.text));
            out << vor::json::write_compact(line) << "\n";
        }
    }
    // The shell feeds the file to vorpane-ipc's standard input. End of file ends its input, so the
    // program can finish and close the pipe.
    std::string command = std::string(VORPANE_IPC) + " < " + file.string();
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    // pclose gives the shell's wait status; 0 means it exited with status 0.
    EXPECT_EQ(::pclose(pipe), 0);
    std::map<int, std::string> by_id;
    std::istringstream lines(out);
    // Each line must be JSON with an integer id. A repeated id would keep only its last line.
    for (std::string line; std::getline(lines, line);) {
        auto j = vor::json::parse(line);
        ASSERT_TRUE(j.ok()) << line;
        by_id[(*j)["id"].get<int>()] = line;
    }
    for (const auto& r : requests) {
        ASSERT_TRUE(by_id.count(r.id)) << r.id;
        const std::string& line = by_id[r.id];
        // Without the tool installed, the answer must be exactly a null value, e.g.
        // {"id":2,"ok":null} for shellcheck. Otherwise the line must contain the expected piece.
        if (r.tool && !have_program(r.tool)) {
            EXPECT_EQ(line, "{\"id\":" + std::to_string(r.id) + ",\"ok\":null}")
                << r.tool << " is not installed";
            continue;
        }
        EXPECT_NE(line.find(r.expect), std::string::npos) << r.id << ": " << line;
    }
}

} // namespace
