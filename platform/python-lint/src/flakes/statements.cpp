// Statements in the wrong place: break and continue outside a loop (F701, F702), yield and
// return outside a function (F704, F706), a bare except before others (F707), a parameter
// named twice (F831), and raising NotImplemented (F901).
#include "tree.hpp"

namespace vor::python_lint::detail::flakes {

namespace {

// True when the definition's first child is the "async" token, so "async def" is told apart from a
// plain def.
bool async_definition(Node def) {
    return child_count(def) > 0 && type(child(def, 0)) == std::string_view("async");
}

} // namespace

// Climbs from n through its ancestors. Being inside a for or while loop ends the check silently.
// Stopping at a plain def or class, or reaching the root, reports F702 for continue and F701 for
// anything else.
void loop_control_outside_loop(NodeContext& ctx, Node n) {
    Node child = n;
    // child stays one level below p, so we know which branch of a loop holds n.
    for (Node p = parent_of(n); !is_null(p); child = p, p = parent_of(p)) {
        if (is(p, "for_statement") || is(p, "while_statement")) {
            // Only the loop's else branch does not count as inside it, so the climb goes on and an
            // outer loop can still enclose the statement.
            if (!same(child, field(p, "alternative")))
                return;
        }
        // pyflakes stops at a def or a class, but looks through "async def".
        if ((is(p, "function_definition") && !async_definition(p)) || is(p, "class_definition"))
            break;
    }
    if (is(n, "continue_statement"))
        ctx.report("F702"_rule, n, "'continue' not properly in loop");
    else
        ctx.report("F701"_rule, n, "'break' outside loop");
}

// Only module and class scope report. Any other scope returns silently, and any node that is not a
// return is taken as a yield.
void outside_function(NodeContext& ctx, Node n) {
    if (ctx.scope != NodeContext::ScopeKind::Class && ctx.scope != NodeContext::ScopeKind::Module)
        return;
    if (is(n, "return_statement"))
        ctx.report("F706"_rule, n, "'return' outside function");
    else
        ctx.report("F704"_rule, n, "'yield' outside function");
}

// Gathers the except clauses in order. Each clause except the last whose only named children are
// blocks has no exception type, so "except: ... except E:" flags the first clause. The last clause
// is never checked.
void default_except_not_last(NodeContext& ctx, Node n) {
    std::vector<Node> handlers;
    for (Node c : named_children(n))
        if (is(c, "except_clause") || is(c, "except_group_clause"))
            handlers.push_back(c);
    for (std::size_t i = 0; i + 1 < handlers.size(); ++i) {
        bool bare = true;
        for (Node k : named_children(handlers[i]))
            if (!is(k, "block"))
                bare = false;
        if (bare)
            ctx.report("F707"_rule, handlers[i], "default 'except:' must be last");
    }
}

// Without a parameters field, nothing is checked.
void duplicate_argument(NodeContext& ctx, Node n) {
    Node params = field(n, "parameters");
    if (is_null(params))
        return;
    // Python's order: positional and keyword parameters, then *args and **kwargs.
    std::vector<std::string_view> names, splats;
    for (Node p : named_children(params)) {
        std::string_view t = type(p);
        Node id{};
        bool splat = false;
        if (t == "identifier") {
            id = p;
        } else if (t == "default_parameter" || t == "typed_default_parameter") {
            id = field(p, "name");
        } else if (t == "typed_parameter") {
            // The first identifier or splat child names a typed parameter, and a typed *args or
            // **kwargs counts as a splat.
            for (Node c : named_children(p)) {
                if (is(c, "identifier")) {
                    id = c;
                    break;
                }
                if (is(c, "list_splat_pattern") || is(c, "dictionary_splat_pattern")) {
                    splat = true;
                    auto ids = named_children(c);
                    // A splat with no named child leaves id null, which the identifier test below
                    // drops.
                    id = ids.empty() ? Node{} : ids[0];
                    break;
                }
            }
        } else if (t == "list_splat_pattern" || t == "dictionary_splat_pattern") {
            splat = true;
            auto ids = named_children(p);
            id = ids.empty() ? Node{} : ids[0];
        }
        if (is(id, "identifier"))
            (splat ? splats : names).push_back(ctx.text_of(id));
    }
    names.insert(names.end(), splats.begin(), splats.end());
    // The report goes on the lambda's first child or the def's name, or on the whole node when
    // that is null.
    Node at = is(n, "lambda") ? child(n, 0) : field(n, "name");
    if (is_null(at))
        at = n;
    // Each name that repeats an earlier one reports once, so "def f(x, x, x)" gives two F831.
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t k = 0; k < i; ++k)
            if (names[k] == names[i]) {
                ctx.report("F831"_rule, at,
                           "duplicate argument " + py_repr(names[i]) + " in function definition");
                break;
            }
}

// Only the first named child is examined. A bare raise returns, and parentheses are stripped both
// around the value and around a called function, so raise (NotImplemented)() matches.
void raise_not_implemented(NodeContext& ctx, Node n) {
    auto kids = named_children(n);
    if (kids.empty())
        return;
    Node e = unparen(kids[0]);
    if (is(e, "call"))
        e = unparen(field(e, "function"));
    if (is(e, "identifier") && ctx.text_of(e) == "NotImplemented")
        ctx.report("F901"_rule, n, "'raise NotImplemented' should be 'raise NotImplementedError'");
}

} // namespace vor::python_lint::detail::flakes
