/*
 * Tests which external formatter each language gets and how run_external reports a run. The Stubs
 * fixture writes small shell scripts into a fresh folder put first on PATH, so programs are found
 * by name. Each outcome is turned into one string and compared: output, error messages, exit
 * status, invalid UTF-8, missing or non-executable programs, the output cap, traffic both ways and
 * timeouts.
 */
#include "vor_format/external.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace vor::format::external;
using vor::core::Language;
namespace fs = std::filesystem;

TEST(ExternalTool, Table) {
    struct Case {
        Language language;
        const char* program;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {Language::TypeScript, "prettier", {"--stdin-filepath", "a.css"}},
        {Language::TypeScriptReact, "prettier", {"--stdin-filepath", "a.css"}},
        {Language::JavaScript, "prettier", {"--stdin-filepath", "a.css"}},
        {Language::JavaScriptReact, "prettier", {"--stdin-filepath", "a.css"}},
        {Language::Css, "prettier", {"--stdin-filepath", "a.css"}},
        {Language::Scss, "prettier", {"--stdin-filepath", "a.css"}},
        {Language::Python, "ruff", {"format", "-"}},
        {Language::Rust, "rustfmt", {"--edition", "2021"}},
        {Language::Go, "gofmt", {}},
    };
    int with_tool = 0;
    // Walks every language by its index, so a language with no row in cases must get no tool at
    // all.
    for (int i = 0; i < vor::core::language::language_count; ++i) {
        auto language = static_cast<Language>(i);
        // The same file name goes to every language; prettier's arguments carry it as given, which
        // is why even the TypeScript rows expect "a.css".
        auto tool = external_tool(language, "a.css");
        const Case* expected = nullptr;
        for (const auto& c : cases)
            if (c.language == language)
                expected = &c;
        if (!expected) {
            EXPECT_FALSE(tool.has_value()) << i;
            continue;
        }
        ++with_tool;
        ASSERT_TRUE(tool.has_value()) << i;
        EXPECT_EQ(tool->program, expected->program);
        EXPECT_EQ(tool->args, expected->args);
    }
    EXPECT_EQ(with_tool, 9);
    // The file name is copied as given, also when empty.
    EXPECT_EQ(external_tool(Language::Css, "")->args,
              (std::vector<std::string>{"--stdin-filepath", ""}));
}

// Stub programs in a folder put first on PATH.
class Stubs : public ::testing::Test {
  protected:
    fs::path dir;
    std::string old_path;

