// Code that is likely wrong or misleading.
#include <set>
#include <string>

#include "rule.hpp"

namespace vor::jsts_lint {

namespace {

void no_double_equals(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    // If the operator field is absent, text_of returns empty, and the check below ends the rule.
    NodeId op = tree.field(id, "operator");
    std::string_view o = tree.text_of(op);
    if (o != "==" && o != "!=")
        return;
    // Strips parentheses first, so `(null) != y` still counts as a comparison with null.
    auto is_null = [&](NodeId n) {
        n = tree.unparen(n);
        return n != no_node && tree.type(n) == "null";
    };
    // `x == null` matches both null and undefined, so loose comparisons with a null literal on
    // either side are exempt.
    if (is_null(tree.field(id, "left")) || is_null(tree.field(id, "right")))
        return;
    std::string strict = o == "==" ? "===" : "!==";
    Finding& f = ctx.report(op, "Use " + strict + " instead of " + std::string(o) + ".");
    // Strict comparison skips type coercion: `1 == "1"` is true but `1 === "1"` is false, so the
    // fix is MaybeIncorrect.
    ctx.fix(f, Applicability::MaybeIncorrect, "Use " + strict + ".",
            {{tree[op].start, tree[op].end, strict}});
}

void no_debugger(RuleContext& ctx, NodeId id) {
    // Every debugger_statement is reported; the fix deletes the statement through remove_node.
    Finding& f = ctx.report(id, "This is an unexpected use of the debugger statement.");
    ctx.fix(f, Applicability::MaybeIncorrect, "Remove the debugger statement.",
            {remove_node(ctx.tree, id)});
}

// The name an object member defines, or empty for a computed or accessor member.
std::string member_key(const Tree& tree, NodeId member) {
    std::string_view t = tree.type(member);
    NodeId key = no_node;
    // A pair such as `{a: 1}` gives its key node; a shorthand member such as `{a}` is its own
    // name.
    if (t == "pair") {
        key = tree.field(member, "key");
    } else if (t == "shorthand_property_identifier") {
        return std::string(tree.text_of(member));
    } else if (t == "method_definition") {
        // Getters and setters return empty, so `get x` and `set x` never count as duplicates of
        // each other or of another member.
        for (NodeId c : tree.children(member)) {
            std::string_view ct = tree.type(c);
            if (ct == "get" || ct == "set")
                return {};
        }
        key = tree.field(member, "name");
    }
    if (key == no_node)
        return {};
    std::string_view kt = tree.type(key);
    // Identifier and number keys are compared by their source text, so `1` and `1.0` count as
    // different keys.
    if (kt == "property_identifier" || kt == "number")
        return std::string(tree.text_of(key));
    // String keys are compared by their value, so in `{a: 1, "a": 2}` the second member is
    // reported.
    if (kt == "string")
        return std::string(string_value(tree, key));
    // Computed keys and any other key type give empty, and the caller skips them.
    return {};
}

// The first member with a given name is kept, and each later member with that name is reported on
// its own.
void no_duplicate_object_keys(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    std::set<std::string> seen;
    for (NodeId c : tree.children(id)) {
        std::string key = member_key(tree, c);
        if (key.empty())
            continue;
        // insert returns false in .second when the key was already in the set.
        if (!seen.insert(key).second)
            ctx.report(c, "The key " + key + " is already defined earlier in this object.");
    }
}

// Case values are compared as source text after squeeze, not by evaluating them.
void no_duplicate_case(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    std::set<std::string> seen;
    for (NodeId c : tree.children(id)) {
        if (tree.type(c) != "switch_case")
            continue;
        NodeId value = tree.field(c, "value");
        // A default clause has no value field and is skipped.
        if (value == no_node)
            continue;
        // The first label stays unreported; each later repeat is reported at its value.
        if (!seen.insert(squeeze(tree.text_of(value))).second)
            ctx.report(value, "Duplicate case label.");
    }
}

void no_assign_in_condition(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    // A for statement with no condition, such as `for (;;)`, has nothing to check.
    NodeId cond = tree.field(id, "condition");
    if (cond == no_node)
        return;
    // One pair of parentheses belongs to the statement (or is needed in a conditional
    // expression); a second pair marks the assignment as intended.
    if (tree.type(cond) == "parenthesized_expression") {
        auto inner = tree.named_children(cond);
        // Anything but exactly one inner expression is left alone.
        if (inner.size() != 1)
            return;
        cond = inner[0];
    }
    // A condition held as an expression_statement is unwrapped by one level. So `if (a = b)` is
    // reported, while in `if ((a = b))` the inner node is still a parenthesized_expression and
    // nothing is reported.
    if (tree.type(cond) == "expression_statement") {
        auto inner = tree.named_children(cond);
        if (inner.size() != 1)
            return;
        cond = inner[0];
    }
    if (tree.type(cond) == "assignment_expression")
        ctx.report(cond, "Do not assign in a condition; did you mean to compare with ===?");
}

// Scans the array's tokens for a comma that directly follows "[" or another comma: `[,1]` and
// `[1,,2]` are reported, while the trailing comma in `[1,]` is not, because "]" is not a comma.
void no_sparse_array(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    bool after_separator = true; // just after "[" or ","
    for (NodeId c : tree.children(id)) {
        if (tree.is_comment(c))
            continue;
        std::string_view t = tree.type(c);
        if (t == "[")
            continue;
        if (t == ",") {
            if (after_separator) {
                ctx.report(id, "This array contains an empty slot.");
                // Each array is reported at most once, however many holes it has.
                return;
            }
            after_separator = true;
            continue;
        }
        after_separator = false;
    }
}

// For `a!!` the outer non_null_expression's only named child is the inner one; removing the outer
// `!` leaves `a!`.
void no_extra_non_null_assertion(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    auto inner = tree.named_children(id);
    if (inner.size() != 1 || tree.type(inner[0]) != "non_null_expression")
        return;
    auto kids = tree.children(id);
    // The outer node has a named child, so kids is not empty and end() - 1 is its last token.
    NodeId bang = *(kids.end() - 1);
    if (tree.type(bang) != "!")
        return;
    Finding& f = ctx.report(bang, "Forbidden extra non-null assertion.");
    ctx.fix(f, Applicability::Always, "Remove the extra non-null assertion.",
            {{tree[bang].start, tree[bang].end, ""}});
}

} // namespace

const std::vector<RuleDef>& suspicious_rules() {
    // Built once and shared by reference, like the style rules.
    static const std::vector<RuleDef> rules = {
        {{Category::Lint, "suspicious", "noDoubleEquals", true,
          "Require === and !== (except against null).", 0},
         {"binary_expression"},
         no_double_equals},
        {{Category::Lint, "suspicious", "noDebugger", true, "Disallow the debugger statement.", 0},
         {"debugger_statement"},
         no_debugger},
        {{Category::Lint, "suspicious", "noDuplicateObjectKeys", true,
          "Disallow two members of one object with the same name.", 0},
         {"object"},
         no_duplicate_object_keys},
        {{Category::Lint, "suspicious", "noDuplicateCase", true, "Disallow duplicate case labels.",
          0},
         {"switch_body"},
         no_duplicate_case},
        {{Category::Lint, "suspicious", "noAssignInCondition", true,
          "Disallow assignments in conditions.", 0},
         {"if_statement", "while_statement", "do_statement", "for_statement", "ternary_expression"},
         no_assign_in_condition},
        {{Category::Lint, "suspicious", "noSparseArray", true, "Disallow arrays with holes.", 0},
         {"array"},
         no_sparse_array},
        {{Category::Lint, "suspicious", "noExtraNonNullAssertion", true,
          "Disallow a non-null assertion on a non-null assertion.", 0},
         {"non_null_expression"},
         no_extra_non_null_assertion},
    };
    return rules;
}

} // namespace vor::jsts_lint
