// Code that could be simpler.
#include "rule.hpp"

namespace vor::jsts_lint {

namespace {

// True only for a `!` unary; no_node gives false, so callers can pass a missing field straight in.
bool is_not(const Tree& tree, NodeId n) {
    return n != no_node && tree.type(n) == "unary_expression" &&
           tree.text_of(tree.field(n, "operator")) == "!";
}

// Whether the value of `node` is only used as a condition (so a cast to boolean is redundant).
bool in_boolean_context(const Tree& tree, NodeId node) {
    NodeId child = node;
    // parent_skipping_parens sets child to the node directly under p, so child's field tells which
    // slot of p holds the value.
    NodeId p = tree.parent_skipping_parens(node, &child);
    if (p == no_node)
        return false;
    std::string_view t = tree.type(p);
    // Only the condition slot counts: in `c ? !!a : b` the cast is in the consequence and is kept.
    if (t == "if_statement" || t == "while_statement" || t == "do_statement" ||
        t == "for_statement" || t == "ternary_expression")
        return tree[child].field == "condition";
    // Under a `!` the value is also only tested, so `!Boolean(a)` is reported.
    return is_not(tree, p);
}

// Operand kinds that can replace the cast without being wrapped in parentheses.
bool is_primary(std::string_view t) {
    return t == "identifier" || t == "member_expression" || t == "subscript_expression" ||
           t == "call_expression" || t == "parenthesized_expression" || t == "this" ||
           t == "string" || t == "number" || t == "true" || t == "false" || t == "null" ||
           t == "template_string" || t == "array" || t == "object";
}

void no_extra_boolean_cast(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    NodeId operand = no_node;
    std::string message;
    if (tree.type(id) == "unary_expression") {
        if (!is_not(tree, id))
            return;
        NodeId inner = tree.field(id, "argument");
        if (!is_not(tree, inner))
            return;
        // For `!!!a` the outer `!` stops at the check below. The middle one has a `!` parent,
        // which gives a boolean context, so it is reported and replaced by `a`, leaving `!a`.
        operand = tree.field(inner, "argument");
        if (is_not(tree, operand))
            return; // "!!!a": the inner pair is the one reported
        message = "Avoid redundant double negation: the value is already used as a condition.";
    } else {
        NodeId callee = tree.field(id, "function");
        if (callee == no_node || tree.type(callee) != "identifier" ||
            tree.text_of(callee) != "Boolean")
            return;
        NodeId args = tree.field(id, "arguments");
        if (args == no_node || tree.type(args) != "arguments")
            return;
        auto list = tree.named_children(args);
        // Boolean() and Boolean(...xs) are left alone, as there is no single operand to keep.
        if (list.size() != 1 || tree.type(list[0]) == "spread_element")
            return;
        operand = list[0];
        message = "Avoid the redundant Boolean call: the value is already used as a condition.";
    }
    if (operand == no_node || !in_boolean_context(tree, id))
        return;
    std::string replacement(tree.text_of(operand));
    NodeId parent = tree.parent(id);
    bool parenthesised = parent != no_node && tree.type(parent) == "parenthesized_expression";
    // `!Boolean(a || b)` becomes `!(a || b)` because a binary operand is not primary, while `while
    // (Boolean(a || b))` already sits in the condition's parentheses and becomes `while (a || b)`.
    if (!parenthesised && !is_primary(tree.type(operand)))
        replacement = "(" + replacement + ")";
    Finding& f = ctx.report(id, message);
    ctx.fix(f, Applicability::Always, "Remove the redundant cast.",
            {{tree[id].start, tree[id].end, replacement}});
}

void no_empty_statement(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    NodeId p = tree.parent(id);
    if (p == no_node)
        return;
    std::string_view t = tree.type(p);
    // Only statement-list positions are reported; in `if (x);` or `for (;;);` the empty statement
    // is the body, and removing it would leave the statement without one.
    if (t != "program" && t != "statement_block" && t != "switch_case" && t != "switch_default")
        return;
    Finding& f = ctx.report(id, "This empty statement is useless.");
    ctx.fix(f, Applicability::Always, "Remove the empty statement.",
            {{tree[id].start, tree[id].end, ""}});
}

void no_useless_ternary(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    NodeId a = tree.unparen(tree.field(id, "consequence"));
    NodeId b = tree.unparen(tree.field(id, "alternative"));
    auto boolean = [&](NodeId n) {
        return n != no_node && (tree.type(n) == "true" || tree.type(n) == "false");
    };
    if (!boolean(a) || !boolean(b))
        return;
    // The report is made even when both branches are the same literal, as in `c ? true : true`; a
    // fix is offered only when they differ.
    Finding& f = ctx.report(id, "Unnecessary use of boolean literals in a conditional expression.");
    NodeId cond = tree.field(id, "condition");
    if (cond == no_node || tree.type(a) == tree.type(b))
        return;
    std::string c(tree.text_of(cond));
    // `c ? true : false` becomes `Boolean(c)` and `c ? false : true` becomes `!(c)`.
    std::string replacement = tree.type(a) == "true" ? "Boolean(" + c + ")" : "!(" + c + ")";
    ctx.fix(f, Applicability::MaybeIncorrect, "Use the condition itself.",
            {{tree[id].start, tree[id].end, replacement}});
}

void no_useless_catch(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    NodeId param = tree.field(id, "parameter");
    NodeId body = tree.field(id, "body");
    // Only a plain identifier parameter is checked, so `catch ({ message })` and a catch without a
    // parameter are skipped.
    if (param == no_node || body == no_node || tree.type(param) != "identifier")
        return;
    auto stmts = tree.named_children(body);
    if (stmts.size() != 1 || tree.type(stmts[0]) != "throw_statement")
        return;
    auto thrown = tree.named_children(stmts[0]);
    if (thrown.size() != 1)
        return;
    NodeId value = tree.unparen(thrown[0]);
    if (value == no_node || tree.type(value) != "identifier" ||
        tree.text_of(value) != tree.text_of(param))
        return;
    // Reported on the throw statement, with no fix, for bodies like `{ throw e; }` or `{ throw
    // (e); }` where e is the caught name.
    ctx.report(stmts[0], "This catch clause only rethrows the error it caught, so it is useless.");
}

} // namespace

const std::vector<RuleDef>& complexity_rules() {
    // Each entry gives meta (category, group, name, recommended flag, description, service bits),
    // the node types run dispatches on, and the check. A check listed for several types must
    // handle each of them, as noExtraBooleanCast does for unary and call expressions.
    static const std::vector<RuleDef> rules = {
        {{Category::Lint, "complexity", "noExtraBooleanCast", true,
          "Disallow casts to boolean where a condition is expected.", 0},
         {"unary_expression", "call_expression"},
         no_extra_boolean_cast},
        {{Category::Lint, "complexity", "noEmptyStatement", true, "Disallow empty statements.", 0},
         {"empty_statement"},
         no_empty_statement},
        {{Category::Lint, "complexity", "noUselessTernary", true,
          "Disallow conditionals that choose between boolean literals.", 0},
         {"ternary_expression"},
         no_useless_ternary},
        {{Category::Lint, "complexity", "noUselessCatch", true,
          "Disallow catch clauses that only rethrow.", 0},
         {"catch_clause"},
         no_useless_catch},
    };
    return rules;
}

} // namespace vor::jsts_lint
