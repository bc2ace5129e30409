#include "vor/process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vor::process::Options;
using vor::process::run;

namespace {

class Stubs : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        char tmpl[] = "/tmp/vorpane-process-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string stub(const std::string& name, const std::string& body, mode_t mode = 0755) {
        fs::path p = dir / name;
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        ::chmod(p.c_str(), mode);
        return p.string();
    }
};

TEST_F(Stubs, StartFailures) {
    auto missing = run("vorpane-no-such-program-xyz", {});
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().not_found);

    auto denied = run(stub("noexec", "exit 0", 0644), {});
    ASSERT_FALSE(denied.ok());
    EXPECT_FALSE(denied.error().not_found);
    EXPECT_EQ(denied.error().message, "Permission denied (os error 13)");
}

// A bare name is looked up on PATH as the system does: the first folder that holds a file of
// that name which can be run; one that cannot be run is passed over but reported if nothing else
// is found.
TEST_F(Stubs, ProgramsAreFoundOnPath) {
    for (const char* folder : {"a", "b", "c"})
        fs::create_directory(dir / folder);
    auto put = [&](const char* folder, const char* body, mode_t mode) {
        fs::path p = dir / folder / "vorpane-probe-tool";
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        ::chmod(p.c_str(), mode);
    };
    put("a", "echo a", 0644);
    put("b", "echo b", 0755);
    fs::create_directory(dir / "c" / "vorpane-probe-tool"); // a folder of that name
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    auto path_of = [&](std::initializer_list<const char*> folders) {
        std::string path;
        for (const char* f : folders)
            path += (path.empty() ? "" : ":") + (dir / f).string();
        return path;
    };
    ::setenv("PATH", path_of({"c", "a", "b"}).c_str(), 1);
    auto found = run("vorpane-probe-tool", {});
    ::setenv("PATH", path_of({"c", "a"}).c_str(), 1);
    auto denied = run("vorpane-probe-tool", {});
    ::setenv("PATH", path_of({"c"}).c_str(), 1);
    auto folder_only = run("vorpane-probe-tool", {});
    ::setenv("PATH", saved.c_str(), 1);

    ASSERT_TRUE(found.ok()) << found.error().message;
    EXPECT_EQ(found->out, "b\n");
    for (const auto* r : {&denied, &folder_only}) {
        ASSERT_FALSE(r->ok());
        EXPECT_FALSE(r->error().not_found);
        EXPECT_EQ(r->error().message, "Permission denied (os error 13)");
    }
}

TEST_F(Stubs, OutputsAndExitStatus) {
    struct Case {
        std::string body;
        std::string input;
        int code;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"cat; echo warn >&2", "abc", 0, "abc", "warn\n"},
        {"exit 0", "", 0, "", ""},
        {"printf '  \\n' >&2; exit 1", "x", 1, "", "  \n"},
        {"printf 'f\\377o'", "", 0, "f\xFFo", ""},
        {"echo early; exit 3", std::string(4 << 20, 'x'), 3, "early\n",
         ""}, // never reads its input
    };
    for (const auto& c : cases) {
        Options o;
        o.input = c.input;
        auto r = run(stub("p", c.body), o);
        ASSERT_TRUE(r.ok()) << c.body << ": " << r.error().message;
        EXPECT_EQ(r->exit_code, c.code) << c.body;
        EXPECT_EQ(r->out, c.out) << c.body;
        EXPECT_EQ(r->err, c.err) << c.body;
    }
}

TEST_F(Stubs, LargeTrafficBothWaysDoesNotDeadlock) {
    Options o;
    o.input = std::string(3 << 20, 'a');
    // Echoes its input to both outputs at once: only works if they are drained while writing.
    auto r = run(stub("tee2", "tee /dev/stderr"), o);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->out.size(), o.input->size());
    EXPECT_EQ(r->err.size(), o.input->size());
}

TEST_F(Stubs, ArgsEnvWorkingDirAndNullInput) {
    fs::create_directory(dir / "work");
    Options o;
    o.args = {"one two", "$HOME"};
    o.env = {{"VORPANE_PROBE", "set"}};
    o.working_dir = (dir / "work").string();
    auto r = run(stub("show", "printf '%s|%s|%s|' \"$1\" \"$2\" \"$VORPANE_PROBE\"; pwd; cat"), o);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->out, "one two|$HOME|set|" + (dir / "work").string() + "\n");
}

