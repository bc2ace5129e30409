/*
 * Helpers that lint rules share for reading and editing the syntax tree. They strip whitespace
 * from text so two expressions can be compared, recognise plain string literals and take their
 * contents, and decide whether a statement always leaves its statement list, with recursion
 * bounded by a depth budget. They also build an edit that deletes a node, taking its whole line
 * when it stands alone.
 */
#include "rule.hpp"

namespace vor::jsts_lint {

std::string squeeze(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            out.push_back(c);
    return out;
}

bool is_string_literal(const Tree& tree, NodeId id) {
    if (id == no_node)
        return false;
    std::string_view t = tree.type(id);
    if (t == "string")
        return true;
    // A template string counts as a literal only when it has no `${}` substitution, since only
    // then is its text fixed.
    if (t == "template_string")
        return tree.child_of_type(id, "template_substitution") == no_node;
    return false;
}

std::string_view string_value(const Tree& tree, NodeId id) {
    std::string_view s = tree.text_of(id);
    // Drops the first and last character as quote marks, so `"ab"` gives `ab`; text shorter than
    // two characters gives an empty view.
    if (s.size() >= 2)
        return s.substr(1, s.size() - 2);
    return {};
}

namespace {

std::vector<NodeId> statements_of(const Tree& tree, NodeId block) {
    std::vector<NodeId> out;
    for (NodeId c : tree.children(block))
        if (tree[c].named && !tree.is_comment(c))
            out.push_back(c);
    return out;
}

} // namespace

bool always_exits(const Tree& tree, NodeId stmt, int depth) {
    // Each nested level spends one unit of depth, so very deep nesting returns false instead of
    // recursing further.
    if (stmt == no_node || depth <= 0)
        return false;
    std::string_view t = tree.type(stmt);
    if (t == "return_statement" || t == "throw_statement" || t == "break_statement" ||
        t == "continue_statement")
        return true;
    if (t == "statement_block") {
        // Any exiting statement makes the whole block exit, because the statements after it can
        // never run.
        for (NodeId s : statements_of(tree, stmt))
            if (always_exits(tree, s, depth - 1))
                return true;
        return false;
    }
    if (t == "else_clause") {
        // Only the last statement of an else clause is checked.
        auto inner = statements_of(tree, stmt);
        return !inner.empty() && always_exits(tree, inner.back(), depth - 1);
    }
    if (t == "if_statement") {
        NodeId alt = tree.field(stmt, "alternative");
        // An if without an else can fall through, so both branches are required.
        return alt != no_node && always_exits(tree, tree.field(stmt, "consequence"), depth - 1) &&
               always_exits(tree, alt, depth - 1);
    }
    if (t == "try_statement") {
        NodeId fin = tree.field(stmt, "finalizer");
        // A finally block that always exits decides the result by itself; otherwise the try body
        // and any catch body must both exit.
        if (fin != no_node && always_exits(tree, tree.field(fin, "body"), depth - 1))
            return true;
        NodeId handler = tree.field(stmt, "handler");
        return always_exits(tree, tree.field(stmt, "body"), depth - 1) &&
               (handler == no_node || always_exits(tree, tree.field(handler, "body"), depth - 1));
    }
    return false;
}

TextEdit remove_node(const Tree& tree, NodeId id) {
    std::uint32_t end = tree[id].end;
    while (end < tree.text.size() && (tree.text[end] == ' ' || tree.text[end] == '\t'))
        ++end;
    std::uint32_t start = tree[id].start;
    // A node alone on its line goes with its line.
    std::uint32_t line_start = start;
    while (line_start > 0 &&
           (tree.text[line_start - 1] == ' ' || tree.text[line_start - 1] == '\t'))
        --line_start;
    // For `  foo();\n` the start backs up to the line's start and the end sits on `\n`, so the
    // whole line, newline included, is removed.
    if ((line_start == 0 || tree.text[line_start - 1] == '\n') && end < tree.text.size() &&
        tree.text[end] == '\n')
        return {line_start, end + 1, ""};
    return {start, end, ""};
}

} // namespace vor::jsts_lint
