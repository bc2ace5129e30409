// Every built-in grammar loads into a parser and parses a small sample of its language without
// errors, and every highlight query is embedded.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "vor_treesitter/grammars.h"

namespace {

// Pairs a grammar name with its entry point and a sample; the name serves only as the failure
// trace label.
struct Case {
    const char* name;
    const TSLanguage* (*language)();
    // The sample must be valid for its grammar, because any error node in the parse fails the
    // test.
    const char* sample;
};

// These are grammar names, not query names: the query test below asks for "jsx" and has no "tsx".
const Case cases[] = {
    {"javascript", tree_sitter_javascript, "const a = [1, 2].map((x) => <b>{x}</b>);\n"},
    {"typescript", tree_sitter_typescript, "let n: number = 1;\nfunction f(a: string): void {}\n"},
    {"tsx", tree_sitter_tsx, "const e = <div className=\"a\">{n as number}</div>;\n"},
    {"json", tree_sitter_json, "{\"a\": [1, true, null]}\n"},
    {"yaml", tree_sitter_yaml, "a: 1\nb:\n  - x\n  - y\n"},
    {"toml", tree_sitter_toml, "[table]\nkey = \"value\"\n"},
    {"css", tree_sitter_css, "a > b { color: red; }\n"},
    {"python", tree_sitter_python, "def f(x):\n    return x + 1\n"},
    {"c_sharp", tree_sitter_c_sharp, "class A { void M() { int x = 1; } }\n"},
    {"markdown", tree_sitter_markdown, "# Title\n\nSome text.\n"},
    {"html", tree_sitter_html, "<p class=\"x\">hi</p>\n"},
    {"xml", tree_sitter_xml, "<?xml version=\"1.0\"?>\n<a b=\"c\">d</a>\n"},
    {"bash", tree_sitter_bash, "for f in *; do echo \"$f\"; done\n"},
    {"rust", tree_sitter_rust, "fn main() { let x: u32 = 1; }\n"},
    {"go", tree_sitter_go, "package main\n\nfunc main() {}\n"},
    {"sql", tree_sitter_sql, "SELECT a FROM t WHERE b = 1;\n"},
    {"java", tree_sitter_java, "class A { void m() { int x = 1; } }\n"},
    {"c", tree_sitter_c, "int main(void) { return 0; }\n"},
    {"cpp", tree_sitter_cpp, "template <class T> T f(T x) { return x; }\n"},
};

TEST(Grammars, EachParsesItsSampleWithoutErrors) {
    for (const auto& c : cases) {
        // ASSERT failures leave the whole test, so the trace shows which grammar stopped the loop.
        SCOPED_TRACE(c.name);
        const TSLanguage* language = c.language();
        ASSERT_NE(language, nullptr);
        // The deleter frees the parser even when a later ASSERT returns early.
        std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(),
                                                                      ts_parser_delete);
        // ts_parser_set_language returns false when the grammar's ABI version does not match the
        // library.
        ASSERT_TRUE(ts_parser_set_language(parser.get(), language));
        // A null old tree asks for a fresh parse rather than an incremental one.
        std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
            ts_parser_parse_string(parser.get(), nullptr, c.sample,
                                   static_cast<uint32_t>(std::strlen(c.sample))),
            ts_tree_delete);
        ASSERT_NE(tree, nullptr);
        TSNode root = ts_tree_root_node(tree.get());
        // The flag covers the whole tree, including ERROR and MISSING nodes anywhere below the
        // root.
        EXPECT_FALSE(ts_node_has_error(root));
        // Rules out an empty root that would pass the error check trivially.
        EXPECT_GT(ts_node_child_count(root), 0u);
    }
}

TEST(Grammars, HighlightQueriesAreEmbedded) {
    for (const char* name :
         {"javascript", "jsx", "typescript", "json", "yaml", "toml", "css", "python", "c_sharp",
          "markdown", "html", "xml", "bash", "rust", "go", "sql", "java", "c", "cpp"}) {
        const vor_ts_query* q = vor_ts_highlight_query(name);
        ASSERT_NE(q, nullptr) << name;
        EXPECT_GT(q->size, 0u) << name;
        // Equal lengths mean no NUL occurs before `size` bytes, matching the header's layout.
        EXPECT_EQ(std::strlen(q->data), q->size) << name;
    }
    // Names outside the table must yield NULL rather than some fallback query.
    EXPECT_EQ(vor_ts_highlight_query("cobol"), nullptr);
}

} // namespace
