// Accessibility of JSX markup.
#include <cctype>

#include "rule.hpp"

namespace vor::jsts_lint {

namespace {

// Bits for RuleMeta::services: a rule that carries one of them can only be prepared when Services
// holds the matching table.
constexpr std::uint8_t roles_service = static_cast<std::uint8_t>(Service::AriaRoles);
constexpr std::uint8_t props_service = static_cast<std::uint8_t>(Service::AriaProperties);

// node is the whole jsx_attribute; name is the text of its first named child, and value is its
// second named child. A bare attribute such as `disabled` has value no_node, which counts as
// present without a value.
struct Attribute {
    NodeId node = no_node;
    std::string_view name;
    NodeId value = no_node; // string or jsx_expression, or none
};

struct Element {
    std::string_view name;
    NodeId name_node = no_node;
    std::vector<Attribute> attributes;
    bool spread = false; // {...props}: any attribute may be present
};

// A DOM element (lower-case name) and its attributes; none for components.
bool read_element(const Tree& tree, NodeId id, Element& out) {
    // Fails for a node with no name, for a name whose first character is not a lower-case letter,
    // and for a name node of any type other than identifier. Such elements never reach the rules.
    out.name_node = tree.field(id, "name");
    if (out.name_node == no_node)
        return false;
    out.name = tree.text_of(out.name_node);
    if (out.name.empty() || !std::islower(static_cast<unsigned char>(out.name[0])) ||
        tree.type(out.name_node) != "identifier")
        return false;
    // Only children in the "attribute" field count. A jsx_expression there is a spread and only
    // sets the flag, and an attribute with no named children is skipped.
    for (NodeId c : tree.children(id)) {
        if (tree[c].field != "attribute")
            continue;
        if (tree.type(c) == "jsx_expression") {
            out.spread = true;
            continue;
        }
        if (tree.type(c) != "jsx_attribute")
            continue;
        auto parts = tree.named_children(c);
        if (parts.empty())
            continue;
        out.attributes.push_back(
            {c, tree.text_of(parts[0]), parts.size() > 1 ? parts[1] : no_node});
    }
    return true;
}

const Attribute* find(const Element& e, std::string_view name) {
    // Linear and case-sensitive; the first attribute with the name wins.
    for (const Attribute& a : e.attributes)
        if (a.name == name)
            return &a;
    return nullptr;
}

void use_alt_text(RuleContext& ctx, NodeId id) {
    Element e;
    // A spread could supply alt, so nothing is reported.
    if (!read_element(ctx.tree, id, e) || e.spread)
        return;
    bool needs = e.name == "img" || e.name == "area";
    // An input needs a text only when its type is the literal string "image"; a type given by an
    // expression is not judged.
    if (e.name == "input") {
        const Attribute* type = find(e, "type");
        needs = type && type->value != no_node && ctx.tree.type(type->value) == "string" &&
                string_value(ctx.tree, type->value) == "image";
    }
    if (!needs)
        return;
    // Presence is enough: an empty or valueless alt also satisfies the rule.
    if (find(e, "alt") || find(e, "aria-label") || find(e, "aria-labelledby"))
        return;
    ctx.report(e.name_node,
               "Provide a text alternative with the alt, aria-label or aria-labelledby attribute.");
}

void use_valid_aria_props(RuleContext& ctx, NodeId id) {
    Element e;
    if (!read_element(ctx.tree, id, e) || !ctx.services.aria_properties)
        return;
    // Unlike useAltText, this runs on elements with a spread, since it only checks attributes that
    // are written out. substr on a name shorter than five characters yields the whole name.
    for (const Attribute& a : e.attributes)
        if (a.name.substr(0, 5) == "aria-" && !ctx.services.aria_properties->is_property(a.name))
            ctx.report(a.node, std::string(a.name) + " is not a valid ARIA attribute.");
}

void use_valid_aria_role(RuleContext& ctx, NodeId id) {
    Element e;
    if (!read_element(ctx.tree, id, e) || !ctx.services.aria_roles)
        return;
    const Attribute* role = find(e, "role");
    if (!role || role->value == no_node || ctx.tree.type(role->value) != "string")
        return;
    std::string_view value = string_value(ctx.tree, role->value);
    bool any = false, valid = true;
    std::size_t i = 0;
    // The role is a whitespace-separated list in which every token must be a role. "button  foo"
    // fails on foo and reports the whole value, and an empty or all-space value has no token, so
    // it is reported too.
    while (i < value.size()) {
        while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i])))
            ++i;
        std::size_t start = i;
        while (i < value.size() && !std::isspace(static_cast<unsigned char>(value[i])))
            ++i;
        if (i > start) {
            any = true;
            valid &= ctx.services.aria_roles->is_role(value.substr(start, i - start));
        }
    }
    if (!any || !valid)
        ctx.report(role->node, "\"" + std::string(value) + "\" is not a valid ARIA role.");
}

void no_access_key(RuleContext& ctx, NodeId id) {
    Element e;
    if (!read_element(ctx.tree, id, e))
        return;
    const Attribute* key = find(e, "accessKey");
    if (!key)
        return;
    Finding& f =
        ctx.report(key->node, "Avoid the accessKey attribute: its shortcuts clash with those of "
                              "screen readers and browsers.");
    // The fix removes the whole attribute node, name and value; MaybeIncorrect leaves the call to
    // a person.
    ctx.fix(f, Applicability::MaybeIncorrect, "Remove the accessKey attribute.",
            {remove_node(ctx.tree, key->node)});
}

void use_button_type(RuleContext& ctx, NodeId id) {
    Element e;
    if (!read_element(ctx.tree, id, e) || e.name != "button" || e.spread)
        return;
    const Attribute* type = find(e, "type");
    // A missing type is reported on the element name; a type given by an expression is not
    // checked.
    if (!type) {
        ctx.report(e.name_node, "Give the button an explicit type: button, submit or reset.");
        return;
    }
    if (type->value == no_node || ctx.tree.type(type->value) != "string")
        return;
    std::string_view v = string_value(ctx.tree, type->value);
    if (v != "button" && v != "submit" && v != "reset")
        ctx.report(type->value, "A button's type must be button, submit or reset.");
}

} // namespace

const std::vector<RuleDef>& a11y_rules() {
    // Every rule visits both opening and self-closing elements, and this order is their registry
    // order. Services 0 means no table is needed.
    static const std::vector<RuleDef> rules = {
        {{Category::Lint, "a11y", "useAltText", true, "Require a text alternative for images.", 0},
         {"jsx_opening_element", "jsx_self_closing_element"},
         use_alt_text},
        {{Category::Lint, "a11y", "useValidAriaProps", true, "Require valid aria-* attributes.",
          props_service},
         {"jsx_opening_element", "jsx_self_closing_element"},
         use_valid_aria_props},
        {{Category::Lint, "a11y", "useValidAriaRole", true, "Require valid ARIA roles.",
          roles_service},
         {"jsx_opening_element", "jsx_self_closing_element"},
         use_valid_aria_role},
        {{Category::Lint, "a11y", "noAccessKey", true, "Disallow the accessKey attribute.", 0},
         {"jsx_opening_element", "jsx_self_closing_element"},
         no_access_key},
        {{Category::Lint, "a11y", "useButtonType", true, "Require an explicit type on buttons.", 0},
         {"jsx_opening_element", "jsx_self_closing_element"},
         use_button_type},
    };
    return rules;
}

} // namespace vor::jsts_lint
