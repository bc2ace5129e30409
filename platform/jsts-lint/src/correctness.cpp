// Code that is certainly wrong or useless.
#include <array>

#include "rule.hpp"

namespace vor::jsts_lint {

namespace {

// Bit for the SemanticModel service in RuleMeta::services; run builds the model when any selected
// rule sets it.
constexpr std::uint8_t semantic = static_cast<std::uint8_t>(Service::SemanticModel);

void no_const_assign(RuleContext& ctx, NodeId id) {
    // A null model means none was built, and the rule then reports nothing.
    if (!ctx.model || !ctx.model->is_write(id))
        return;
    // A negative index means the identifier resolved to no binding.
    std::int32_t b = ctx.model->resolved(id);
    if (b < 0 || ctx.model->bindings()[b].kind != BindingKind::Const)
        return;
    ctx.report(id,
               "Can't assign " + std::string(ctx.tree.text_of(id)) + " because it's a constant.");
}

// empty_statement counts as a declaration here, so stray semicolons after an exit are not reported
// on their own.
bool is_hoisted_declaration(std::string_view t) {
    return t == "function_declaration" || t == "generator_function_declaration" ||
           t == "interface_declaration" || t == "type_alias_declaration" || t == "empty_statement";
}

void no_unreachable(RuleContext& ctx, NodeId list) {
    const Tree& tree = ctx.tree;
    std::vector<NodeId> stmts;
    // Comments and unnamed tokens are skipped; in switch_case and switch_default only statements
    // in the body field are kept, which leaves out the case value.
    for (NodeId c : tree.children(list)) {
        if (!tree[c].named || tree.is_comment(c))
            continue;
        std::string_view f = tree[c].field;
        if ((tree.type(list) == "switch_case" || tree.type(list) == "switch_default") &&
            f != "body")
            continue;
        stmts.push_back(c);
    }
    // A var without a value only declares (it is hoisted): nothing of it runs.
    auto declares_only = [&](NodeId stmt) {
        if (is_hoisted_declaration(tree.type(stmt)))
            return true;
        // Only `var` (variable_declaration) qualifies: `var a;` only declares, `var a = 1;` runs
        // its initialiser, and `let a;` is another node type and gets reported.
        if (tree.type(stmt) != "variable_declaration")
            return false;
        for (NodeId d : tree.children(stmt))
            if (tree.type(d) == "variable_declarator" && tree.field(d, "value") != no_node)
                return false;
        return true;
    };
    // The bound leaves out the last statement, since an exit there has nothing after it. Only the
    // first exit is used, and each list gets at most one report.
    for (std::size_t i = 0; i + 1 < stmts.size(); ++i) {
        if (!always_exits(tree, stmts[i]))
            continue;
        std::size_t first = i + 1;
        while (first < stmts.size() && declares_only(stmts[first]))
            ++first;
        if (first == stmts.size())
            return;
        // Example: `return; function f() {} g(); h();` skips the function and reports one range
        // from `g();` to the end of `h();`, covering any declarations in between; `return; var a;`
        // is not reported.
        ctx.report(TextRange{tree[stmts[first]].start, tree[stmts.back()].end},
                   "This code will never be reached.");
        return;
    }
}

bool is_loop(std::string_view t) {
    return t == "for_statement" || t == "for_in_statement" || t == "while_statement" ||
           t == "do_statement";
}

void no_unsafe_finally(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    std::string_view t = tree.type(id);
    // An unlabelled break or continue targets the nearest enclosing loop, or switch for break, so
    // meeting one first means the jump stays inside the finally block.
    bool jump = t == "break_statement" || t == "continue_statement";
    NodeId label = jump ? tree.field(id, "label") : no_node;
    for (NodeId p = tree.parent(id); p != no_node; p = tree.parent(p)) {
        std::string_view pt = tree.type(p);
        // A function or class body on the way up means the statement leaves only that body, not
        // the finally block; this holds for return and throw too.
        if (is_function_like(pt) || pt == "class_body")
            return;
        if (jump) {
            if (label == no_node &&
                (is_loop(pt) || (t == "break_statement" && pt == "switch_statement")))
                return;
            // A labelled jump is accepted only if the label is on a statement inside the finally
            // block, which the walk reaches first.
            if (label != no_node && pt == "labeled_statement" &&
                tree.text_of(tree.field(p, "label")) == tree.text_of(label))
                return;
        }
        if (pt == "finally_clause") {
            // The keyword is the type name up to its first underscore, so "continue_statement"
            // gives "continue".
            std::string_view kw = t.substr(0, t.find('_'));
            ctx.report(id, "Unsafe usage of '" + std::string(kw) + "' in a finally clause.");
            return;
        }
    }
}

// A name, `this`, or a chain of member accesses on one.
bool simple_reference(const Tree& tree, NodeId id) {
    // `a.b.c` reduces to `a` and passes; `a[0]` and `f().x` end on other node types and fail.
    while (id != no_node && tree.type(id) == "member_expression")
        id = tree.field(id, "object");
    std::string_view t = tree.type(id);
    return t == "identifier" || t == "this";
}

void no_self_assign(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    NodeId left = tree.unparen(tree.field(id, "left"));
    NodeId right = tree.unparen(tree.field(id, "right"));
    if (left == no_node || right == no_node)
        return;
    if (!simple_reference(tree, left) || !simple_reference(tree, right))
        return;
    // Both sides are compared as text after squeeze, so `a.b = a.b` is reported at its right side
    // and `a = b` is not.
    if (squeeze(tree.text_of(left)) != squeeze(tree.text_of(right)))
        return;
    ctx.report(right, std::string(tree.text_of(right)) + " is assigned to itself.");
}

void no_invalid_typeof_comparison(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    std::string_view op = tree.text_of(tree.field(id, "operator"));
    // Only equality operators are checked, so `typeof x < "a"` is ignored.
    if (op != "==" && op != "===" && op != "!=" && op != "!==")
        return;
    NodeId left = tree.unparen(tree.field(id, "left"));
    NodeId right = tree.unparen(tree.field(id, "right"));
    auto is_typeof = [&](NodeId n) {
        return n != no_node && tree.type(n) == "unary_expression" &&
               tree.text_of(tree.field(n, "operator")) == "typeof";
    };
    // Whichever side is not the typeof is taken as the literal; `typeof a === typeof b` has no
    // string literal and is skipped.
    NodeId literal = is_typeof(left) ? right : is_typeof(right) ? left : no_node;
    if (!is_string_literal(tree, literal))
        return;
    static constexpr std::array<std::string_view, 8> valid = {
        "bigint", "boolean", "function", "number", "object", "string", "symbol", "undefined"};
    // Example: `typeof x === "strnig"` is reported at the literal, while "undefined" passes.
    std::string_view value = string_value(tree, literal);
    for (std::string_view v : valid)
        if (v == value)
            return;
    ctx.report(literal, "Invalid typeof comparison value: \"" + std::string(value) +
                            "\" is not a possible result of typeof.");
}

void no_unused_labels(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    NodeId label = tree.field(id, "label");
    NodeId body = tree.field(id, "body");
    if (label == no_node || body == no_node)
        return;
    std::string_view name = tree.text_of(label);
    // A subtree's node ids run contiguously from body to subtree_end, so this scans everything
    // inside the body.
    for (NodeId n = body; n < tree[body].subtree_end; ++n) {
        std::string_view t = tree.type(n);
        if (is_function_like(t)) {
            // Jumping to the subtree's last id skips a nested function, whose break and continue
            // cannot target this label.
            n = tree[n].subtree_end - 1;
            continue;
        }
        if (t == "break_statement" || t == "continue_statement") {
            NodeId l = tree.field(n, "label");
            if (l != no_node && tree.text_of(l) == name)
                return;
        }
    }
    Finding& f = ctx.report(label, "Unused label " + std::string(name) + ".");
    // Deletes from the statement start to the body start, so `outer: for (...)` becomes `for
    // (...)`.
    ctx.fix(f, Applicability::Always, "Remove the unused label.",
            {{tree[id].start, tree[body].start, ""}});
}

bool is_nan(const Tree& tree, NodeId n) {
    n = tree.unparen(n);
    if (n == no_node)
        return false;
    std::string_view t = tree.type(n);
    if (t == "identifier")
        return tree.text_of(n) == "NaN";
    // A member access matches only Number.NaN, compared after squeeze; parentheses around either
    // form are removed first.
    if (t == "member_expression")
        return squeeze(tree.text_of(n)) == "Number.NaN";
    return false;
}

void use_is_nan(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    // A case compares with strict equality, which NaN never satisfies, so `case NaN:` is reported
    // at its value.
    if (tree.type(id) == "switch_case") {
        if (is_nan(tree, tree.field(id, "value")))
            ctx.report(tree.field(id, "value"),
                       "A case clause can never match NaN; use Number.isNaN instead.");
        return;
    }
    std::string_view op = tree.text_of(tree.field(id, "operator"));
    // Relational operators are included as well, since each of these comparisons with NaN is
    // false.
    static constexpr std::array<std::string_view, 8> comparisons = {
        "==", "===", "!=", "!==", "<", ">", "<=", ">="};
    bool compares = false;
    for (std::string_view c : comparisons)
        compares |= c == op;
    if (!compares)
        return;
    // Reported on the whole comparison, e.g. `x === NaN` or `(Number.NaN) < y`.
    if (is_nan(tree, tree.field(id, "left")) || is_nan(tree, tree.field(id, "right")))
        ctx.report(id, "Use the Number.isNaN function to compare with NaN.");
}

} // namespace

// All seven rules are recommended. noConstAssign also dispatches on
// shorthand_property_identifier_pattern, so destructured targets like `({ a } = o)` are seen, and
// noUnreachable runs once per statement list.
const std::vector<RuleDef>& correctness_rules() {
    static const std::vector<RuleDef> rules = {
        {{Category::Lint, "correctness", "noConstAssign", true, "Disallow assigning to a constant.",
          semantic},
         {"identifier", "shorthand_property_identifier_pattern"},
         no_const_assign},
        {{Category::Lint, "correctness", "noUnreachable", true, "Disallow code that can never run.",
          0},
         {"program", "statement_block", "switch_case", "switch_default"},
         no_unreachable},
        {{Category::Lint, "correctness", "noUnsafeFinally", true,
          "Disallow control flow statements in finally blocks.", 0},
         {"return_statement", "throw_statement", "break_statement", "continue_statement"},
         no_unsafe_finally},
        {{Category::Lint, "correctness", "noSelfAssign", true,
          "Disallow assigning a value to itself.", 0},
         {"assignment_expression"},
         no_self_assign},
        {{Category::Lint, "correctness", "noInvalidTypeofComparison", true,
          "Disallow comparing typeof with an impossible value.", 0},
         {"binary_expression"},
         no_invalid_typeof_comparison},
        {{Category::Lint, "correctness", "noUnusedLabels", true,
          "Disallow labels that nothing refers to.", 0},
         {"labeled_statement"},
         no_unused_labels},
        {{Category::Lint, "correctness", "useIsNan", true, "Require Number.isNaN to check for NaN.",
          0},
         {"binary_expression", "switch_case"},
         use_is_nan},
    };
    return rules;
}

} // namespace vor::jsts_lint
