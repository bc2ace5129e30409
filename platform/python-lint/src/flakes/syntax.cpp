// Syntax errors ("invalid-syntax") from the tree-sitter-python parse.
#include <algorithm>

#include "tree.hpp"

namespace vor::python_lint::detail {
namespace {

using namespace flakes;

// "print >>f, x" is a Python 3 expression (print shifted right, in a tuple); tree-sitter reads
// it as the old print statement.
bool old_statement(Node n) {
    if (is(n, "exec_statement"))
        return true;
    if (!is(n, "print_statement"))
        return false;
    bool chevron = false;
    each_child(n, [&](Node k) {
        if (is(k, "chevron"))
            chevron = true;
    });
    return !chevron;
}

void report_old_statement(Node node, Sink& sink, int& budget) {
    std::string kw = is(node, "print_statement") ? "print" : "exec";
    sink.syntax_error(start_byte(node), end_byte(node),
                      "Missing parentheses in call to '" + kw + "'");
    --budget;
}

// The error and missing nodes of the subtrees that hold errors, and old statements on the way,
// in text order. The tree is walked in preorder along its array, skipping the subtrees left out.
void syntax_errors(std::string_view text, const FlatTree& tree, Sink& sink, int& budget) {
    for (std::uint32_t i = 0; i < tree.items.size() && budget > 0;) {
        Node node(&tree, i);
        const std::uint32_t past = node.item().subtree_end;
        if (is_error(node)) {
            std::size_t s = start_byte(node), e = end_byte(node);
            std::string near(text.substr(s, std::min<std::size_t>(e - s, 40)));
            near = near.substr(0, near.find('\n'));
            std::string msg =
                near.empty() ? "Invalid syntax" : "Invalid syntax near '" + near + "'";
            sink.syntax_error(s, e, msg);
            --budget;
            i = past;
            continue;
        }
        if (is_missing(node)) {
            std::size_t s = start_byte(node);
            std::string what = type(node) == std::string_view("identifier")
                                   ? "a name"
                                   : "'" + std::string(type(node)) + "'";
            sink.syntax_error(s, s, "Expected " + what);
            --budget;
            i = past;
            continue;
        }
        if (old_statement(node))
            report_old_statement(node, sink, budget);
        bool descend = has_error(node) || is(node, "module") || is(node, "block") ||
                       is(node, "expression_statement");
        i = descend ? i + 1 : past;
    }
}

// A subtree may hold print or exec statements without holding errors. Statements only live in
// blocks and compound statements, so only those are entered.
void statements_without_parens(const FlatTree& tree, Sink& sink, int& budget) {
    for (std::uint32_t i = 0; i < tree.items.size() && budget > 0;) {
        Node node(&tree, i);
        const std::uint32_t past = node.item().subtree_end;
        if (old_statement(node)) {
            report_old_statement(node, sink, budget);
            i = past;
            continue;
        }
        // The children that are entered come next in preorder; the others are skipped.
        bool entered = i == 0;
        if (!entered && is_named(node)) {
            std::string_view t = type(node);
            entered = t.ends_with("statement") || t == "block" || t.ends_with("clause") ||
                      t == "decorated_definition" || t == "function_definition" ||
                      t == "class_definition";
        }
        i = entered ? i + 1 : past;
    }
}

} // namespace

void check_syntax(std::string_view text, const flakes::FlatTree& tree, Sink& sink) {
    int budget = 100;
    if (tree.items.empty())
        return;
    if (has_error(Node(&tree, 0)))
        syntax_errors(text, tree, sink, budget);
    else
        statements_without_parens(tree, sink, budget);
}

} // namespace vor::python_lint::detail