    void SetUp() override {
        char tmpl[] = "/tmp/vor-format-stubs-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
    }
    // PATH is put back before the folder goes, so later tests never look for programs in it; a
    // failed removal is ignored through ec.
    void TearDown() override {
        ::setenv("PATH", old_path.c_str(), 1);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Writes a shell script and sets its mode; 0644 leaves it without execute permission, as
    // not_exec needs.
    void stub(const std::string& name, const std::string& script, mode_t mode = 0755) {
        std::ofstream(dir / name) << "#!/bin/sh\n" << script << "\n";
        ::chmod((dir / name).c_str(), mode);
    }
    // One string per outcome lets each case be a single comparison.
    static std::string failure(const vor::Result<std::string, ExternalError>& r) {
        if (r.ok())
            return "ok: " + r.value();
        return r.error().kind == ExternalError::Kind::NotFound ? "not found"
                                                               : "failed: " + r.error().message;
    }
};

TEST_F(Stubs, OutcomesOfARun) {
    stub("upper", "tr a-z A-Z");
    stub("warns", "cat; echo 'just a warning' >&2");
    stub("silent", "cat >/dev/null");
    stub("blank_error", "printf '\\n  \\t\\n' >&2; exit 1");
    stub("says_why", "printf '  \\nbad input at 1:2\\n\\n' >&2; echo ignored; exit 2");
    stub("killed", "kill -9 $$");
    stub("no_read", "echo early; exit 0");
    stub("bad_utf8", "printf 'a\\377b\\303'");
    // Prints the byte count of its input; "0" for empty input needs the input to be closed, else
    // wc would wait.
    stub("count_input", "wc -c | tr -d ' \\n'");
    stub("not_exec", "cat", 0644);
    stub("floods", "yes");
    stub("floods_errors", "yes >&2; exit 1");

    struct Case {
        const char* program;
        std::string input;
        std::string expected;
    };
    // says_why shows the message is the error output with blanks trimmed from both ends, standard
    // output ignored; blank_error, with only blanks there, gets the generic message.
    const Case cases[] = {
        {"upper", "abc\n", "ok: ABC\n"},
        {"warns", "keep  \n", "ok: keep  \n"},
        // Nothing printed for a text with content would empty the document: a failure.
        {"silent", "x", "failed: formatter printed nothing for a non-empty text"},
        {"silent", "\n \t\n", "ok: "},
        {"silent", "", "ok: "},
        {"blank_error", "x", "failed: formatter exited non-zero"},
        {"says_why", "x", "failed: bad input at 1:2"},
        {"killed", "x", "failed: formatter exited non-zero"},
        {"no_read", std::string(1 << 20, 'x'), "ok: early\n"},
        {"bad_utf8", "",
         "ok: a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"count_input", "", "ok: 0"},
        {"does-not-exist-anywhere", "x", "not found"},
        {"not_exec", "x", "failed: Permission denied (os error 13)"},
        {"floods", "x", "failed: stopped after more than 8 MB of output"},
        {"floods_errors", "x", "failed: stopped after more than 8 MB of output"},
    };
    // no_read's 1 MiB input, which the program never reads, must not turn its clean exit into a
    // failure.
    for (const auto& c : cases)
        EXPECT_EQ(failure(run_external(c.program, {}, c.input)), c.expected) << c.program;
}

TEST_F(Stubs, ArgumentsAndLargeTrafficBothWays) {
    stub("echo_args", "printf '%s|' \"$@\"");
    // Each argument arrives as one argv entry, with no shell splitting: the blank in "a b.ts" and
    // the empty last argument survive.
    EXPECT_EQ(failure(run_external("echo_args", {"--stdin-filepath", "a b.ts", ""}, "")),
              "ok: --stdin-filepath|a b.ts||");

    // More than a pipe buffer each way, output written while input is still coming.
    stub("big_cat", "cat; head -c 1100000 /dev/zero | tr '\\0' e >&2");
    // Over 1 MiB of input while the stub also writes 1,100,000 bytes to standard error; only
    // writing and reading both ways at once keeps either side from blocking.
    std::string input;
    for (int i = 0; i < 150000; ++i)
        input += "line " + std::to_string(i) + "\n";
    ASSERT_GT(input.size(), 1u << 20);
    auto r = run_external("big_cat", {}, input);
    ASSERT_TRUE(r.ok()) << failure(r);
    EXPECT_EQ(*r, input);
}

TEST_F(Stubs, HungProgramIsKilledWithItsChildren) {
    fs::path marker = dir / "child-alive";
    // The child outlives its parent unless the whole process group is killed.
    stub("hangs", "(sleep 3; touch '" + marker.string() + "') & sleep 60");
    // The deadline is 500 ms against the stub's 60 s sleep; the ten-second bound shows the run
    // does not wait for the program.
    auto started = std::chrono::steady_clock::now();
    auto r = run_external("hangs", {}, "x", std::chrono::milliseconds(500));
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(failure(r), "failed: timed out after 500 ms");
    EXPECT_LT(took, std::chrono::seconds(10));
    ::sleep(4);
    EXPECT_FALSE(fs::exists(marker)) << "a child of the hung program survived";

    auto whole = run_external("hangs", {}, "", std::chrono::milliseconds(1000));
    EXPECT_EQ(failure(whole), "failed: timed out after 1 s");

    // The limit counts after the program has closed its outputs too.
    stub("closes_outputs", "exec >&- 2>&-; sleep 60");
    // Closed outputs give end of file on both pipes, yet the run keeps waiting on the process
    // under the same deadline.
    auto closed = run_external("closes_outputs", {}, "x", std::chrono::milliseconds(500));
    EXPECT_EQ(failure(closed), "failed: timed out after 500 ms");
}
