// Identity comparisons with literals (F632).
#include "tree.hpp"

namespace vor::python_lint::detail::flakes {

namespace {

// Python's constants (numbers, strings, bytes, True, False, None, ...) and tuples of them.
// Tuples nested deeper than `depth` levels count as not constant.
bool is_constant(const NodeContext& ctx, Node n, int depth = 100) {
    // Parentheses are stripped first, so `(1)` and `((None))` are judged by the literal inside
    // them.
    n = unparen(n);
    std::string_view t = type(n);
    if (t == "integer" || t == "float" || t == "true" || t == "false" || t == "none" ||
        t == "ellipsis")
        return true;
    // A string counts only when string_literal can read it and it is not an f-string, because an
    // f-string builds a new value each time it runs.
    if (t == "string" || t == "concatenated_string") {
        auto s = string_literal(ctx.text, n);
        return s && !s->f_string;
    }
    // Each nested tuple level lowers depth by one, and a tuple reached at depth 0 counts as not
    // constant. The empty tuple `()` has no children and so counts as constant.
    if (t == "tuple" && depth > 0) {
        for (Node c : named_children(n))
            if (!is_constant(ctx, c, depth - 1))
                return false;
        return true;
    }
    return false;
}

// The singletons are exempt because `x is None` and `x is True` are the intended way to test them.
bool is_singleton(Node n) {
    n = unparen(n);
    std::string_view t = type(n);
    return t == "true" || t == "false" || t == "none" || t == "ellipsis";
}

} // namespace

// A chained comparison such as `a is 1 is b` lists its operands and operators as siblings. `left`
// keeps the last named non-comment child before each operator token.
void is_literal(NodeContext& ctx, Node n) {
    auto kids = children(n);
    Node left{};
    for (std::size_t i = 0; i < kids.size(); ++i) {
        Node k = kids[i];
        if (is_named(k)) {
            if (!is(k, "comment"))
                left = k;
            continue;
        }
        std::string_view op = type(k);
        // `is not` is a single anonymous token, so one type check covers both operators.
        if ((op != "is" && op != "is not") || i + 1 >= kids.size())
            continue;
        // Comments between the operator and its right operand are skipped.
        std::size_t r = i + 1;
        while (r < kids.size() && is(kids[r], "comment"))
            ++r;
        if (r >= kids.size())
            continue;
        Node right = kids[r];
        // Either side being a non-singleton constant is enough. The fix replaces only the
        // operator's bytes, so `x is ()` becomes `x == ()`.
        if ((is_constant(ctx, left) && !is_singleton(left)) ||
            (is_constant(ctx, right) && !is_singleton(right)))
            ctx.report("F632"_rule, n,
                       "use ==/!= to compare constant literals (str, bytes, int, float, tuple)",
                       edit_fix(start_byte(k), end_byte(k), op == "is" ? "==" : "!="));
    }
}

} // namespace vor::python_lint::detail::flakes
