// Automatic fixes per language, with recorded reports and with the real tools when installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tool_env.hpp"
#include "vor/json.hpp"
#include "vor_diag/fix.hpp"
#include "vor_diag/tools.hpp"

using namespace vor::diag;
using namespace vor::diag::testing;
using vor::core::Language;

namespace {} // namespace

namespace vor::diag {
// gtest finds this PrintTo by argument-dependent lookup because it sits in FixResult's own
// namespace. A failed EXPECT_EQ then shows the text, the applied count and the syntax line,
// printed as null when there is none.
void PrintTo(const FixResult& r, std::ostream* os) {
    *os << "{text=\"" << r.text << "\", applied=" << r.applied
        << ", line=" << (r.syntax_error_line ? std::to_string(*r.syntax_error_line) : "null")
        << "}";
}
} // namespace vor::diag

namespace {

// For each of these languages fix_with gives an empty optional, not a result with zero fixes; the
// cast to int names the language in a failure.
TEST(FixWith, LanguagesWithoutAFixerGiveNone) {
    for (Language l :
         {Language::Yaml, Language::PlainText, Language::Markdown, Language::Json, Language::Css})
        EXPECT_FALSE(fix_with(l, "x", {}).has_value()) << static_cast<int>(l);
}

TEST(FixWith, JavaScriptAndTypeScript) {
    EXPECT_EQ(fix_with(Language::TypeScript, "let a = 1;\n", {}),
              (FixResult{"const a = 1;\n", 1, std::nullopt}));
    // Two fixes are counted in this JSX text: let becomes const and the doubled semicolon is
    // dropped.
    EXPECT_EQ(fix_with(Language::JavaScriptReact, "let a = <b/>;;\n", {}),
              (FixResult{"const a = <b/>;\n", 2, std::nullopt}));
    // A syntax error: unchanged, and no syntax line for these languages.
    EXPECT_EQ(fix_with(Language::JavaScript, "let a = (;\n", {}),
              (FixResult{"let a = (;\n", 0, std::nullopt}));
    // With useConst switched off the text is left as it is with a count of zero, so the disabled
    // list reaches this fixer.
    LintConfig config;
    config.disabled = {"useConst"};
    EXPECT_EQ(fix_with(Language::TypeScriptReact, "let a = 1;\n", config),
              (FixResult{"let a = 1;\n", 0, std::nullopt}));
}

TEST(FixWith, Python) {
    struct Case {
        const char* name;
        const char* text;
        FixResult want;
    };
    // In the first case the count is 3: the unused import is removed once, and the spaces around =
    // are added on both sides. The syntax line is zero-based, so 1 is "def f(:". The fourth case
    // shows that the line is given only when no fix was applied.
    const Case cases[] = {
        {"fixes applied (F401 once, E225 twice)", "import os\nx=1\n", {"x = 1\n", 3, std::nullopt}},
        {"nothing to fix", "x = 1\n", {"x = 1\n", 0, std::nullopt}},
        {"a syntax error and nothing fixable",
         "x = 1\ndef f(:\n    pass\ny = (\n",
         {"x = 1\ndef f(:\n    pass\ny = (\n", 0, 1}},
        {"a fix applied: no syntax line, whatever remains",
         "x=1\ndef f(:\n",
         {"x = 1\ndef f(:\n", 2, std::nullopt}},
        {"empty text", "", {"", 0, std::nullopt}},
    };
    for (const Case& c : cases) {
        auto r = fix_with(Language::Python, c.text, {});
        // ASSERT stops at a missing result, so the dereference below never runs on an empty
        // optional.
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(*r, c.want) << c.name << ": " << r->text;
    }
    // Rules switched off are not fixed.
    LintConfig off;
    off.disabled = {"E225"};
    auto kept = fix_with(Language::Python, "x=1\n", off);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->text, "x=1\n");
    EXPECT_EQ(kept->applied, 0u);
}

