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

void syntax_errors(std::string_view text, Node node, Sink& sink, int& budget) {
    if (budget <= 0)
        return;
    if (is_error(node)) {
        std::size_t s = start_byte(node), e = end_byte(node);
        std::string near(text.substr(s, std::min<std::size_t>(e - s, 40)));
        near = near.substr(0, near.find('\n'));
        std::string msg = near.empty() ? "Invalid syntax" : "Invalid syntax near '" + near + "'";
        sink.syntax_error(s, e, msg);
        --budget;
        return;
    }
    if (is_missing(node)) {
        std::size_t s = start_byte(node);
        std::string what = type(node) == std::string_view("identifier")
                               ? "a name"
                               : "'" + std::string(type(node)) + "'";
        sink.syntax_error(s, s, "Expected " + what);
        --budget;
        return;
    }
    if (old_statement(node))
        report_old_statement(node, sink, budget);
    if (!has_error(node) && !is(node, "module") && !is(node, "block") &&
        !is(node, "expression_statement"))
        return;
    each_child(node, [&](Node c) { syntax_errors(text, c, sink, budget); });
}

// A subtree may hold print or exec statements without holding errors.
void statements_without_parens(Node node, Sink& sink, int& budget) {
    if (budget <= 0)
        return;
    if (old_statement(node)) {
        report_old_statement(node, sink, budget);
        return;
    }
    each_child(node, [&](Node c) {
        if (!is_named(c))
            return;
        std::string_view t = type(c);
        // Statements only live in blocks and compound statements.
        if (t.ends_with("statement") || t == "block" || t.ends_with("clause") ||
            t == "decorated_definition" || t == "function_definition" || t == "class_definition")
            statements_without_parens(c, sink, budget);
    });
}

} // namespace

void check_syntax(std::string_view text, const flakes::FlatTree& tree, Sink& sink) {
    int budget = 100;
    Node root(&tree, 0);
    if (has_error(root))
        syntax_errors(text, root, sink, budget);
    else
        statements_without_parens(root, sink, budget);
}

} // namespace vor::python_lint::detail
