// Syntax errors ("invalid-syntax") from the tree-sitter-python parse.
#include <algorithm>

#include "tree.hpp"

namespace vor::python_lint::detail {
namespace {

std::string_view type(TSNode n) {
    return ts_node_type(n);
}
bool is(TSNode n, std::string_view t) {
    return !ts_node_is_null(n) && type(n) == t;
}
template <class F> void each_child(TSNode n, F&& f) {
    if (ts_node_child_count(n) == 0)
        return;
    TSTreeCursor c = ts_tree_cursor_new(n);
    if (ts_tree_cursor_goto_first_child(&c)) {
        do {
            f(ts_tree_cursor_current_node(&c));
        } while (ts_tree_cursor_goto_next_sibling(&c));
    }
    ts_tree_cursor_delete(&c);
}

// "print >>f, x" is a Python 3 expression (print shifted right, in a tuple); tree-sitter reads
// it as the old print statement.
bool old_statement(TSNode n) {
    if (is(n, "exec_statement"))
        return true;
    if (!is(n, "print_statement"))
        return false;
    bool chevron = false;
    each_child(n, [&](TSNode k) {
        if (is(k, "chevron"))
            chevron = true;
    });
    return !chevron;
}

void report_old_statement(TSNode node, Sink& sink, int& budget) {
    std::string kw = is(node, "print_statement") ? "print" : "exec";
    sink.syntax_error(ts_node_start_byte(node), ts_node_end_byte(node),
                      "Missing parentheses in call to '" + kw + "'");
    --budget;
}

void syntax_errors(std::string_view text, TSNode node, Sink& sink, int& budget) {
    if (budget <= 0)
        return;
    if (ts_node_is_error(node)) {
        std::size_t s = ts_node_start_byte(node), e = ts_node_end_byte(node);
        std::string near(text.substr(s, std::min<std::size_t>(e - s, 40)));
        near = near.substr(0, near.find('\n'));
        std::string msg = near.empty() ? "Invalid syntax" : "Invalid syntax near '" + near + "'";
        sink.syntax_error(s, e, msg);
        --budget;
        return;
    }
    if (ts_node_is_missing(node)) {
        std::size_t s = ts_node_start_byte(node);
        std::string what = type(node) == std::string_view("identifier")
                               ? "a name"
                               : "'" + std::string(type(node)) + "'";
        sink.syntax_error(s, s, "Expected " + what);
        --budget;
        return;
    }
    if (old_statement(node))
        report_old_statement(node, sink, budget);
    if (!ts_node_has_error(node) && !is(node, "module") && !is(node, "block") &&
        !is(node, "expression_statement"))
        return;
    each_child(node, [&](TSNode c) { syntax_errors(text, c, sink, budget); });
}

// A subtree may hold print or exec statements without holding errors.
void statements_without_parens(TSNode node, Sink& sink, int& budget) {
    if (budget <= 0)
        return;
    if (old_statement(node)) {
        report_old_statement(node, sink, budget);
        return;
    }
    each_child(node, [&](TSNode c) {
        if (!ts_node_is_named(c))
            return;
        std::string_view t = type(c);
        // Statements only live in blocks and compound statements.
        if (t.ends_with("statement") || t == "block" || t.ends_with("clause") ||
            t == "decorated_definition" || t == "function_definition" || t == "class_definition")
            statements_without_parens(c, sink, budget);
    });
}

} // namespace

void check_syntax(std::string_view text, TSNode root, Sink& sink) {
    int budget = 100;
    if (ts_node_has_error(root))
        syntax_errors(text, root, sink, budget);
    else
        statements_without_parens(root, sink, budget);
}

} // namespace vor::python_lint::detail
