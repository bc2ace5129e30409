// Report parsers of the outside tools, on recorded outputs.
#include <gtest/gtest.h>

#include "vor_diag/fixes.hpp"
#include "vor_diag/tools.hpp"

using namespace vor::diag;

namespace {

// Builds an expected Diagnostic with its columns given as character counts.
Diagnostic diag(std::uint64_t line, std::uint64_t s, std::uint64_t e, Severity sv, std::string m) {
    return Diagnostic{line, vor::core::CharCount{s}, vor::core::CharCount{e}, sv, std::move(m)};
}
constexpr auto W = Severity::Warning;
constexpr auto E = Severity::Error;

// Only "error", in any letter case, maps to Error; "errors", "fatal error" and the empty string
// fall back to Warning.
TEST(Sev, OnlyErrorInAnyCaseIsAnError) {
    EXPECT_EQ(sev("error"), E);
    EXPECT_EQ(sev("ERROR"), E);
    EXPECT_EQ(sev("eRrOr"), E);
    for (const char* level : {"warning", "info", "style", "errors", "", "fatal error", "erro"})
        EXPECT_EQ(sev(level), W) << level;
}

TEST(ParseShellcheck, RecordsFromARecordedReport) {
    // shellcheck 0.9 on "if true; then\n\techo $x\nfi\n".
    const std::string text = "if true; then\n\techo $x\nfi\n";
    // Lines become zero-based and messages gain "SC" and the code; level error gives Error and
    // info gives Warning. The first record's empty range, column 1 to 1, is widened to one
    // character.
    const std::string out =
        R"([{"file":"-","line":1,"endLine":1,"column":1,"endColumn":1,"level":"error","code":2148,"message":"Tips depend on target shell and yours is unknown. Add a shebang or a 'shell' directive.","fix":null},)"
        R"({"file":"-","line":2,"endLine":2,"column":14,"endColumn":16,"level":"info","code":2086,"message":"Double quote to prevent globbing and word splitting.","fix":null}])";
    auto list = parse_shellcheck(out, text);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], diag(0, 0, 1, E,
                            "SC2148: Tips depend on target shell and yours is unknown. Add a "
                            "shebang or a 'shell' directive."));
    // Column 14 lies after a tab (8 columns) and "echo ": character 6 of the line.
    EXPECT_EQ(list[1],
              diag(1, 6, 8, W, "SC2086: Double quote to prevent globbing and word splitting."));
}

