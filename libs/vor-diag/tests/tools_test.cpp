// Running outside programs, and the temporary Go module.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "tool_env.hpp"
#include "vor_diag/tools.hpp"

using namespace vor::diag;
using namespace vor::diag::testing;
namespace fs = std::filesystem;

namespace {

// A program not found on PATH gives no result, not an error text.
TEST(RunTool, MissingProgramGivesNone) {
    EXPECT_FALSE(run_tool("vorpane-no-such-program", {}, "x").has_value());
}

TEST(RunTool, TextInBothOutputsOutExitStatusIgnored) {
    // Standard output comes back unchanged. The invalid byte on standard error becomes U+FFFD (EF
    // BF BD in UTF-8), and exit status 3 still yields a result.
    auto r = run_tool("sh", {"-c", "cat; printf 'e\\377' >&2; exit 3"}, "hello\n");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->out, "hello\n");
    EXPECT_EQ(r->err, "e\xEF\xBF\xBD");
    auto empty = run_tool("sh", {"-c", "wc -c"}, "");
    ASSERT_TRUE(empty.has_value());
    // `wc -c` may pad its count with spaces, so the check only requires the first non-space
    // character to be the "0".
    EXPECT_EQ(empty->out.find_first_not_of(' '), empty->out.find('0'));
}

// A tool that stops reading its text, or writes without end, gives no result.
TEST(RunTool, UnreadTextOrEndlessOutputGivesNone) {
    // 4 MiB of input, far more than a pipe holds, so a tool that stops reading leaves the writer
    // with unread text.
    const std::string text(4 << 20, 'x');
    for (const char* script : {"head -c 1 >/dev/null; echo '[]'", "exec <&-; echo '[]'",
                               "cat >/dev/null; yes", "cat >/dev/null; yes >&2"})
        EXPECT_FALSE(run_tool("sh", {"-c", script}, text).has_value()) << script;
    // The same large text succeeds when the tool reads all of it before answering.
    EXPECT_TRUE(run_tool("sh", {"-c", "cat >/dev/null; echo '[]'"}, text).has_value());
}

TEST(GoModuleRun, WritesTheModuleRunsInItAndRemovesIt) {
    TempDir bin;
    // The fake go reports its working folder, GOPROXY, GOTOOLCHAIN, both module files, its
    // arguments and the folder's mode, then fails with exit code 1.
    write_script(bin.path() / "go", "printf '%s|%s|%s|' \"$(pwd)\" \"$GOPROXY\" \"$GOTOOLCHAIN\"; "
                                    "cat go.mod; echo '|'; cat main.go;"
                                    " echo \"$*\" >&2; stat -c %a . >&2; exit 1\n");
    PathPrefix path(bin.path());
    // Reading the counter before the run gives the number that run will take, so `module_dir(n)`
    // names its folder ahead of time.
    std::uint64_t n = go_module_run_detail::seq().load();
    fs::path dir = go_module_run_detail::module_dir(n);
    EXPECT_EQ(dir.filename().string(),
              "vorpane-govet-" + std::to_string(::getpid()) + "-" + std::to_string(n));
    auto r = go_module_run("package main\n", {"vet", "./..."});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->exit_code, 1);
    // The run happens inside the module folder with GOPROXY=off and GOTOOLCHAIN=local. go.mod has
    // fixed contents, and main.go holds the text as given.
    EXPECT_EQ(r->out,
              dir.string() + "|off|local|module vorpane_buffer\n\ngo 1.21\n|\npackage main\n");
    // Mode 700: the folder is private to this user.
    EXPECT_EQ(r->err, "vet ./...\n700\n");
    // The folder is gone after the run, even though go failed.
    EXPECT_FALSE(fs::exists(dir));
}

