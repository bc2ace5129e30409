// Static rules of the language that the grammar does not enforce.
#include "rule.hpp"

namespace vor::jsts_lint {

namespace {

// Reports a super(...) call when the nearest enclosing class has no class_heritage (extends)
// clause; a call outside any class is not reported.
void no_super_without_extends(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    NodeId callee = tree.field(id, "function");
    if (callee == no_node || tree.type(callee) != "super")
        return;
    for (NodeId p = tree.parent(id); p != no_node; p = tree.parent(p)) {
        std::string_view t = tree.type(p);
        if (t == "class" || t == "class_declaration" || t == "abstract_class_declaration") {
            if (tree.child_of_type(p, "class_heritage") == no_node)
                ctx.report(
                    id,
                    "super() is only valid in the constructor of a class that extends another.");
            // The search stops at the first class found, so only the innermost class decides, even
            // inside a nested class.
            return;
        }
    }
}

} // namespace

const std::vector<RuleDef>& syntax_rules() {
    // A single rule, in the Syntax category and the correctness group.
    static const std::vector<RuleDef> rules = {
        {{Category::Syntax, "correctness", "noSuperWithoutExtends", true,
          "Disallow super() in classes that extend nothing.", 0},
         {"call_expression"},
         no_super_without_extends},
    };
    return rules;
}

} // namespace vor::jsts_lint
