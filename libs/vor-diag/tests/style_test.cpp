/*
 * Tests the style checker. `drift_marks` compares a text with its formatted form and returns one
 * warning per changed stretch, and `styles` says which languages take style marks. `style_with`
 * joins a formatter's drift marks with the engine's findings under a `LintConfig`. The
 * `FakeFormatters` fixture swaps PATH for a private folder, so no outside formatter is found
 * unless a test writes a fake one there, and its TearDown puts PATH back. Expected marks are built
 * with `warn` and printed through the `PrintTo` overload when a comparison fails.
 */
#include "vor_diag/style.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using vor::core::Language;
using vor::core::diagnostic::Diagnostic;
using vor::core::diagnostic::Severity;
using vor::diag::drift_marks;
using vor::diag::LintConfig;
using vor::diag::style_with;

namespace vor::core::diagnostic {
// Declared in the Diagnostic's own namespace so gtest finds it by argument-dependent lookup; a
// failed EXPECT_EQ then prints line, column range and message instead of raw bytes.
void PrintTo(const Diagnostic& d, std::ostream* os) {
    *os << "{" << d.line << ", " << d.start_col << ".." << d.end_col << ", " << d.message << "}";
}
} // namespace vor::core::diagnostic

namespace {

// The two messages `drift_marks` gives with "fmt" as the formatter name: `differs` for changed
// characters within a line, `breaks` where whole lines were inserted.
const std::string differs =
    "style: formatting differs (fmt formatting \u2014 Format Document fixes it)";
const std::string breaks =
    "style: line breaks differ here (fmt formatting \u2014 Format Document fixes it)";

// Columns are wrapped as CharCount because marks count characters, not bytes. The multi-byte case
// below expects 3..4 for "y" after "éé ", where byte offsets would be 5..6.
Diagnostic warn(std::uint64_t line, std::uint64_t start, std::uint64_t end,
                const std::string& msg) {
    return {line, vor::core::CharCount{start}, vor::core::CharCount{end}, Severity::Warning, msg};
}

// PATH holds only a folder of our own while a test runs: no outside formatter is found unless
// the test writes one there.
class FakeFormatters : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* p = std::getenv("PATH");
        saved_ = p ? p : "";
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("vorpane-style-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // PATH is replaced, not prefixed, so an installed prettier, rustfmt or gofmt cannot answer
        // in these tests.
        setenv("PATH", dir_.c_str(), 1);
    }
    void TearDown() override {
        // PATH is restored before the folder is removed; a PATH that was unset before the test
        // comes back as an empty one.
        setenv("PATH", saved_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }
    // A "prettier" that turns a leading tab into two spaces.
    void install_prettier() {
        auto path = dir_ / "prettier";
        // The script is a filter, reading the text on standard input and writing the result on
        // standard output. owner_all gives it the execute bit it needs to run.
        std::ofstream(path) << "#!/bin/sh\nexec /bin/sed 's/^\t/  /'\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    std::string saved_;
    std::filesystem::path dir_;
};

} // namespace

TEST(DriftMarks, Cases) {
    // One table row: a label for SCOPED_TRACE, the old text, its formatted form and the marks
    // expected, in order.
    struct Case {
        const char* name;
        std::string text, formatted;
        std::vector<Diagnostic> marks;
    };
    // Worked examples. For "say('hi');" against "say(\"hi\");" the shared start "say(" is 4
    // characters and the shared end ");" is 2, so old columns 4..8 are marked. For "aa" against
    // "aaa" the prefix is 2 and the suffix may not overlap it, so the mark is 2..3, one character
    // past the old line's end. An inserted blank line is marked on the old line that follows it,
    // with the line-break message.
    const Case cases[] = {
        {"equal but trailing newlines", "a\nb", "a\nb\n\n", {}},
        {"tab against two spaces", "if {\n\tx\n}\n", "if {\n  x\n}\n", {warn(1, 0, 1, differs)}},
        {"quotes around a word", "say('hi');\n", "say(\"hi\");\n", {warn(0, 4, 8, differs)}},
        {"only a character added", "ab\n", "abc\n", {warn(0, 2, 3, differs)}},
        {"repeated letters keep prefix and suffix apart",
         "aa\n",
         "aaa\n",
         {warn(0, 2, 3, differs)}},
        {"multi-byte characters count once",
         "\u00e9\u00e9 x\n",
         "\u00e9\u00e9 y\n",
         {warn(0, 3, 4, differs)}},
        {"blank line inserted between 3 and 4",
         "l0\nl1\nl2\nl3\nline4\nl5",
         "l0\nl1\nl2\nl3\n\nline4\nl5",
         {warn(4, 0, 5, breaks)}},
        {"insertion at the end marks the last line", "a\nb", "a\nb\nc", {warn(1, 0, 1, differs)}},
        {"lines appended after an empty last line", "a\n\n", "a\n\nz", {warn(0, 0, 1, differs)}},
        {"joined lines",
         "x = [\n1]\ny\n",
         "x = [1]\ny\n",
         {warn(0, 0, 5, differs), warn(1, 0, 2, differs)}},
        {"unequal replacement marks every old line",
         "a\nb c\nd\n",
         "a\nb\nc\nd\n",
         {warn(1, 0, 3, differs)}},
        // " x" against "x": the shared ending would leave nothing in front of it in "x", so the
        // whole old line is marked.
        {"equal counts pair line by line",
         "a\n x\n y\nb\n",
         "a\nx\ny\nb\n",
         {warn(1, 0, 2, differs), warn(2, 0, 2, differs)}},
        {"deleted blank line is one character wide",
         "a\n\n\nb\n",
         "a\n\nb\n",
         {warn(2, 0, 1, differs)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole vector is compared, so the count and order of marks both matter.
        EXPECT_EQ(drift_marks(c.text, c.formatted, "fmt"), c.marks);
    }
}

TEST(DriftMarks, InsertionAtTheStart) {
    auto marks = drift_marks("a\nb\n", "x\na\nb\n", "fmt");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0], warn(0, 0, 1, breaks));
}

TEST(DriftMarks, CappedAt200) {
    std::string text, formatted;
    for (int i = 0; i < 250; ++i) {
        text += "\tv" + std::to_string(i) + "\nkeep" + std::to_string(i) + "\n";
        formatted += "  v" + std::to_string(i) + "\nkeep" + std::to_string(i) + "\n";
    }
    auto marks = drift_marks(text, formatted, "fmt");
    ASSERT_EQ(marks.size(), 200u);
    EXPECT_EQ(marks.front().line, 0u);
    EXPECT_EQ(marks.back().line, 398u);
}

// `styles` decides which languages take style marks at all, whichever formatter would serve them.
TEST(StyleWith, LanguagesThatTakeMarks) {
    EXPECT_TRUE(vor::diag::styles(Language::Json));
    EXPECT_TRUE(vor::diag::styles(Language::Toml));
    EXPECT_TRUE(vor::diag::styles(Language::Markdown));
    EXPECT_TRUE(vor::diag::styles(Language::TypeScript));
    EXPECT_TRUE(vor::diag::styles(Language::Css));
    EXPECT_TRUE(vor::diag::styles(Language::Rust));
    EXPECT_TRUE(vor::diag::styles(Language::Go));
    EXPECT_FALSE(vor::diag::styles(Language::Python));
    EXPECT_FALSE(vor::diag::styles(Language::Yaml));
    EXPECT_FALSE(vor::diag::styles(Language::PlainText));
    EXPECT_FALSE(vor::diag::styles(Language::Shell));
}

// A text already in the pretty layout, lacking only the final "\n", gives an empty list: missing
// trailing newlines alone are not drift.
TEST(StyleWith, JsonAgainstTheBuiltInFormatter) {
    LintConfig config;
    auto clean = style_with(Language::Json, "a.json", "{\n  \"a\": 1\n}", config);
    ASSERT_TRUE(clean.has_value());
    EXPECT_TRUE(clean->empty());

    auto drift = style_with(Language::Json, "a.json", "{\n\t\"a\": 1\n}\n", config);
    ASSERT_TRUE(drift.has_value());
    ASSERT_EQ(drift->size(), 1u);
    EXPECT_EQ((*drift)[0].line, 1u);
    EXPECT_EQ((*drift)[0].message,
              "style: formatting differs (json formatting \u2014 Format Document fixes it)");

    // Text the JSON formatter rejects gives no result rather than marks, and so does Python, which
    // `styles` refuses.
    EXPECT_FALSE(style_with(Language::Json, "a.json", "{\"a\": ", config).has_value());
    EXPECT_FALSE(style_with(Language::Python, "a.py", "x=1\n", config).has_value());
}

// `style_off_langs` is matched against the language's display name exactly. "JSON" switches JSON
// off; "json" does not, so the compact text still draws marks.
TEST(StyleWith, StyleOffLanguagesByExactDisplayName) {
    LintConfig off;
    off.style_off_langs = {"JSON"};
    EXPECT_FALSE(style_with(Language::Json, "a.json", "{\"a\":1}", off).has_value());
    LintConfig lower;
    lower.style_off_langs = {"json"};
    auto marks = style_with(Language::Json, "a.json", "{\"a\":1}", lower);
    ASSERT_TRUE(marks.has_value());
    EXPECT_FALSE(marks->empty());
}

// CSS depends on the outside formatter alone, so without one there is no result at all. TypeScript
// still gets the engine's findings.
TEST_F(FakeFormatters, OutsideFormatterMissing) {
    LintConfig config;
    EXPECT_FALSE(style_with(Language::Css, "a.css", "a{color:red}", config).has_value());
    // The engine still answers for TypeScript.
    auto ts = style_with(Language::TypeScript, "a.ts", "const x = 1;\nif (x == 2) {}\n", config);
    ASSERT_TRUE(ts.has_value());
    ASSERT_EQ(ts->size(), 1u);
    EXPECT_EQ((*ts)[0].message, "noDoubleEquals: Use === instead of ==.");
    // A syntax error: no findings, and no formatter either.
    auto broken = style_with(Language::TypeScript, "a.ts", "let x = (;\n", config);
    // Text that does not parse gives an empty list, not a missing result.
    ASSERT_TRUE(broken.has_value());
    EXPECT_TRUE(broken->empty());
}

TEST_F(FakeFormatters, EngineFindingsComeFirstWithinThe200) {
    install_prettier();
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "debugger;\n";
    for (int i = 0; i < 100; ++i)
        text += "\tf();\n";
    auto marks = style_with(Language::TypeScript, "a.ts", text, LintConfig{});
    ASSERT_TRUE(marks.has_value());
    ASSERT_EQ(marks->size(), 200u);
    EXPECT_EQ((*marks)[149].message.substr(0, 11), "noDebugger:");
    EXPECT_EQ(
        (*marks)[150],
        warn(150, 0, 1,
             "style: formatting differs (prettier formatting \u2014 Format Document fixes it)"));
    EXPECT_EQ((*marks)[199].line, 199u);

    // Switched off for TypeScript: nothing at all, engine findings included.
    LintConfig off;
    off.style_off_langs = {"TypeScript"};
    // Switching TypeScript off removes the engine's findings as well as the drift marks.
    EXPECT_FALSE(style_with(Language::TypeScript, "a.ts", text, off).has_value());
    // Disabled rules drop out of the style marks too.
    LintConfig quiet;
    quiet.disabled = {"noDebugger"};
    auto drift_only = style_with(Language::TypeScript, "a.ts", text, quiet);
    ASSERT_TRUE(drift_only.has_value());
    // With noDebugger disabled, only the 100 drift marks of the tab lines remain.
    EXPECT_EQ(drift_only->size(), 100u);
}
