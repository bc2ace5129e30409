// __future__ imports: only at the beginning of a module (F404), and only of features Python
// knows (F407).
#include "tree.hpp"

namespace vor::python_lint::detail::flakes {

namespace {

// F407 reports each imported name that is not in this list.
constexpr std::string_view features[] = {
    "nested_scopes",  "generators",       "division",       "absolute_import", "with_statement",
    "print_function", "unicode_literals", "barry_as_FLUFL", "generator_stop",  "annotations"};

// A statement that only holds a string (a docstring, wherever it stands).
bool string_statement(const NodeContext& ctx, Node s) {
    // Only an expression statement with a single child counts, so "'doc', 1" and calls do not.
    if (!is(s, "expression_statement"))
        return false;
    auto kids = named_children(s);
    if (kids.size() != 1)
        return false;
    Node e = unparen(kids[0]);
    if (!is(e, "string") && !is(e, "concatenated_string"))
        return false;
    auto lit = string_literal(ctx.text, e);
    // Bytes and f-strings are not docstrings, so a future import after b"x" is reported.
    return lit && !lit->bytes && !lit->f_string;
}

} // namespace

void late_future_import(NodeContext& ctx, Node n) {
    // A future import inside a function, class or other block always gets F404.
    bool allowed = is(parent_of(n), "module");
    if (allowed) {
        // Every statement before n must be a future import or a plain string statement; one other
        // statement of any kind is enough for F404.
        for (Node s : named_children(parent_of(n))) {
            if ((s == n))
                break;
            if (!is(s, "future_import_statement") && !string_statement(ctx, s)) {
                allowed = false;
                break;
            }
        }
    }
    if (!allowed)
        ctx.report("F404"_rule, n,
                   "from __future__ imports must occur at the beginning of the file");
}

void future_feature_not_defined(NodeContext& ctx, Node n) {
    for (Node c : named_children(n)) {
        // For "annotations as a" the checked name is the imported one, not the alias.
        Node name = is(c, "aliased_import") ? field(c, "name") : c;
        // Named children of other types are skipped without a report.
        if (!is(name, "dotted_name") && !is(name, "identifier"))
            continue;
        std::string_view feature = ctx.text_of(name);
        bool known = false;
        for (std::string_view f : features)
            known = known || f == feature;
        // Each unknown name gets its own report, placed on the whole statement.
        if (!known)
            ctx.report("F407"_rule, n,
                       "future feature " + std::string(feature) + " is not defined");
    }
}

} // namespace vor::python_lint::detail::flakes