// Traced from the cases: unchanged text gives zero whatever the counts. With changed text the
// third argument is the count when it is nonzero, else the fourth. When both are zero the changed
// text is dropped and the original "ab" comes back.
TEST(ToolFixResult, CountRule) {
    EXPECT_EQ(tool_fix_result("ab", "aXb", 1, 2), (FixResult{"aXb", 1, std::nullopt}));
    EXPECT_EQ(tool_fix_result("ab", "aXb", 0, 2), (FixResult{"aXb", 2, std::nullopt}));
    EXPECT_EQ(tool_fix_result("ab", "ab", 3, 0), (FixResult{"ab", 0, std::nullopt}));
    EXPECT_EQ(tool_fix_result("ab", "aXb", 0, 0), (FixResult{"ab", 0, std::nullopt}));
}

TEST(GoVetReport, FromStandardOutputOrFromStandardError) {
    const std::string report = "{\n\t\"vorpane_buffer\": {\n\t\t\"printf\": []\n\t}\n}";
    EXPECT_EQ(go_vet_report(report, ""), report);
    // go 1.19: the report on standard error after the package line.
    std::string got = go_vet_report("", "# vorpane_buffer\n" + report);
    // On standard error only the object after the package line is cut out, so it parses on its
    // own; the mixed case shows that plain findings around it are left out too.
    auto v = vor::json::parse(got);
    ASSERT_TRUE(v.ok()) << got;
    EXPECT_TRUE(v->contains("vorpane_buffer"));
    // Plain findings around it.
    std::string mixed =
        go_vet_report("", "# vorpane_buffer\nvet: ./main.go:1:1: x\n" + report + "\n");
    EXPECT_TRUE(vor::json::parse(mixed).ok()) << mixed;
    // Findings with no JSON object at all give an empty string, not the findings text.
    EXPECT_EQ(go_vet_report("", "# vorpane_buffer\nvet: ./main.go:6:2: x declared but not used\n"),
              "");
}

// A fake go that answers with a recorded report on standard error, as go 1.19 does.
TEST(FixGo, RecordedReportOnStandardErrorIsApplied) {
    TempDir bin;
    // Through $(pwd), the edit names main.go in the folder the fake go runs in. It replaces bytes
    // 13..14, the "n" just after the 13 bytes of "package main\n". The exit status 1 shows the
    // report is used even when go fails.
    write_script(
        bin.path() / "go",
        "cat >&2 <<'X'\n# vorpane_buffer\n{\n\t\"vorpane_buffer\": {\n\t\t\"stringintconv\": [\n"
        "\t\t\t{\"posn\": \"main.go:7:14\", \"message\": \"m\", \"suggested_fixes\": "
        "[{\"message\": \"f\", "
        "\"edits\": [{\"filename\": \""
        "$(pwd)"
        "/main.go\", \"start\": 13, \"end\": 14, \"new\": \"rune(n)\"}]}]}\n"
        "\t\t]\n\t}\n}\nX\nexit 1\n");
    PathPrefix path(bin.path());
    auto r = fix_go("package main\nn\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (FixResult{"package main\nrune(n)\n", 1, std::nullopt}));
}

TEST(FixGo, WithoutGoGivesNone) {
    TempDir empty;
    const char* old = std::getenv("PATH");
    std::string saved = old ? old : "";
    ::setenv("PATH", empty.path().c_str(), 1);
    auto r = fix_with(Language::Go, "package main\n", {});
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(r.has_value());
}

TEST(FixWith, ShellWithShellcheckOnATabIndentedScript) {
    // Each real-tool test skips itself when the program is not found, so it passes on machines
    // without that tool.
    if (!have_program("shellcheck"))
        GTEST_SKIP() << "shellcheck is not installed";
    auto r =
        fix_with(Language::Shell, "#!/bin/sh\nif true; then\n\techo $x\n\t\techo $y\nfi\n", {});
    ASSERT_TRUE(r);
    // The tab before each echo does not shift the inserted quotes: both pairs land around the
    // variables, for two fixes.
    EXPECT_EQ(r->text, "#!/bin/sh\nif true; then\n\techo \"$x\"\n\t\techo \"$y\"\nfi\n");
    EXPECT_EQ(r->applied, 2u);
    EXPECT_FALSE(r->syntax_error_line);
    auto clean = fix_with(Language::Shell, "#!/bin/sh\necho hi\n", {});
    ASSERT_TRUE(clean);
    EXPECT_EQ(*clean, (FixResult{"#!/bin/sh\necho hi\n", 0, std::nullopt}));
    // Empty text still gives a result rather than none.
    auto empty = fix_with(Language::Shell, "", {});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text, "");
}

