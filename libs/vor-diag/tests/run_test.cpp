// Diagnostics runs per language, with the real outside tools when they are installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <sys/stat.h>

#include "tool_env.hpp"
#include "vor_diag/fix.hpp"
#include "vor_diag/run.hpp"
#include "vor_diag/tools.hpp"

using namespace vor::diag;
using namespace vor::diag::testing;
using vor::core::Language;
using vor::core::diagnostic::Severity;

namespace {

// Exercises the per-language entry points: covers, run_with (a language plus a LintConfig),
// fix_with, and run, which reads the settings file under HOME. Python always yields a list. Shell,
// Rust, C, C++ and Go need shellcheck, rustc, clang or go on PATH, so those tests skip when the
// program is absent. run_with gives no value at all when PATH finds none of them. Several tests
// change PATH, TMPDIR or HOME with setenv and put them back afterwards, so the process environment
// is state shared between calls. fix_with_rust_probe runs a Rust fix on a small function and
// reports whether a result came back.
bool fix_with_rust_probe() {
    return fix_with(Language::Rust, "pub fn f() -> i32 { let mut x = 1; x }\n", {}).has_value();
}

// Only disabled is set; the line length stays at its default.
LintConfig with_disabled(std::vector<std::string> d) {
    LintConfig c;
    c.disabled = std::move(d);
    return c;
}

TEST(Covers, TheSixLanguages) {
    for (int n = 0; n < vor::core::language::language_count; ++n) {
        auto l = static_cast<Language>(n);
        bool want = l == Language::Python || l == Language::Shell || l == Language::Rust ||
                    l == Language::Go || l == Language::C || l == Language::Cpp;
        EXPECT_EQ(covers(l), want) << n;
    }
    // A value cast from 40, not one of the six, is not covered either.
    EXPECT_FALSE(covers(static_cast<Language>(40)));
}

TEST(RunWith, UncoveredLanguagesGiveNone) {
    for (Language l :
         {Language::Markdown, Language::Json, Language::PlainText, Language::TypeScript})
        EXPECT_FALSE(run_with(l, "x", {}).has_value());
}

TEST(RunWith, PythonAlwaysGivesAListAndDisabledFilters) {
    // An engaged but empty optional means the run happened and found nothing, unlike nullopt,
    // which means no run.
    auto clean = run_with(Language::Python, "x = 1\n", {});
    ASSERT_TRUE(clean);
    EXPECT_TRUE(clean->empty());
    auto found = run_with(Language::Python, "import os\nx=1\n", {});
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2u);
    EXPECT_EQ((*found)[0].message, "F401: 'os' imported but unused");
    EXPECT_EQ((*found)[0].severity, Severity::Error);
    // "import os" gives F401 and "x=1" gives an E2 finding, so disabling "F" and "E2" removes
    // both.
    auto none_left = run_with(Language::Python, "import os\nx=1\n", with_disabled({"F", "E2"}));
    ASSERT_TRUE(none_left);
    EXPECT_TRUE(none_left->empty());
}

TEST(RunWith, ShellWithShellcheck) {
    if (!have_program("shellcheck"))
        GTEST_SKIP() << "shellcheck is not installed";
    const std::string script = "#!/bin/sh\nif true; then\n\techo $x\nfi\n";
    auto list = run_with(Language::Shell, script, {});
    ASSERT_TRUE(list);
    bool quoted = false;
    for (const auto& d : *list) {
        if (d.message.starts_with("SC2086: ")) {
            quoted = true;
            EXPECT_EQ(d.line, 2u);
            EXPECT_EQ(d.start_col, vor::core::CharCount{6}); // after the tab and "echo "
        }
    }
    EXPECT_TRUE(quoted);
    auto silenced = run_with(Language::Shell, script, with_disabled({"SC"}));
    ASSERT_TRUE(silenced);
    EXPECT_TRUE(silenced->empty());
    auto clean = run_with(Language::Shell, "#!/bin/sh\necho hi\n", {});
    ASSERT_TRUE(clean);
    EXPECT_TRUE(clean->empty());
}

TEST(RunWith, MissingProgramsGiveNone) {
    TempDir empty;
    const char* old = std::getenv("PATH");
    std::string saved = old ? old : "";
    ::setenv("PATH", empty.path().c_str(), 1);
    for (Language l : {Language::Shell, Language::Rust, Language::C, Language::Cpp, Language::Go})
        EXPECT_FALSE(run_with(l, "x", {}).has_value()) << static_cast<int>(l);
    ::setenv("PATH", saved.c_str(), 1);
}

TEST(RunWith, RustWithRustc) {
    if (!have_program("rustc"))
        GTEST_SKIP() << "rustc is not installed";
    auto list = run_with(Language::Rust, "fn f() -> i32 { let mut x = 5; x }\n", {});
    ASSERT_TRUE(list);
    ASSERT_FALSE(list->empty());
    EXPECT_EQ((*list)[0].message, "variable does not need to be mutable");
    EXPECT_EQ((*list)[0].severity, Severity::Warning);
    EXPECT_EQ((*list)[0].line, 0u);
    // A message whose text before the first colon holds a blank is never silenced.
    auto kept = run_with(Language::Rust, "fn f() -> i32 { let mut x = 5; x }\n",
                         with_disabled({"variable"}));
    ASSERT_TRUE(kept);
    // The same count as the unfiltered run shows no finding was removed.
    EXPECT_EQ(kept->size(), list->size());
}

