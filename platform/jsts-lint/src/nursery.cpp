// New rules that may still change.
#include <set>
#include <string>

#include "rule.hpp"

namespace vor::jsts_lint {

namespace {

// Called for the head of each if/else-if chain.
void no_duplicate_else_if(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    NodeId parent = tree.parent(id);
    // A later link in the chain is reached by its head's walk, so skipping it here keeps each
    // repeat from being reported twice.
    if (parent != no_node && tree.type(parent) == "else_clause")
        return; // not a chain head
    std::set<std::string> seen;
    for (NodeId stmt = id; stmt != no_node;) {
        NodeId cond = tree.field(stmt, "condition");
        // Conditions are compared with whitespace removed, so `a&&b` matches `a && b`; every
        // repeat after the first is reported.
        if (cond != no_node && !seen.insert(squeeze(tree.text_of(cond))).second)
            ctx.report(cond, "This branch can never run: its condition repeats an earlier one.");
        NodeId alt = tree.field(stmt, "alternative");
        if (alt == no_node)
            break;
        auto inner = tree.named_children(alt);
        // The walk goes on only when the else holds exactly one if statement; `else { if ... }`
        // has a block child, so the chain ends there.
        stmt = inner.size() == 1 && tree.type(inner[0]) == "if_statement" ? inner[0] : no_node;
    }
}

} // namespace

const std::vector<RuleDef>& nursery_rules() {
    static const std::vector<RuleDef> rules = {
        {{Category::Lint, "nursery", "noDuplicateElseIf", true,
          "Disallow repeated conditions in an if/else-if chain.", 0},
         {"if_statement"},
         no_duplicate_else_if},
    };
    return rules;
}

} // namespace vor::jsts_lint