TEST(FixWith, RustWithRustc) {
    if (!have_program("rustc"))
        GTEST_SKIP() << "rustc is not installed";
    auto r = fix_with(Language::Rust, "pub fn f() -> i32 { let mut x = 5; x }\n", {});
    ASSERT_TRUE(r);
    // The needless mut is removed, one fix.
    EXPECT_EQ(r->text, "pub fn f() -> i32 { let x = 5; x }\n");
    EXPECT_EQ(r->applied, 1u);
}

TEST(FixWith, CWithClang) {
    if (!have_program("clang"))
        GTEST_SKIP() << "clang is not installed";
    auto r = fix_with(Language::C, "int main(void) {\n  int x = 1\n  return x;\n}\n", {});
    ASSERT_TRUE(r);
    // clang's fix-it adds the missing semicolon in C, and below it turns p.a into p->a on a
    // pointer in C++.
    EXPECT_EQ(r->text, "int main(void) {\n  int x = 1;\n  return x;\n}\n");
    EXPECT_EQ(r->applied, 1u);
    auto cpp = fix_with(Language::Cpp, "struct A { int a; };\nint f(A *p) { return p.a; }\n", {});
    ASSERT_TRUE(cpp);
    EXPECT_EQ(cpp->text, "struct A { int a; };\nint f(A *p) { return p->a; }\n");
}

TEST(FixWith, GoWithGoVet) {
    if (!have_program("go"))
        GTEST_SKIP() << "go is not installed";
    auto broken =
        fix_with(Language::Go, "package main\n\nfunc main() {\n\tx := 1\n\ty := 2\n}\n", {});
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->applied, 0u);
    EXPECT_EQ(broken->syntax_error_line, 3u);
    auto warning_only = fix_with(
        Language::Go,
        "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt.Printf(\"%d\\n\", \"s\")\n}\n", {});
    ASSERT_TRUE(warning_only);
    // A Printf argument of the wrong type is only a warning, so no syntax line is given.
    EXPECT_EQ(warning_only->applied, 0u);
    EXPECT_FALSE(warning_only->syntax_error_line);
}

TEST(FixWith, TwoConcurrentGoChecksUseTheirOwnFoldersAndLeaveNone) {
    if (!have_program("go"))
        GTEST_SKIP() << "go is not installed";
    // The counter is read first. The test expects each Go check to take the next number for its
    // own module folder, so the two checks raise it by two, and the folders for n and n+1 must be
    // gone once both threads are joined.
    std::uint64_t n = go_module_run_detail::seq().load();
    std::optional<FixResult> a, b;
    std::thread ta([&] { a = fix_with(Language::Go, "package main\n\nfunc main() {}\n", {}); });
    std::thread tb(
        [&] { b = fix_with(Language::Go, "package main\n\nfunc main() {\n\tz := 1\n}\n", {}); });
    ta.join();
    tb.join();
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->syntax_error_line);
    EXPECT_EQ(b->syntax_error_line, 3u);
    EXPECT_EQ(go_module_run_detail::seq().load(), n + 2);
    EXPECT_FALSE(std::filesystem::exists(go_module_run_detail::module_dir(n)));
    EXPECT_FALSE(std::filesystem::exists(go_module_run_detail::module_dir(n + 1)));
}

} // namespace
