// Hostile texts: deep nesting of every grammar's nesting constructs, floods of syntax errors,
// texts past the size limits. Each entry point (whole-text highlighting, syntax errors, the
// incremental analyzer) must come back with a result that describes the text, or with nothing
// (shown plain), and never crash.
#include <gtest/gtest.h>

#include "print.hpp"

#include "hostile_texts.hpp"

#include <functional>
#include <utility>

#include "vor_core/language.hpp"
#include "vor_syntax/diagnostics.hpp"
#include "vor_syntax/grammar.hpp"
#include "vor_syntax/highlighter.hpp"
#include "vor_syntax/incremental.hpp"
#include "vor_syntax/limits.hpp"

using namespace vor::syntax;
using vor::core::Language;
using vor::test::indented;
using vor::test::nest;
using vor::test::repeat;

namespace {

// One parameter of the suite: text is a generator so each large string is built only when its own
// case runs, and name doubles as the test name and the printed value.
struct Hostile {
    const char* name;
    const char* path; // its extension picks the language
    std::function<std::string()> text;
};

// Found by argument-dependent lookup in this anonymous namespace, so gtest prints only the case
// name on failure instead of dumping the parameter's bytes, which include a multi-kilobyte text
// generator.
void PrintTo(const Hostile& h, std::ostream* os) {
    *os << h.name;
}

// Depth for constructs whose levels need no indentation, so 3000 levels cost only a few bytes
// each; for example, ts_parens opens 3000 parentheses and closes them again.
constexpr std::size_t deep = 3000;
// Constructs whose every level adds a line of growing indentation: enough levels to pass the
// scanners' saved-state buffer (255 blocks for Markdown and YAML, 511 for Python).
constexpr std::size_t deep_indented = 700;

const Hostile hostile_texts[] = {
    {"ts_parens", "a.ts", [] { return nest("const x = ", "(", "1", ")", deep); }},
    {"ts_objects", "a.ts", [] { return nest("const x = ", "{a:", "1", "}", deep); }},
    {"ts_blocks", "a.ts", [] { return nest("", "{\n", "let a = 1;\n", "}\n", deep); }},
    {"ts_generics", "a.ts", [] { return nest("let x: ", "Array<", "number", ">", deep, ";\n"); }},
    {"ts_templates", "a.ts", [] { return nest("const s = ", "`${", "1", "}`", deep); }},
    {"ts_arrows", "a.ts", [] { return "const f = " + repeat("() => ", deep) + "1;\n"; }},
    {"tsx_elements", "a.tsx", [] { return nest("const e = ", "<a>", "x", "</a>", deep, ";\n"); }},
    {"js_calls", "a.js", [] { return nest("", "f(", "1", ")", deep); }},
    {"js_functions", "a.js", [] { return nest("", "function f() {\n", "", "}\n", deep); }},
    {"jsx_elements", "a.jsx", [] { return nest("const e = ", "<b>", "", "</b>", deep, ";\n"); }},
    {"json_arrays", "a.json", [] { return nest("", "[", "1", "]", deep); }},
    {"json_objects_lines", "a.json", [] { return nest("", "{\"a\":\n", "1", "}\n", deep); }},
    {"yaml_sequences", "a.yaml", [] { return repeat("- ", deep) + "x\n"; }},
    {"yaml_mappings", "a.yaml",
     [] { return indented("a:", deep_indented) + std::string(deep_indented, ' ') + "b: 1\n"; }},
    {"yaml_sequences_lines", "a.yaml",
     [] { return indented("-", deep_indented, 2) + std::string(deep_indented * 2, ' ') + "x\n"; }},
    {"yaml_flow", "a.yaml", [] { return nest("a: ", "[", "1", "]", deep); }},
    {"toml_arrays", "a.toml", [] { return nest("a = ", "[\n", "1", "]\n", deep); }},
    {"toml_inline_tables", "a.toml", [] { return nest("a = ", "{b=", "1", "}", deep); }},
    {"toml_dotted_key", "a.toml", [] { return repeat("a.", deep) + "a = 1\n"; }},
    {"css_blocks", "a.css", [] { return nest("", "a{", "color:red;", "}", deep); }},
    {"css_calc", "a.css", [] { return nest("a{width:calc(", "(", "1px", ")", deep, ");}\n"); }},
    {"scss_blocks", "a.scss", [] { return nest("", "a {\n", "b: c;\n", "}\n", deep); }},
    {"python_blocks", "a.py",
     [] {
         // The final statement is indented by deep_indented spaces, so it sits inside all 700 "if"
         // levels and every one of them stays open to the end of the text.
         return indented("if 1:", deep_indented) + std::string(deep_indented, ' ') + "x = 'y'\n";
     }},
    {"python_parens", "a.py", [] { return nest("x = ", "(", "1", ")", deep); }},
    {"python_fstrings", "a.py", [] { return nest("x = ", "f'{", "1", "}'", deep); }},
    {"csharp_blocks", "a.cs",
     [] { return nest("class C { void M() ", "{", "", "}", deep, " }\n"); }},
    {"csharp_interpolation", "a.cs",
     [] { return nest("class C { string s = ", "$\"{", "1", "}\"", deep, "; }\n"); }},
    {"markdown_quotes", "a.md", [] { return repeat(">", deep) + " x\n"; }},
    {"markdown_quote_lines", "a.md",
     [] {
         // Line i carries i quote markers, so the depth grows by one on each line; 700 lines take
         // 245,350 marker bytes plus 700 × 3 for " x\n", 247,450 bytes in all.
         std::string s;
         for (std::size_t i = 1; i <= deep_indented; ++i)
             s += repeat(">", i) + " x\n";
         return s;
     }},
    {"markdown_lists", "a.md", [] { return repeat("- ", deep) + "x\n"; }},
    {"markdown_list_lines", "a.md",
     [] {
         // Lists nest in steps of two spaces, so the closing item sits at 700 × 2 = 1400 spaces,
         // inside every earlier level.
         return indented("- a", deep_indented, 2) + std::string(deep_indented * 2, ' ') + "- b\n";
     }},
    {"html_elements", "a.html", [] { return nest("", "<div>", "x", "</div>", deep); }},
    {"html_unclosed", "a.html", [] { return repeat("<p><div>\n", deep); }},
    {"xml_elements", "a.xml", [] { return nest("", "<a>\n", "x", "</a>\n", deep); }},
    {"bash_substitutions", "a.sh", [] { return nest("echo ", "$(", "true", ")", deep); }},
    {"bash_ifs", "a.sh", [] { return nest("", "if true; then\n", "echo\n", "fi\n", deep); }},
    {"bash_heredocs", "a.sh", [] { return repeat("cat <<EOF_LONG_DELIMITER_NAME_", deep) + "\n"; }},
    {"rust_parens_lines", "a.rs",
     [] { return nest("fn f() { let x = ", "(\n", "1", ")\n", deep, "; }\n"); }},
    {"rust_blocks", "a.rs", [] { return nest("fn f() ", "{", "", "}", deep); }},
    {"rust_generics", "a.rs", [] { return nest("type T = ", "Vec<", "u8", ">", deep, ";\n"); }},
    {"go_blocks", "a.go", [] { return nest("package p\nfunc f() ", "{\n", "", "}\n", deep); }},
    {"go_parens", "a.go", [] { return nest("package p\nvar x = ", "(", "1", ")", deep); }},
    {"sql_subqueries", "a.sql", [] { return nest("SELECT ", "(SELECT ", "1", ")", deep, ";\n"); }},
    {"java_blocks", "a.java",
     [] { return nest("class C { void m() ", "{", "", "}", deep, " }\n"); }},
    {"java_generics", "a.java",
     [] { return nest("class C { ", "List<", "X", ">", deep, " x; }\n"); }},
    {"c_blocks", "a.c", [] { return nest("void f(void) ", "{\n", "", "}\n", deep); }},
    {"c_preprocessor", "a.c", [] { return nest("", "#if 1\n", "int x;\n", "#endif\n", deep); }},
    {"cpp_templates", "a.cpp", [] { return nest("A", "<B", "", ">", deep, " x;\n"); }},
    {"cpp_namespaces", "a.cpp", [] { return nest("", "namespace a {\n", "", "}\n", deep); }},
    // Floods of syntax errors.
    {"ts_error_flood", "a.ts", [] { return repeat("let = ;\n", 20000); }},
    {"python_error_flood", "a.py", [] { return repeat("def (:\n", 20000); }},
    {"c_error_flood", "a.c", [] { return repeat("int = ;}\n", 20000); }},
    {"json_error_flood", "a.json", [] { return "[" + repeat(",,}", 20000) + "\n"; }},
    {"yaml_error_flood", "a.yaml", [] { return repeat("a: [: b\n", 20000); }},
};

// Counts lines with the library's own line_starts, so expected line counts follow the same rule
// the highlighter uses, including how a trailing newline is counted.
std::size_t line_count(std::string_view text) {
    return line_starts(text).size();
}

// Value-parameterized fixture with no state of its own; each case reads its Hostile with
// GetParam().
class HostileText : public testing::TestWithParam<Hostile> {};

// The three entry points give either nothing or a result that fits the text; then the same
// analyzer takes an edit in the middle and a small ordinary text, and still answers.
TEST_P(HostileText, AnswersWithoutCrashing) {
    const Hostile& h = GetParam();
    const Language language = vor::core::language::from_path(h.path);
    const std::string text = h.text();
    // Computed once so the whole-text highlighter's result can be compared with the line count of
    // the unedited text.
    const std::size_t lines = line_count(text);

    // An empty optional means the text is shown plain and passes; only a result that is returned
    // must have exactly one entry per line.
    if (auto hl = SyntaxHighlighter::for_source(language, text)) {
        EXPECT_EQ(hl->lines().size(), lines);
    }
    // The cap must hold even for the 20000-line error floods, where every line is malformed.
    EXPECT_LE(diagnostics_source(language, text).size(), max_syntax_errors);

    auto analyzer = incremental::IncrementalAnalyzer::create(language);
    // ASSERT rather than EXPECT, because the rest of the test dereferences the analyzer.
    ASSERT_TRUE(analyzer);
    std::string edited = text;
    // A one-byte insertion in the middle gives the analyzer an edit to handle after its first
    // parse; going back to text afterwards exercises the change in both directions.
    edited.insert(edited.size() / 2, "x");
    // std::as_const makes all three pointers const std::string*, since an initializer_list can be
    // deduced only from elements of one type.
    for (const std::string* t : {&text, &std::as_const(edited), &text}) {
        auto r = analyzer->update(*t, limits::time_budget);
        // When the analyzer gives up (parsed is false), it must report no diagnostics at all
        // rather than a partial list for a text it never finished.
        if (r.parsed) {
            if (auto h = analyzer->highlight({0, line_count(*t)})) {
                EXPECT_EQ(h->lines().size(), line_count(*t));
            }
        } else {
            EXPECT_TRUE(r.diagnostics.empty());
        }
        EXPECT_LE(r.diagnostics.size(), max_syntax_errors);
    }
    // After the hostile inputs, a one-line ordinary text must still parse under the default
    // budget, proving the analyzer was not left stuck.
    EXPECT_TRUE(analyzer->update("\n").parsed);
}

// Names come from the table; gtest requires them to be unique and made of letters, digits and
// underscores, which every entry's name satisfies.
INSTANTIATE_TEST_SUITE_P(EveryGrammar, HostileText, testing::ValuesIn(hostile_texts),
                         [](const testing::TestParamInfo<Hostile>& info) {
                             return std::string(info.param.name);
                         });

TEST(Limits, SizeLimits) {
    using limits::max_line_bytes;
    using limits::max_text_bytes;
    struct Row {
        std::string text;
        bool within;
    };
    // The rows probe both limits at their edges. A line of exactly max_line_bytes passes and one
    // more byte fails, both alone and between other lines. The sixth row holds lines of
    // max_line_bytes − 1 letters plus a newline, max_line_bytes bytes each, repeated to reach at
    // most max_text_bytes. The last row keeps every line short, so for an even limit only its
    // total of max_text_bytes + 1 bytes trips the check.
    const Row rows[] = {
        {"", true},
        {std::string(max_line_bytes, 'a'), true},
        {std::string(max_line_bytes + 1, 'a'), false},
        {"x\n" + std::string(max_line_bytes, 'a') + "\n", true},
        {"x\n" + std::string(max_line_bytes + 1, 'a') + "\ny\n", false},
        {repeat(std::string(max_line_bytes - 1, 'a') + "\n", max_text_bytes / max_line_bytes),
         true},
        {repeat("a\n", max_text_bytes / 2) + "a", false},
    };
    // Streams the size rather than the text on failure, since most rows are huge.
    for (const Row& r : rows)
        EXPECT_EQ(limits::within_size_limits(r.text), r.within) << r.text.size() << " bytes";
}

// Texts past a limit are shown plain by every entry point; at the limit they are highlighted.
TEST(Limits, TextsPastTheLimitsArePlain) {
    struct Row {
        const char* name;
        std::string text;
        bool highlighted;
    };
    // Two quotes plus max_line_bytes − 2 letters make a valid JSON string of exactly
    // max_line_bytes bytes.
    const std::string line_at_limit = "\"" + std::string(limits::max_line_bytes - 2, 'a') + "\"";
    const Row rows[] = {
        {"line at the limit", "[1,\n" + line_at_limit + "\n]\n", true},
        {"line past the limit", "[1,\n" + line_at_limit + "]\n", false},
        {"text past the size limit", "[" + repeat("1,\n", limits::max_text_bytes / 3) + "1]\n",
         false},
        {"20,000 lines of `let = ;`, past the time budget", repeat("let = ;\n", 20000), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Only the JSON rows start with "[", so the error flood is the sole TypeScript row.
        const Language language = r.text.starts_with("[") ? Language::Json : Language::TypeScript;
        auto h = SyntaxHighlighter::for_source(language, r.text);
        EXPECT_EQ(h.has_value(), r.highlighted);
        auto a = incremental::IncrementalAnalyzer::create(language);
        ASSERT_TRUE(a);
        // On the window's main thread's budget.
        auto u = a->update(r.text, limits::time_budget);
        // Even within limits::time_budget, the analyzer must give up on the flood exactly when the
        // whole-text highlighter does.
        EXPECT_EQ(u.parsed, r.highlighted);
        EXPECT_EQ(a->highlight({0, 1}).has_value(), r.highlighted);
        // A text left plain leaves nothing behind: no diagnostics from either path and no retained
        // tree.
        if (!r.highlighted) {
            EXPECT_TRUE(u.diagnostics.empty());
            EXPECT_TRUE(diagnostics_source(language, r.text).empty());
            EXPECT_EQ(a->tree(), nullptr);
        }
        // The analyzer starts afresh on the next text.
        ASSERT_TRUE(a->update("[1]\n").parsed);
        // A non-empty first line after "[1]\n" shows the earlier give-up left no state that blocks
        // the next parse.
        auto next = a->highlight({0, 1});
        ASSERT_TRUE(next);
        EXPECT_FALSE(next->lines()[0].empty());
    }
}

// A text past what the main thread parses, within the colour limit: the whole-text highlighter
// and the syntax errors of the main thread's commands leave it plain, the analyzer colours it.
TEST(Limits, PastTheMainThreadsSizeOnlyTheAnalyzerColours) {
    std::string text = "[\n";
    // Appends twelve-byte lines until the text is just past max_main_thread_bytes, so it falls
    // between the main-thread limit and the colour limit.
    while (text.size() <= limits::max_main_thread_bytes)
        text += "  1, \"two\",\n";
    // The "@" makes the text invalid, so it has a syntax error the analyzer should report exactly
    // once.
    text += "  @]\n";
    EXPECT_FALSE(SyntaxHighlighter::for_source(Language::Json, text));
    // Asking for only five lines does not get past the size check; the whole-text highlighter
    // still returns nothing.
    EXPECT_FALSE(
        SyntaxHighlighter::for_source(Language::Json, text, vor::core::render::LineWindow{0, 5}));
    EXPECT_TRUE(diagnostics_source(Language::Json, text).empty());
    auto a = incremental::IncrementalAnalyzer::create(Language::Json);
    ASSERT_TRUE(a);
    // Called without a time budget, so this large but ordinary text is parsed to the end.
    auto u = a->update(text);
    ASSERT_TRUE(u.parsed);
    EXPECT_EQ(u.diagnostics.size(), 1u);
    auto h = a->highlight({1, 1});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->lines()[0],
              (std::vector<StyleRange>{{2, 3, StyleRole::Number}, {5, 10, StyleRole::String}}));
}

// A parse given up at the deadline leaves no half-done parse behind in the parser.
TEST(Limits, ParseGivenUpResetsTheParser) {
    // The raw tree-sitter parser is used here because, after a cancelled parse, tree-sitter
    // resumes the unfinished parse on the next call unless the parser is reset.
    TSParser* parser = ts_parser_new();
    ASSERT_TRUE(ts_parser_set_language(parser, ts_language(Language::TypeScript)));
    const std::string long_text = repeat("let a = 1;\n", 2000);
    // A deadline of zero seconds has already passed, so the 2000-line parse must be abandoned and
    // return null.
    EXPECT_EQ(limits::parse(parser, nullptr, long_text, limits::Deadline(std::chrono::seconds(0))),
              nullptr);
    TSTree* tree = limits::parse(parser, nullptr, "{}\n", limits::Deadline());
    ASSERT_NE(tree, nullptr);
    // An end byte of 3 and no error show the tree belongs to "{}\n" itself, not to a resumed parse
    // of long_text.
    EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(tree)), 3u);
    EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(tree)));
    // The C API leaves ownership with the caller, so the tree and the parser are freed by hand.
    ts_tree_delete(tree);
    ts_parser_delete(parser);
}

} // namespace