TEST(GoModuleRun, ConcurrentRunsUseTheirOwnFolders) {
    TempDir bin;
    // The sleep keeps both runs alive at the same time, so their folders exist together.
    write_script(bin.path() / "go", "sleep 0.2; pwd\n");
    PathPrefix path(bin.path());
    std::uint64_t n = go_module_run_detail::seq().load();
    std::optional<GoOutput> a, b;
    std::thread ta([&] { a = go_module_run("a", {}); });
    std::thread tb([&] { b = go_module_run("b", {}); });
    ta.join();
    tb.join();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->out, b->out);
    // The two runs take numbers n and n+1 in either order, so each expected folder must match one
    // of the two outputs, and both must be removed afterwards.
    for (std::uint64_t k : {n, n + 1}) {
        std::string want = go_module_run_detail::module_dir(k).string() + "\n";
        EXPECT_TRUE(a->out == want || b->out == want) << want;
        EXPECT_FALSE(fs::exists(go_module_run_detail::module_dir(k)));
    }
}

TEST(GoModuleRun, MissingGoGivesNoneAndLeavesNothing) {
    TempDir empty_bin;
    const char* old = std::getenv("PATH");
    std::string saved = old ? old : "";
    ::setenv("PATH", empty_bin.path().c_str(), 1);
    std::uint64_t n = go_module_run_detail::seq().load();
    auto r = go_module_run("package main\n", {"vet"});
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(r.has_value());
    // A run that cannot find go leaves no module folder behind.
    EXPECT_FALSE(fs::exists(go_module_run_detail::module_dir(n)));
}

// A folder of the next run's name that exists already is used only when it is a real folder of
// ours with mode 0700; it is never removed, nor is anything in it that the run did not make.
TEST(GoModuleRun, ExistingFolderRulings) {
    TempDir bin;
    write_script(bin.path() / "go", "ls\n");
    PathPrefix path(bin.path());
    TempDir elsewhere;

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool runs;
    };
    // Each case prepares something at the next run's folder name. Only a real 0700 folder holding
    // nothing of its own lets the run go ahead; the fake go then lists just the two files the run
    // wrote.
    const Case cases[] = {
        {"private folder of ours",
         [](const fs::path& d) {
             fs::create_directory(d);
             ::chmod(d.c_str(), 0700);
         },
         true},
        {"folder others can enter",
         [](const fs::path& d) {
             fs::create_directory(d);
             ::chmod(d.c_str(), 0755);
         },
         false},
        {"symbolic link to a folder",
         [&](const fs::path& d) {
             ::chmod(elsewhere.path().c_str(), 0700);
             fs::create_directory_symlink(elsewhere.path(), d);
         },
         false},
        {"a file", [](const fs::path& d) { std::ofstream(d) << "x"; }, false},
        {"folder holding go.mod already",
         [](const fs::path& d) {
             fs::create_directory(d);
             ::chmod(d.c_str(), 0700);
             std::ofstream(d / "go.mod") << "keep";
         },
         false},
    };
    for (const auto& c : cases) {
        // Read afresh for each case, so the case prepares exactly the name the next run will use.
        std::uint64_t n = go_module_run_detail::seq().load();
        fs::path dir = go_module_run_detail::module_dir(n);
        c.make(dir);
        auto r = go_module_run("package main\n", {});
        EXPECT_EQ(r.has_value(), c.runs) << c.name;
        if (r) {
            EXPECT_EQ(r->out, "go.mod\nmain.go\n") << c.name;
        }
        // What was there before survives; what the run made is gone.
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir))) << c.name;
        EXPECT_FALSE(fs::exists(dir / "main.go")) << c.name;
        if (std::string(c.name) == "folder holding go.mod already") {
            std::ifstream in(dir / "go.mod");
            std::string kept;
            in >> kept;
            EXPECT_EQ(kept, "keep");
        }
        // An empty target shows that nothing was written through the symbolic link.
        EXPECT_TRUE(fs::is_empty(elsewhere.path())) << c.name;
        std::error_code ec;
        // Clears what the case made before the next one; the error_code form does not throw when
        // nothing is there.
        fs::remove_all(dir, ec);
    }
}

TEST(GoModuleRun, EmptyTextGivesAnEmptyMainFile) {
    TempDir bin;
    write_script(bin.path() / "go", "wc -c < main.go\n");
    PathPrefix path(bin.path());
    auto r = go_module_run("", {});
    ASSERT_TRUE(r.has_value());
    // An empty text still gives a main.go, zero bytes long.
    EXPECT_EQ(r->out.find_first_not_of(' '), r->out.find('0'));
}

} // namespace