TEST(ParseShellcheck, ElementRules) {
    struct Case {
        const char* out;
        std::vector<Diagnostic> want;
    };
    const std::string text = "abcdefghij\nklmnop\n";
    const Case cases[] = {
        {"not json", {}},
        {R"({"line":1})", {}},
        {"[]", {}},
        {R"([{"line":1,"code":5,"message":"m"}])", {}}, // no column
        {R"([{"line":1,"column":3,"message":"m"}])", {diag(0, 2, 3, W, "SC0: m")}},
        {R"([{"line":2,"column":2,"endColumn":5,"level":"warning","code":7,"message":"x"}])",
         {diag(1, 1, 4, W, "SC7: x")}},
        {R"([{"line":1,"column":4,"endColumn":2,"level":"ERROR","code":1}])",
         {diag(0, 3, 4, E, "SC1: ")}},
        {R"([{"line":1,"column":-1,"code":1},{"line":"1","column":1},{"line":1.5,"column":1}])",
         {}},
        {R"([{"line":0,"column":0,"code":1,"level":5,"message":7}])", {diag(0, 0, 1, W, "SC1: ")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_shellcheck(c.out, text), c.want) << c.out;
}

TEST(ParseShellcheck, LooksAtTheFirst200ElementsOnly) {
    std::string out = "[";
    for (int i = 0; i < 300; ++i) {
        if (i)
            out += ",";
        out += i < 10 ? R"({"column":1,"code":1})" : R"({"line":1,"column":1,"code":1})";
    }
    out += "]";
    // Only the first 200 elements are read, and the first 10 of them lack a line, so 190 records
    // come out of 300.
    EXPECT_EQ(parse_shellcheck(out, "x\n").size(), 190u);
}

TEST(ShellcheckColumns, TabStopsOfEight) {
    struct Case {
        const char* line;
        std::uint64_t column;
        std::optional<std::size_t> index;
    };
    // The column is one-based on screen, with tabs reaching the next multiple of 8. In "a\t\techo
    // $x" the tabs end at columns 8 and 16 and "echo " fills 17..21, so column 22 is "$", index 8.
    // The column just past the end is allowed ("abc" with 4 gives 3), but one further or column 0
    // gives none. Each "é" is one column though it is two bytes.
    const Case cases[] = {
        {"\techo $x", 1, 0},
        {"\techo $x", 9, 1},
        {"\techo $x", 14, 6},
        {"a\t\techo $x", 22, 8},
        {"abc", 4, 3},
        {"abc", 5, std::nullopt},
        {"abc", 0, std::nullopt},
        {"\xC3\xA9\xC3\xA9x", 3, 2},
        {"ab\tc", 9, 3},
        {"", 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shellcheck_char_index(c.line, c.column), c.index) << c.line << " " << c.column;
}

TEST(ParseRustc, RecordedReport) {
    const std::string err =
        R"({"$message_type":"diagnostic","message":"expected one of `.`, `;`, `?`, `else`, or an operator, found `}`","code":null,"level":"error","spans":[{"file_name":"<anon>","byte_start":54,"byte_end":55,"line_start":2,"line_end":2,"column_start":20,"column_end":21,"is_primary":true,"suggested_replacement":null,"suggestion_applicability":null,"expansion":null}],"children":[]})"
        "\n"
        R"({"$message_type":"diagnostic","message":"variable does not need to be mutable","level":"warning","spans":[{"file_name":"<anon>","byte_start":20,"byte_end":25,"line_start":1,"line_end":1,"column_start":21,"column_end":26,"is_primary":true}],"children":[{"message":"remove this `mut`","level":"help","spans":[{"file_name":"<anon>","byte_start":20,"byte_end":24,"line_start":1,"column_start":21,"column_end":25,"is_primary":true,"suggested_replacement":"","suggestion_applicability":"MachineApplicable"}]}]})"
        "\r\n"
        R"({"$message_type":"diagnostic","message":"aborting due to 1 previous error; 1 warning emitted","code":null,"level":"error","spans":[],"children":[]})"
        "\n";
    auto list = parse_rustc(err);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], diag(1, 19, 20, E,
                            "expected one of `.`, `;`, `?`, `else`, or an operator, found `}`"));
    EXPECT_EQ(list[1], diag(0, 20, 25, W, "variable does not need to be mutable"));
}

TEST(ParseRustc, LineRules) {
    struct Case {
        const char* line;
        std::vector<Diagnostic> want;
    };
    // Levels must be exactly "error" or "warning", unlike sev, so "Error", note and failure-note
    // are dropped. The message must be a string and spans an array. A column end that is missing
    // or equal to the start gives one character. A span with is_primary true wins over the first
    // span, but a flag that is not a boolean is ignored and the first span is used. A fractional
    // line number drops the message.
    const Case cases[] = {
        {"garbage", {}},
        {R"({"level":"failure-note","message":"m","spans":[{"line_start":1,"column_start":1}]})",
         {}},
        {R"({"level":"note","message":"m","spans":[{"line_start":1,"column_start":1}]})", {}},
        {R"({"level":"Error","message":"m","spans":[{"line_start":1,"column_start":1}]})", {}},
        {R"({"level":"error","message":5,"spans":[{"line_start":1,"column_start":1}]})", {}},
        {R"({"level":"error","message":"m","spans":{}})", {}},
        {R"({"level":"error","message":"m","spans":[{"line_start":3,"column_start":5,"column_end":5}]})",
         {diag(2, 4, 5, E, "m")}},
        {R"({"level":"warning","message":"m","spans":[{"line_start":3,"column_start":5}]})",
         {diag(2, 4, 5, W, "m")}},
        {R"({"level":"error","message":"m","spans":[{"line_start":1,"column_start":1,"column_end":9},{"line_start":4,"column_start":2,"column_end":3,"is_primary":true}]})",
         {diag(3, 1, 2, E, "m")}},
        {R"({"level":"error","message":"m","spans":[{"line_start":1,"column_start":1,"is_primary":1},{"line_start":4,"column_start":2,"is_primary":"true"}]})",
         {diag(0, 0, 1, E, "m")}},
        {R"({"level":"error","message":"m","spans":[{"line_start":1.0,"column_start":1}]})", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_rustc(c.line), c.want) << c.line;
}

TEST(ParseClang, LineRules) {
    struct Case {
        const char* err;
        std::vector<Diagnostic> want;
    };
    const Case cases[] = {
        {"<stdin>:2:12: error: expected ';' at end of declaration\n  int x = 1\n           ^\n",
         {diag(1, 11, 12, E, "expected ';' at end of declaration")}},
        {"<stdin>:3:1: warning: a: b: c  \n", {diag(2, 0, 1, W, "a: b: c")}},
        {"<stdin>:1:1: fatal error: 'x.h' file not found\n", {}},
        {"<stdin>:1:1: note: here\n", {}},
        {"<stdin>:1:1: error\n", {}},
        {"<stdin>: +4 : 7 : error : spaced\r\n", {diag(3, 6, 7, E, "spaced")}},
        {"<stdin>:-4:7: error: m\n<stdin>:4:x: error: m\nfoo.c:1:1: error: m\n", {}},
        {"<stdin>:0:0: error: m", {diag(0, 0, 0, E, "m")}},
        {"<stdin>:99999999999999999999:1: error: m\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_clang(c.err, ""), c.want) << c.err;
}

TEST(ParseGoVet, LineRules) {
    struct Case {
        const char* err;
        std::vector<Diagnostic> want;
    };
    // Lines that start with "vet: " are errors and other lines are warnings, and "./main.go" and
    // "main.go" both name this buffer. A line with no colon after the column is skipped, but an
    // empty message is kept. Other files, package headers and "vet:" with no space give nothing.
    const Case cases[] = {
        {"# vorpane_buffer\nvet: ./main.go:6:2: x declared but not used\n",
         {diag(5, 1, 2, E, "x declared but not used")}},
        {"./main.go:6:2: fmt.Printf format %d has arg \"s\" of wrong type string\n",
         {diag(5, 1, 2, W, "fmt.Printf format %d has arg \"s\" of wrong type string")}},
        {"main.go:6:2: m\n", {diag(5, 1, 2, W, "m")}},
        {"main.go:6:2\n", {}},
        {"main.go:6:2:\n", {diag(5, 1, 2, W, "")}},
        {"./other.go:1:1: m\nvet: other.go:1:1: m\n# pkg\n", {}},
        {"vet:./main.go:1:1: m\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_go_vet(c.err, ""), c.want) << c.err;
}

// clang and go count bytes; the marks count characters of the line: after an emoji, a CJK
// Extension B character or a combining mark, "os" is still where the mark points.
TEST(Parsers, ByteColumnsBecomeCharacterColumns) {
    struct Case {
        std::string line;
        std::uint64_t chars; // the character column of "os"
    };
    // A four-byte emoji or CJK character counts as one character, so the byte column of "os" is
    // three more than its character column. The combining accent is two bytes and a character of
    // its own, so "e" plus the mark is two characters and the byte column is one more.
    const Case cases[] = {
        {"s = \"\xF0\x9F\x98\x80\"; import os", 16},
        {"t = \"\xF0\xA0\x80\x80\"; import os", 16},
        {"u = \"e\xCC\x81\"; import os", 17},
        {"plain; import os", 14},
    };
    for (const Case& c : cases) {
        std::string text = "first line\n" + c.line + "\n";
        // find gives a zero-based byte offset, and the tools' columns are one-based.
        std::string byte_col = std::to_string(c.line.find("os") + 1);
        auto clang = parse_clang("<stdin>:2:" + byte_col + ": error: m\n", text);
        auto go = parse_go_vet("./main.go:2:" + byte_col + ": m\n", text);
        ASSERT_EQ(clang.size(), 1u) << c.line;
        ASSERT_EQ(go.size(), 1u) << c.line;
        for (const Diagnostic& d : {clang[0], go[0]}) {
            EXPECT_EQ(d.line, 1u);
            EXPECT_EQ(d.start_col, vor::core::CharCount{c.chars}) << c.line;
            EXPECT_EQ(d.end_col, vor::core::CharCount{c.chars + 1}) << c.line;
        }
    }
    // A byte column inside a character stands for that character, which the mark then covers.
    auto inside = parse_clang("<stdin>:1:3: error: m\n", "a\xF0\x9F\x98\x80"
                                                         "b");
    ASSERT_EQ(inside.size(), 1u);
    // Byte index 2 falls inside the emoji, which takes bytes 1..4 and is character 1.
    EXPECT_EQ(inside[0].start_col, vor::core::CharCount{1});
    EXPECT_EQ(inside[0].end_col, vor::core::CharCount{2});
}

TEST(Parsers, StopAt200Records) {
    std::string clang, go, rustc;
    for (int i = 0; i < 250; ++i) {
        clang += "<stdin>:1:1: error: m\n";
        go += "main.go:1:1: m\n";
        rustc += R"({"level":"error","message":"m","spans":[{"line_start":1,"column_start":1}]})"
                 "\n";
    }
    // Each parser stops after 200 of the 250 records.
    EXPECT_EQ(parse_clang(clang, "").size(), 200u);
    EXPECT_EQ(parse_go_vet(go, "").size(), 200u);
    EXPECT_EQ(parse_rustc(rustc).size(), 200u);
}

// ---- fix parsers ----

TEST(ParseRustcFixes, ChildrenSpansOnly) {
    // Only spans inside children count, and only for <anon> or <stdin>, with a non-negative start,
    // a string replacement and MachineApplicable. The top-level span, lib.rs, MaybeIncorrect, the
    // start of -1, the null replacement, spans that are not an array and the line that is not JSON
    // are all passed over.
    const std::string err =
        R"({"level":"warning","spans":[{"file_name":"<anon>","byte_start":1,"byte_end":2,"suggested_replacement":"top","suggestion_applicability":"MachineApplicable"}],)"
        R"("children":[{"spans":[{"file_name":"<anon>","byte_start":20,"byte_end":24,"suggested_replacement":"","suggestion_applicability":"MachineApplicable"},)"
        R"({"file_name":"<stdin>","byte_start":30,"byte_end":30,"suggested_replacement":"x","suggestion_applicability":"MachineApplicable"}]}]})"
        "\n"
        R"({"children":[{"spans":[{"file_name":"lib.rs","byte_start":1,"byte_end":2,"suggested_replacement":"a","suggestion_applicability":"MachineApplicable"}]}]})"
        "\n"
        R"({"children":[{"spans":[{"file_name":"<anon>","byte_start":1,"byte_end":2,"suggested_replacement":"a","suggestion_applicability":"MaybeIncorrect"},)"
        R"({"file_name":"<anon>","byte_start":-1,"byte_end":2,"suggested_replacement":"a","suggestion_applicability":"MachineApplicable"},)"
        R"({"file_name":"<anon>","byte_start":1,"byte_end":2,"suggested_replacement":null,"suggestion_applicability":"MachineApplicable"}]},{"spans":5}]})"
        "\nnot json\n";
    auto parsed = parse_rustc_fixes(err);
    // findings counts messages that gave at least one replacement: the first message gives two and
    // the others give none.
    EXPECT_EQ(parsed.findings, 1u);
    EXPECT_EQ(parsed.replacements, (std::vector<Replacement>{{"", 20, 24}, {"x", 30, 30}}));
}

TEST(ParseClangFixits, LineRules) {
    const std::string text = "int main(void) {\n  int x = 1\n  return x;\n}\n";
    struct Case {
        const char* err;
        std::vector<Replacement> want;
    };
    const Case cases[] = {
        {"fix-it:\"<stdin>\":{2:12-2:12}:\";\"\n", {{";", 28, 28}}},
        {"fix-it:\"<stdin>\":{1:1-1:1}:\"\"", {{"", 0, 0}}},
        {"fix-it:\"<stdin>\":{1:0-1:2}:\"a\\\"b\\\\c\\nd\\te\\qf\"", {{"a\"b\\c\nd\teqf", 0, 1}}},
        {"fix-it:\"<stdin>\":{1:1-1:2}:\"ab\\\"", {{"ab", 0, 1}}},
        {"fix-it:\"<stdin>\":{1:1-1:2}:\"ab\\", {}},
        {"fix-it:\"other.c\":{1:1-1:1}:\"x\"", {}},
        {"fix-it:\"<stdin>\":{1:1-1:1}:\"x", {}},
        {"fix-it:\"<stdin>\":{1:1-1:1}:", {}},
        {"fix-it:\"<stdin>\":{1:1 1:1}:\"x\"", {}},
        {"fix-it:\"<stdin>\":{1-1:1}:\"x\"", {}},
        {"fix-it:\"<stdin>\":{a:1-1:1}:\"x\"", {}},
        {"fix-it:\"<stdin>\":{9:1-9:1}:\"x\"", {}},
        {"fix-it:\"<stdin>\":{5:1-5:1}:\"x\"", {{"x", 43, 43}}},
        {"fix-it:\"<stdin>\":{ +2 : 3 - 2:4}:\"x\"\r\n", {{"x", 19, 20}}},
    };
    for (const auto& c : cases) {
        auto parsed = parse_clang_fixits(c.err, text);
        EXPECT_EQ(parsed.replacements, c.want) << c.err;
        EXPECT_EQ(parsed.findings, c.want.size()) << c.err;
    }
    EXPECT_TRUE(parse_clang_fixits("fix-it:\"<stdin>\":{2:1-2:1}:\"x\"", "").replacements.empty());
    EXPECT_EQ(parse_clang_fixits("fix-it:\"<stdin>\":{1:1-1:1}:\"x\"", "").replacements.size(), 1u);
}

TEST(ParseShellcheckFixes, PositionsAndCounts) {
    const std::string text = "if true; then\n\techo $x\nfi\n";
    // Recorded: SC2086 quoting $x on the tab-indented line.
    const std::string out =
        R"([{"line":2,"column":14,"code":2086,"fix":{"replacements":[{"column":14,"endColumn":14,"endLine":2,"insertionPoint":"afterEnd","line":2,"precedence":10,"replacement":"\""},{"column":16,"endColumn":16,"endLine":2,"insertionPoint":"beforeStart","line":2,"precedence":10,"replacement":"\""}]}},)"
        R"({"line":1,"fix":null},)"
        R"({"line":1,"fix":{"replacements":[{"column":0,"endColumn":1,"endLine":1,"line":1,"replacement":"a"},{"column":1,"endColumn":2,"endLine":1,"line":1,"replacement":"I"}]}},)"
        R"({"line":3,"fix":{"replacements":[{"column":4,"endColumn":4,"endLine":3,"line":3,"replacement":"x"},{"column":1,"endColumn":1,"endLine":9,"line":9,"replacement":"x"}]}},)"
        R"({"line":3,"fix":{"replacements":[{"column":1,"endColumn":1,"endLine":3,"line":3}]}}])";
    auto parsed = parse_shellcheck_fixes(out, text);
    EXPECT_EQ(parsed.findings, 2u);
    EXPECT_EQ(parsed.replacements,
              (std::vector<Replacement>{{"\"", 20, 20}, {"\"", 22, 22}, {"I", 0, 1}}));
    auto [fixed, applied] = apply_replacements(text, parsed.replacements);
    EXPECT_EQ(fixed, "If true; then\n\techo \"$x\"\nfi\n");
    // Three replacements applied give a count of 3.
    EXPECT_EQ(applied, 3u);
    // A report that is not an array, or not JSON, gives no findings.
    EXPECT_EQ(parse_shellcheck_fixes("{}", text).findings, 0u);
    EXPECT_EQ(parse_shellcheck_fixes("nope", text).findings, 0u);
}

TEST(ParseShellcheckFixes, EndOfTextWithoutLineBreakIsAPosition) {
    auto parsed = parse_shellcheck_fixes(
        R"([{"fix":{"replacements":[{"line":1,"column":4,"endLine":1,"endColumn":4,"replacement":"!"}]}}])",
        "abc");
    // Column 4 of "abc", which has no line break, is the end of the text, offset 3.
    EXPECT_EQ(parsed.replacements, (std::vector<Replacement>{{"!", 3, 3}}));
}

TEST(ParseGoVetFixes, FirstFixOfEachFinding) {
    const std::string report = R"J({
      "vorpane_buffer": {
        "stringintconv": [
          {"posn": "/tmp/x/main.go:7:14", "message": "m",
           "suggested_fixes": [
             {"message": "first", "edits": [{"filename": "/tmp/x/main.go", "start": 70, "end": 79, "new": "string(rune(n))"},
                                            {"filename": "/tmp/x/other.go", "start": 1, "end": 2, "new": "y"}]},
             {"message": "second", "edits": [{"filename": "/tmp/x/main.go", "start": 1, "end": 2, "new": "z"}]}]},
          {"posn": "p", "message": "no fix"},
          {"posn": "p", "suggested_fixes": []},
          {"posn": "p", "suggested_fixes": [{"edits": [{"filename": "main.go", "start": 5, "end": 5}]}]},
          {"posn": "p", "suggested_fixes": [{"edits": [{"filename": "xmain.go", "start": -5, "end": 5}]}]}
        ],
        "other": {}
      },
      "broken": 5
    })J";
    // Only the first suggested fix of each finding is read, and its edit on other.go is skipped.
    // An edit with no new text inserts an empty string, and the edit starting at -5 is dropped.
    // Findings without fixes, the package with no findings and the non-object value give nothing,
    // so findings counts the two that gave a replacement.
    auto parsed = parse_go_vet_fixes(report);
    EXPECT_EQ(parsed.findings, 2u);
    EXPECT_EQ(parsed.replacements,
              (std::vector<Replacement>{{"string(rune(n))", 70, 79}, {"", 5, 5}}));
    // An array or empty text instead of an object gives no findings.
    EXPECT_EQ(parse_go_vet_fixes("[]").findings, 0u);
    EXPECT_EQ(parse_go_vet_fixes("").findings, 0u);
}

} // namespace