TEST_F(Stubs, TimeLimitKillsTheWholeGroup) {
    fs::path marker = dir / "child-alive";
    Options o;
    o.time_limit = std::chrono::milliseconds(300);
    auto r = run(stub("hang", "(sleep 2; touch " + marker.string() + ") & sleep 30"), o);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->timed_out);
    EXPECT_FALSE(r->exit_code.has_value());
    ::usleep(2500 * 1000);
    EXPECT_FALSE(fs::exists(marker)) << "a child of the program outlived the limit";
}

// The end of a run is the program's end: its process group is killed then, and the time limit
// counts until then, also after the program has closed its outputs.
TEST_F(Stubs, RunEndsWithTheProgramAndItsGroup) {
    fs::path marker = dir / "child-alive";
    const std::string touch_later = "(sleep 1; touch " + marker.string() + ")";
    struct Case {
        const char* name;
        std::string body;
        bool timed_out;
        std::optional<int> exit_code;
        std::string out;
    };
    const Case cases[] = {
        {"background child, outputs elsewhere", touch_later + " >/dev/null 2>&1 & echo hi", false,
         0, "hi\n"},
        {"background child holding the outputs", touch_later + " & echo hi", false, 0, "hi\n"},
        {"outputs closed, still running", "exec >&- 2>&-; " + touch_later + "; sleep 30", true,
         std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(marker);
        Options o;
        o.time_limit = std::chrono::milliseconds(500);
        auto r = run(stub("p", c.body), o);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->timed_out, c.timed_out);
        EXPECT_EQ(r->exit_code, c.exit_code);
        EXPECT_EQ(r->out, c.out);
        ::usleep(1500 * 1000);
        EXPECT_FALSE(fs::exists(marker)) << "a child of the program outlived the run";
    }
}

// What is read is capped: a program that writes without end is stopped at the cap.
TEST_F(Stubs, OutputLimitStopsTheProgram) {
    for (const char* body : {"yes", "yes >&2", "yes | head -c 1000; yes >&2"}) {
        SCOPED_TRACE(body);
        Options o;
        o.output_limit = 1 << 20;
        o.time_limit = std::chrono::seconds(20);
        auto r = run(stub("flood", body), o);
        ASSERT_TRUE(r.ok());
        EXPECT_TRUE(r->output_exceeded);
        EXPECT_FALSE(r->timed_out);
        EXPECT_FALSE(r->success());
        EXPECT_LE(r->out.size(), *o.output_limit);
        EXPECT_LE(r->err.size(), *o.output_limit);
        EXPECT_EQ(std::max(r->out.size(), r->err.size()), *o.output_limit);
    }
    Options o;
    o.output_limit = 3;
    auto exact = run(stub("three", "printf abc; printf def >&2"), o);
    ASSERT_TRUE(exact.ok());
    EXPECT_FALSE(exact->output_exceeded);
    EXPECT_EQ(exact->out, "abc");
}

TEST_F(Stubs, InputLeftUnreadIsReported) {
    struct Case {
        std::string body;
        bool incomplete;
    };
    const Case cases[] = {
        {"cat >/dev/null", false},
        {"head -c 1 >/dev/null; echo done", true},
        {"exec <&-; sleep 0.2; echo done", true},
    };
    for (const Case& c : cases) {
        Options o;
        o.input = std::string(4 << 20, 'x');
        auto r = run(stub("reader", c.body), o);
        ASSERT_TRUE(r.ok()) << c.body;
        EXPECT_EQ(r->input_incomplete, c.incomplete) << c.body;
        EXPECT_EQ(r->exit_code, 0) << c.body;
    }
}

bool process_gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

