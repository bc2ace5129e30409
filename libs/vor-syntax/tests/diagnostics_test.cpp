// Syntax errors as diagnostics: messages, columns, the 200 cap, deep nesting.
#include <gtest/gtest.h>

#include "print.hpp"

#include <memory>

#include "vor_syntax/diagnostics.hpp"
#include "vor_syntax/grammar.hpp"

using namespace vor::syntax;
using vor::core::Language;
using vor::core::diagnostic::Severity;

namespace {

// Builds an Error diagnostic. The line is zero-based, and s and e are character columns, so err(1,
// 11, 12, ...) points one column past the 11-character "  int x = 1".
Diagnostic err(std::uint64_t line, std::uint64_t s, std::uint64_t e, std::string m) {
    return Diagnostic{line, vor::core::CharCount{s}, vor::core::CharCount{e}, Severity::Error,
                      std::move(m)};
}

TEST(SyntaxErrors, Snippets) {
    struct Case {
        Language language;
        std::string text;
        std::vector<Diagnostic> expected;
    };
    // The PlainText case has an unclosed brace and still expects no diagnostics. In the first
    // JavaScript case, "let é = ) ;" puts '=' at column 6 because "é" counts as one column, so
    // 6..9 covers "= )". In the Go case, "  x := [" is 8 characters long, which gives columns
    // 2..8.
    const Case cases[] = {
        {Language::PlainText, "int main() {", {}},
        {Language::C, "int main(void) { return 0; }\n", {}},
        // The inserted token is zero-width: one column, just past the line's end.
        {Language::C,
         "int main() {\n  int x = 1\n  return x;\n}\n",
         {err(1, 11, 12, "missing `;`")}},
        {Language::C, "int main() {\n", {err(0, 12, 13, "missing `}`")}},
        {Language::Python, "def f(:\n    pass\n", {err(0, 6, 7, "missing `)`")}},
        {Language::Json, "{\"a\": 1 @}\n", {err(0, 8, 9, "syntax error")}},
        // Columns count characters: "é" is one column.
        {Language::JavaScript, "let é = ) ;\n", {err(0, 6, 9, "syntax error")}},
        {Language::JavaScript, "/* ✓ */ let é = ) ;\n", {err(0, 14, 17, "syntax error")}},
        // An error over several lines is reported on its first line, up to that line's end.
        {Language::Go,
         "package main\nfunc f() {\n  x := [\n  1,\n}\n",
         {err(2, 2, 8, "syntax error")}},
    };
    // SCOPED_TRACE tags any failure with the snippet, so the case that broke shows in the output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(diagnostics_source(c.language, c.text), c.expected);
    }
}

TEST(SyntaxErrors, DiagnosticsOfADocumentUseItsLanguageAndNormalisedText) {
    auto doc =
        vor::core::document::Document::from_text("main.c", "int main() {\r\n  int x = 1\r\n}\r\n");
    EXPECT_EQ(diagnostics(doc), (std::vector<Diagnostic>{err(1, 11, 12, "missing `;`")}));
    auto txt = vor::core::document::Document::from_text("notes.txt", "int main() {");
    EXPECT_TRUE(diagnostics(txt).empty());
}

// 300 faulty statements on a single line are more than the cap. The list must stop at exactly
// max_syntax_errors.
TEST(SyntaxErrors, AtMostTwoHundred) {
    std::string text = "int f() { ";
    for (int i = 0; i < 300; ++i)
        text += "x = ; ";
    text += "}\n";
    auto list = diagnostics_source(Language::C, text);
    EXPECT_EQ(list.size(), max_syntax_errors);
    // Start columns that strictly increase show that the kept errors are the first ones in text
    // order, with no duplicates.
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_GT(list[i].start_col, list[i - 1].start_col);
}

// The tree is built here and handed straight to collect_errors. A true result and a non-empty list
// show that the walk finishes on a nesting 100000 levels deep.
TEST(SyntaxErrors, DeepNestingDoesNotExhaustTheStack) {
    // Parsed here: diagnostics_source leaves a line this long alone (limits.hpp).
    const std::string text(100000, '[');
    // Pairing each handle with its delete function in unique_ptr frees the parser and tree even
    // when an ASSERT returns early.
    std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(),
                                                                  ts_parser_delete);
    ts_parser_set_language(parser.get(), ts_language(Language::Json));
    std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
        ts_parser_parse_string(parser.get(), nullptr, text.data(),
                               static_cast<uint32_t>(text.size())),
        ts_tree_delete);
    std::vector<Diagnostic> list;
    EXPECT_TRUE(collect_errors(ts_tree_root_node(tree.get()), text, list));
    ASSERT_FALSE(list.empty());
    EXPECT_LE(list.size(), max_syntax_errors);
    EXPECT_EQ(list[0].line, 0u);
}

// push_diag keeps the node's own row (2) and columns (0..1) in all three texts. This includes
// "x\n", which has no row 2, so the diagnostic still gets a one-column range there.
TEST(SyntaxErrors, ANodePastTheLastLineGetsTheEmptyLine) {
    // A node on row 2, measured against a text that has only one "\n"-piece.
    const std::string parsed = "x\n\ny";
    const TSLanguage* py = ts_language(Language::Python);
    std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(),
                                                                  ts_parser_delete);
    ts_parser_set_language(parser.get(), py);
    std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
        ts_parser_parse_string(parser.get(), nullptr, parsed.data(),
                               static_cast<uint32_t>(parsed.size())),
        ts_tree_delete);
    TSNode root = ts_tree_root_node(tree.get());
    // The last named child of the module is the expression statement for "y". The ASSERT confirms
    // it starts on row 2.
    TSNode y = ts_node_named_child(root, ts_node_named_child_count(root) - 1);
    ASSERT_EQ(ts_node_start_point(y).row, 2u);
    std::vector<Diagnostic> out;
    push_diag(y, "x\n", "syntax error", out);
    push_diag(y, "x\n\ny\r", "syntax error", out);    // last piece keeps its "\r"
    push_diag(y, "x\n\nyz\r\n", "syntax error", out); // "\r\n" removed
    EXPECT_EQ(out,
              (std::vector<Diagnostic>{err(2, 0, 1, "syntax error"), err(2, 0, 1, "syntax error"),
                                       err(2, 0, 1, "syntax error")}));
}

} // namespace
