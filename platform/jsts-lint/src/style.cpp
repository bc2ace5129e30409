// Consistent, modern code.
#include "rule.hpp"

namespace vor::jsts_lint {

namespace {

// The SemanticModel service as the byte a rule definition takes; useConst is the only rule below
// that lists it, and the others pass 0.
constexpr std::uint8_t semantic = static_cast<std::uint8_t>(Service::SemanticModel);

// Registered for lexical_declaration and for_in_statement; for both, the "kind" field holds the
// declaring keyword, and only a let keyword is considered.
void use_const(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    NodeId kind = tree.field(id, "kind");
    // Without a semantic model there is no information about writes, so the rule stays silent; a
    // const keyword or a missing kind field also ends it.
    if (!ctx.model || kind == no_node || tree.type(kind) != "let")
        return;
    auto bindings = ctx.model->bindings_of(id);
    // A declaration for which the model knows no bindings is skipped rather than reported.
    if (bindings.empty())
        return;
    // One binding that has no initializer or has any recorded write keeps the whole declaration as
    // let: in `let a = 1, b;` the binding b alone blocks the report.
    for (std::uint32_t b : bindings) {
        const Binding& binding = ctx.model->bindings()[b];
        if (!binding.initialized || !binding.writes.empty())
            return;
    }
    Finding& f =
        ctx.report(kind, "This let declares variables that are never reassigned; use const.");
    // The edit covers only the keyword's bytes, so declarators, initializers and comments stay
    // exactly as written.
    ctx.fix(f, Applicability::Always, "Use const instead of let.",
            {{tree[kind].start, tree[kind].end, "const"}});
}

void no_var(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    auto kids = tree.children(id);
    // A declaration with no children or one not starting with the var token is left alone.
    if (kids.size() == 0 || tree.type(*kids.begin()) != "var")
        return;
    NodeId kw = *kids.begin();
    Finding& f = ctx.report(kw, "Use let or const instead of var.");
    // let is block scoped where var is function scoped and hoisted, so the swap can change
    // behaviour; the fix is marked MaybeIncorrect rather than Always.
    ctx.fix(f, Applicability::MaybeIncorrect, "Use let instead of var.",
            {{tree[kw].start, tree[kw].end, "let"}});
}

void no_unused_template_literal(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    NodeId parent = tree.parent(id);
    // A tag function receives the raw strings of its template, so turning a tagged template into a
    // string literal would change the call.
    if (parent != no_node && tree.type(parent) == "call_expression")
        return; // a tagged template
    // Any ${...} substitution is interpolation, and the literal is kept.
    if (tree.child_of_type(id, "template_substitution") != no_node)
        return;
    std::string_view text = tree.text_of(id);
    // Needs at least the two backtick bytes so that the substr below cannot underflow.
    if (text.size() < 2 || text.front() != '`' || text.back() != '`')
        return;
    std::string_view inner = text.substr(1, text.size() - 2);
    // Newlines and either quote character would need escaping inside a double-quoted string, so
    // such literals are skipped: `it's` stays as it is.
    if (inner.find_first_of("\n\r'\"") != std::string_view::npos)
        return;
    Finding& f =
        ctx.report(id, "Use a string literal: this template literal has no interpolation.");
    // Backslash escapes are copied unchanged, so `a\tb` becomes "a\tb" with the same value.
    ctx.fix(f, Applicability::Always, "Replace with a string literal.",
            {{tree[id].start, tree[id].end, "\"" + std::string(inner) + "\""}});
}

// Covers `import {a as a}`, `export {a as a}` and the destructuring pattern `{a: a}`, and replaces
// the whole node with its short form.
void no_useless_rename(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    std::string_view t = tree.type(id);
    NodeId from = no_node, to = no_node;
    std::string replacement;
    // Both sides must be plain identifiers, so string-named specifiers are never touched.
    if (t == "import_specifier" || t == "export_specifier") {
        from = tree.field(id, "name");
        to = tree.field(id, "alias");
        if (from == no_node || to == no_node)
            return;
        if (tree.type(from) != "identifier" || tree.type(to) != "identifier")
            return;
        replacement = std::string(tree.text_of(from));
    } else { // pair_pattern: {a: a} or {a: a = 1}
        from = tree.field(id, "key");
        NodeId value = tree.field(id, "value");
        // The key must be a plain property_identifier; computed or string keys are skipped.
        if (from == no_node || value == no_node || tree.type(from) != "property_identifier")
            return;
        to = value;
        // With a default, the bound name is the left side of the assignment_pattern.
        if (tree.type(value) == "assignment_pattern")
            to = tree.field(value, "left");
        if (to == no_node || tree.type(to) != "identifier")
            return;
        // The replacement is the whole value text, so `{a: a = 1}` becomes `a = 1` and keeps the
        // default.
        replacement = std::string(tree.text_of(value));
    }
    // Reports only when the two names are equal byte for byte.
    if (tree.text_of(from) != tree.text_of(to))
        return;
    // Keep a type-only marker ("import {type a as a}") out of the way: rename only plain forms.
    if (tree[id].start != tree[from].start)
        return;
    Finding& f = ctx.report(id, "Useless rename: " + std::string(tree.text_of(from)) +
                                    " is renamed to itself.");
    // The edit spans the entire specifier or pair.
    ctx.fix(f, Applicability::Always, "Remove the renaming.",
            {{tree[id].start, tree[id].end, replacement}});
}

void no_useless_else(RuleContext& ctx, NodeId id) {
    const Tree& tree = ctx.tree;
    NodeId alt = tree.field(id, "alternative");
    if (alt == no_node)
        return;
    // Only an alternative whose sole named, non-comment child is an if_statement is skipped; an
    // else block holding an if plus other statements is still checked.
    auto inner = tree.named_children(alt);
    if (inner.size() == 1 && tree.type(inner[0]) == "if_statement")
        return; // an else-if chain
    // always_exits decides whether the consequence leaves early; when it does not, the else is
    // needed.
    if (!always_exits(tree, tree.field(id, "consequence")))
        return;
    // Reported on the alternative node, with no fix offered.
    ctx.report(alt, "This else clause can be omitted because the previous branch leaves early.");
}

} // namespace

const std::vector<RuleDef>& style_rules() {
    // Built once, on the first call, as a function-local static and returned by reference, so
    // every caller shares one vector. Each entry pairs the rule's metadata with the node types its
    // handler is called for.
    static const std::vector<RuleDef> rules = {
        {{Category::Lint, "style", "useConst", true,
          "Require const for variables never reassigned.", semantic},
         {"lexical_declaration", "for_in_statement"},
         use_const},
        {{Category::Lint, "style", "noVar", true, "Disallow var.", 0},
         {"variable_declaration"},
         no_var},
        {{Category::Lint, "style", "noUnusedTemplateLiteral", true,
          "Disallow template literals without interpolation.", 0},
         {"template_string"},
         no_unused_template_literal},
        {{Category::Lint, "style", "noUselessRename", true,
          "Disallow renaming a binding to its own name.", 0},
         {"import_specifier", "export_specifier", "pair_pattern"},
         no_useless_rename},
        {{Category::Lint, "style", "noUselessElse", true,
          "Disallow else after a branch that leaves.", 0},
         {"if_statement"},
         no_useless_else},
    };
    return rules;
}

} // namespace vor::jsts_lint