pid_t read_pid(const fs::path& file) {
    std::ifstream in(file);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

// Whatever the program starts ends with the run, also when it left the program's process group
// or session, or was handed to nobody by a double fork; after a time limit as after a normal end.
TEST_F(Stubs, DetachedProcessesEndWithTheRun) {
    const fs::path pid_file = dir / "detached.pid";
    const std::string p = pid_file.string();
    // The detached process writes its id, then sleeps; the program waits for the id first.
    const std::string wait_for_id = "while [ ! -s " + p + " ]; do sleep 0.01; done; ";
    struct Case {
        const char* name;
        std::string body;
        bool timed_out;
    };
    const Case cases[] = {
        {"new session",
         "setsid sh -c 'echo $$ > " + p + "; exec sleep 30' & " + wait_for_id + "echo hi", false},
        {"double fork",
         "(sh -c 'echo $$ > " + p + "; exec sleep 30' &); " + wait_for_id + "echo hi", false},
        {"double fork into a new session holding no pipes",
         "(setsid sh -c 'echo $$ > " + p + "; exec sleep 30' </dev/null >/dev/null 2>&1 &); " +
             wait_for_id + "echo hi",
         false},
        {"new session, program past its time",
         "setsid sh -c 'echo $$ > " + p + "; exec sleep 30' & " + wait_for_id + "sleep 30", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(pid_file);
        Options o;
        o.time_limit = std::chrono::seconds(c.timed_out ? 2 : 60);
        auto r = run(stub("detach", c.body), o);
        ASSERT_TRUE(r.ok()) << r.error().message;
        EXPECT_EQ(r->timed_out, c.timed_out);
        EXPECT_EQ(r->out, c.timed_out ? "" : "hi\n");
        pid_t detached = read_pid(pid_file);
        ASSERT_GT(detached, 0);
        EXPECT_TRUE(process_gone(detached)) << "process " << detached << " outlived the run";
    }
}

// The processes of a program may hold so much memory together; past it they are stopped and
// the run says so. A small limit here: the runs never take much of the machine.
TEST_F(Stubs, MemoryLimitStopsThePrograms) {
    constexpr std::size_t limit = 64 << 20;
    struct Case {
        const char* name;
        std::string body;
        bool exceeded;
    };
    const Case cases[] = {
        {"grows step by step", "exec perl -e '$x .= \"a\" x 1e6 while 1'", true},
        {"takes it at once (below twice the limit)", "exec perl -e '$x = \"a\" x 100e6; sleep 30'",
         true},
        {"four processes, each below the limit",
         "for i in 1 2 3 4; do perl -e '$x = \"a\" x 20e6; sleep 30' & done; wait", true},
        {"a detached process", "setsid perl -e '$x .= \"a\" x 1e6 while 1' & sleep 30", true},
        {"stays below", "perl -e '$x = \"a\" x 20e6; print \"done\"'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options o;
        o.memory_limit = limit;
        o.time_limit = std::chrono::seconds(60);
        auto r = run(stub("hog", c.body), o);
        ASSERT_TRUE(r.ok()) << r.error().message;
        EXPECT_EQ(r->memory_exceeded, c.exceeded);
        EXPECT_FALSE(r->timed_out);
        EXPECT_EQ(r->success(), !c.exceeded);
    }
    // Past twice the limit an allocation fails in the program itself: nothing was taken.
    Options o;
    o.memory_limit = limit;
    auto r = run(stub("greedy", "exec perl -e '$x = \"a\" x 3e9'"), o);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->memory_exceeded);
    EXPECT_FALSE(r->success());
}

TEST(MemoryText, GiBMiBOrBytes) {
    EXPECT_EQ(vor::process::memory_text(std::size_t{2} << 30), "2 GiB");
    EXPECT_EQ(vor::process::memory_text(std::size_t{64} << 20), "64 MiB");
    EXPECT_EQ(vor::process::memory_text(std::size_t{1536} << 20), "1536 MiB");
    EXPECT_EQ(vor::process::memory_text(1000), "1000 bytes");
}

TEST_F(Stubs, ChildStartsWithDefaultSigpipe) {
    ::signal(SIGPIPE, SIG_IGN);
    auto r = run(stub("sig", "grep SigIgn /proc/self/status"), {});
    ::signal(SIGPIPE, SIG_DFL);
    ASSERT_TRUE(r.ok());
    // Bit 13 (SIGPIPE) must not be ignored in the child.
    unsigned long long ignored = std::stoull(r->out.substr(r->out.find(':') + 1), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

} // namespace