// rustc renames its output over the output path: it must never be pointed at /dev/null.
TEST(RunWith, RustcLeavesTheNullDeviceAndNoFolderBehind) {
    if (!have_program("rustc"))
        GTEST_SKIP() << "rustc is not installed";
    // A temporary directory of this test's own, to see what the runs leave in it.
    TempDir tmp;
    const char* old = std::getenv("TMPDIR");
    // TMPDIR is kept as an optional, so an unset variable is unset again afterwards rather than
    // set to an empty string.
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    bool diagnosed = run_with(Language::Rust, "pub fn f() -> i32 { 1 }\n", {}).has_value();
    bool fixed = fix_with_rust_probe();
    // Checked after both the diagnostic run and the fix, before TMPDIR is restored.
    bool empty = std::filesystem::is_empty(tmp.path());
    if (saved)
        ::setenv("TMPDIR", saved->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_TRUE(diagnosed);
    EXPECT_TRUE(fixed);
    EXPECT_TRUE(empty) << "the rustc output folders are removed";
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null is no longer a character device";
    // The argument list built for any output folder must not name the null device.
    auto args = rustc_args("/some/dir/out");
    EXPECT_EQ(std::find(args.begin(), args.end(), "/dev/null"), args.end());
}

TEST(RunWith, CAndCppWithClangDespiteTheFailureStatus) {
    if (!have_program("clang"))
        GTEST_SKIP() << "clang is not installed";
    auto c = run_with(Language::C, "int main(void) {\n  int x = 1\n  return x;\n}\n", {});
    ASSERT_TRUE(c);
    ASSERT_FALSE(c->empty());
    EXPECT_EQ((*c)[0].line, 1u);
    EXPECT_EQ((*c)[0].severity, Severity::Error);
    EXPECT_EQ((*c)[0].message, "expected ';' at end of declaration");
    auto cpp = run_with(Language::Cpp, "class A { public: int f() { return 1; } };\n", {});
    ASSERT_TRUE(cpp);
    EXPECT_TRUE(cpp->empty());
    auto cpp_err = run_with(Language::Cpp, "int f() { return nullptr_t(); }\n", {});
    ASSERT_TRUE(cpp_err);
    EXPECT_FALSE(cpp_err->empty());
}

TEST(RunWith, GoWithGoVet) {
    if (!have_program("go"))
        GTEST_SKIP() << "go is not installed";
    auto list = run_with(Language::Go, "package main\n\nfunc main() {\n\tx := 1\n}\n", {});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].line, 3u);
    EXPECT_EQ((*list)[0].severity, Severity::Error);
    const std::string printf_text =
        "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt.Printf(\"%d\\n\", \"s\")\n}\n";
    auto printf_list = run_with(Language::Go, printf_text, {});
    ASSERT_TRUE(printf_list);
    // On a wrong count, the raw go vet output from go_module_run is printed before the fatal
    // assertion below stops the test.
    if (printf_list->size() != 1u) {
        auto raw = go_module_run(printf_text, go_vet_args());
        ADD_FAILURE() << "go vet said: out=[" << (raw ? raw->out : "none") << "] err=["
                      << (raw ? raw->err : "none") << "]";
    }
    ASSERT_EQ(printf_list->size(), 1u);
    EXPECT_EQ((*printf_list)[0].severity, Severity::Warning);
    EXPECT_EQ((*printf_list)[0].line, 5u);
}

TEST(Run, ReadsTheSettingsFileAfresh) {
    TempDir home;
    const char* old = std::getenv("HOME");
    std::string saved = old ? old : "";
    ::setenv("HOME", home.path().c_str(), 1);
    // The settings are read from .vorpane/settings.json under HOME, which points at a temporary
    // directory here.
    std::filesystem::create_directories(home.path() / ".vorpane");
    // 5 + 40 + 1 characters make 46.
    std::string line = "x = '" + std::string(40, 'a') + "'\n"; // 46 characters
    auto write = [&](const char* lint) {
        std::ofstream(home.path() / ".vorpane" / "settings.json") << lint;
    };
    // A lineLength of 30 is raised to 40, as the expected "46 > 40" message shows, and having a
    // length set turns E501 on.
    write(R"({"lint": {"lineLength": 30}})");
    auto short_limit = run(Language::Python, line);
    // The file is rewritten between the two calls, and the second result is empty, so each run
    // call reads the file again.
    write(R"({"lint": {"lineLength": 30, "disabled": ["E5"]}})");
    auto silenced = run(Language::Python, line);
    ::setenv("HOME", saved.c_str(), 1);
    ASSERT_TRUE(short_limit && silenced);
    ASSERT_EQ(short_limit->size(), 1u);
    EXPECT_EQ((*short_limit)[0].message, "E501: line too long (46 > 40 characters)");
    EXPECT_TRUE(silenced->empty());
}

} // namespace
