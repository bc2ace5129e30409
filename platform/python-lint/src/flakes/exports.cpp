// What __all__ holds, read from every form a module gives it (beyond what pyflakes reads):
// names added by extend, append or insert, by += anywhere, or taken from module-level lists.
#include "exports.hpp"

#include <unordered_map>

namespace vor::python_lint::detail::flakes {

namespace {

// Reader fills exports_ from every use of __all__ in the module. It first collects module-level
// list bindings into module_lists_, then marks some of them unreadable. Only after that does it
// handle the __all__ uses, which can pull names in from those lists.
class Reader {
  public:
    Reader(std::string_view text, Node root) : text_(text), root_(root) {}

    Exports run() {
        read_exports();
        // exports_ is moved out, so run can only return a result once.
        return std::move(exports_);
    }

  private:
    std::string_view text_;
    Node root_;
    Exports exports_;

    std::string text(Node n) const {
        return std::string(text_.substr(start_byte(n), end_byte(n) - start_byte(n)));
    }
    std::string_view view(Node n) const {
        return text_.substr(start_byte(n), end_byte(n) - start_byte(n));
    }

    // Names of a list expression (literals of strings, their sums, module-level lists); false
    // when some part cannot be read.
    bool export_names(Node e, std::set<std::string>& out, int depth = 0) {
        // A depth limit of 20 stops recursion on long `+` chains or nested calls.
        e = unparen(e);
        if (is_null(e) || depth > 20)
            return false;
        std::string_view t = type(e);
        // Each item must be a non-bytes, non-f-string literal. Items that can be read are still
        // added when others cannot, so `["a", x]` adds "a" and returns false.
        if (t == "list" || t == "tuple" || t == "set" || t == "expression_list") {
            bool ok = true;
            for (Node item : named_children(e)) {
                auto s = string_literal(text_, item);
                if (s && !s->bytes && !s->f_string)
                    out.insert(s->value);
                else
                    ok = false;
            }
            return ok;
        }
        // Both sides are read even when the left one fails, so readable names are still collected.
        if (t == "binary_operator") {
            Node op = field(e, "operator");
            if (view(op) != "+")
                return false;
            bool l = export_names(field(e, "left"), out, depth + 1);
            bool r = export_names(field(e, "right"), out, depth + 1);
            return l && r;
        }
        if (t == "identifier") {
            std::string name = text(e);
            // A self-reference such as `__all__ = __all__ + ["x"]` adds nothing, because when
            // export_use calls this, out is exports_.names and already holds the earlier names.
            if (name == "__all__")
                return true; // the list so far
            auto it = module_lists_.find(name);
            // An unbound name, or a list marked unknown, makes the whole expression unreadable.
            if (it == module_lists_.end() || !it->second.known)
                return false;
            out.insert(it->second.names.begin(), it->second.names.end());
            return true;
        }
        if (t == "call") {
            // sorted(...), list(...) and tuple(...) of a readable list.
            Node fn = field(e, "function");
            std::string_view f = view(fn);
            auto args = named_children(field(e, "arguments"));
            // Only a single argument is followed. `sorted(a, key=f)` has two named children and
            // fails.
            if ((f == "sorted" || f == "list" || f == "tuple") && args.size() == 1)
                return export_names(args[0], out, depth + 1);
            return false;
        }
        return false;
    }

    // Module-level names bound once to a list of strings (candidates for "__all__ = a + b").
    std::unordered_map<std::string, Exports> module_lists_;

    void read_exports() {
        // A plain text search skips the tree walk when `__all__` never appears, leaving exports_
        // as constructed.
        if (text_.find("__all__") == std::string_view::npos)
            return; // nothing to read
        // Module-level lists first.
        std::unordered_map<std::string, int> bound;
        // Only top-level expression statements are scanned, so lists bound inside functions or
        // blocks never become candidates.
        for (Node s : named_children(root_)) {
            if (!is(s, "expression_statement"))
                continue;
            for (Node e : named_children(s)) {
                if (!is(e, "assignment"))
                    continue;
                Node left = field(e, "left");
                if (!is(left, "identifier"))
                    continue;
                std::string name = text(left);
                if (name == "__all__")
                    continue;
                ++bound[name];
                Exports ex;
                // Only a list or tuple literal of plain strings is readable. A binding like `b = a
                // + c` is stored with known set to false.
                ex.known = export_names_literal(field(e, "right"), ex.names);
                module_lists_[name] = std::move(ex);
            }
        }
        // A name bound twice, e.g. `a = ["x"]` and later `a = ["y"]`, cannot be read at any use.
        for (auto& [name, n] : bound)
            if (n > 1)
                module_lists_[name].known = false;
        // Every place that names __all__, once the lists changed elsewhere are known.
        std::vector<Node> stack{root_}, uses;
        // The walk is depth-first over named nodes, and identifiers are leaves. list_use runs
        // during the walk, but export_use waits until the walk ends. That way `__all__ = a` sees
        // `a` as unknown even if `a.append(...)` comes later in the source.
        while (!stack.empty()) {
            Node n = stack.back();
            stack.pop_back();
            if (is(n, "identifier")) {
                std::string name = text(n);
                if (name == "__all__")
                    uses.push_back(n);
                else if (module_lists_.count(name))
                    list_use(n, name);
                continue;
            }
            each_child(n, [&](Node k) {
                if (is_named(k))
                    stack.push_back(k);
            });
        }
        for (Node n : uses)
            export_use(n);
    }

    bool export_names_literal(Node e, std::set<std::string>& out) {
        e = unparen(e);
        std::string_view t = type(e);
        if (t != "list" && t != "tuple")
            return false;
        return export_names(e, out);
    }

    // A module-level list changed after it was made cannot be read.
    void list_use(Node n, const std::string& name) {
        // Any method call on the list, even `a.sort()`, marks it unknown, and so does `a += ...`.
        // An attribute read without a call leaves it as it is.
        Node parent = parent_of(n);
        if (is(parent, "attribute") && same(field(parent, "object"), n)) {
            Node call = parent_of(parent);
            if (is(call, "call"))
                module_lists_[name].known = false;
            return;
        }
        if (is(parent, "augmented_assignment") && same(field(parent, "left"), n))
            module_lists_[name].known = false;
    }

    void export_use(Node n) {
        Node parent = parent_of(n);
        // Parentheses around the target are skipped, so `(__all__) = [...]` is handled as an
        // assignment.
        while (is(parent, "parenthesized_expression"))
            parent = parent_of(parent);
        if ((is(parent, "assignment") || is(parent, "augmented_assignment")) &&
            same(field(parent, "left"), n)) {
            Node right = field(parent, "right");
            if (is_null(right))
                return; // "__all__: list[str]" alone
            // Only `+=` adds names. Any other augmented operator, such as `-=`, makes the contents
            // unknown.
            if (is(parent, "augmented_assignment") && view(field(parent, "operator")) != "+=") {
                exports_.known = false;
                return;
            }
            // Both `=` and `+=` add into the existing names rather than replacing them.
            if (!export_names(right, exports_.names))
                exports_.known = false;
            return;
        }
        if (is(parent, "attribute") && same(field(parent, "object"), n)) {
            std::string method = text(field(parent, "attribute"));
            Node call = parent_of(parent);
            // A method fetched but not called, as in `f = __all__.extend`, makes the contents
            // unknown.
            if (!is(call, "call") || !same(field(call, "function"), parent)) {
                exports_.known = false; // the method itself passed on
                return;
            }
            auto args = named_children(field(call, "arguments"));
            if (method == "extend" && args.size() == 1) {
                if (!export_names(args[0], exports_.names))
                    exports_.known = false;
            } else if (method == "append" || method == "insert") {
                Node item = args.empty() ? Node{} : args.back();
                auto s = is_null(item) ? std::nullopt : string_literal(text_, item);
                // `insert` takes an index and then an item, so only the last argument is read, and
                // the argument count must match the method.
                if (s && !s->bytes && !s->f_string && args.size() == (method == "append" ? 1u : 2u))
                    exports_.names.insert(s->value);
                else
                    exports_.known = false;
            } else if (method != "remove" && method != "sort" && method != "index" &&
                       method != "count" && method != "copy" && method != "reverse" &&
                       method != "pop" && method != "clear" && method != "__contains__" &&
                       method != "__len__" && method != "__iter__") {
                exports_.known = false;
            }
            return;
        }
        // Other stores (a loop target, unpacking, "with ... as __all__", del) hide what it
        // holds; reads do not change it.
        Node p = parent;
        // The code climbs through target patterns and tuples to the enclosing statement, so in `a,
        // __all__ = f()` it reaches the assignment.
        while (is(p, "pattern_list") || is(p, "tuple_pattern") || is(p, "list_pattern") ||
               is(p, "list_splat_pattern") || is(p, "as_pattern_target") || is(p, "tuple"))
            p = parent_of(p);
        // An assignment reached only by climbing means __all__ sat inside a pattern or tuple
        // rather than being the direct target. `global __all__` also makes the contents unknown.
        if (is(p, "for_statement") || is(p, "for_in_clause") || is(p, "delete_statement") ||
            is(p, "as_pattern") || is(p, "named_expression") || is(p, "global_statement") ||
            (is(p, "assignment") && !same(parent, p)))
            exports_.known = false;
    }
};

} // namespace

Exports read_exports(std::string_view text, Node root) {
    return Reader(text, root).run();
}

// Reads only the forms pyflakes itself reads: a list or tuple literal, or a chain of `+` whose
// right operands are lists. Items that are not plain strings are skipped silently.
std::vector<std::string> pyflakes_exports(std::string_view text, Node value) {
    std::vector<std::string> out;
    auto add = [&](Node list) {
        for (Node item : named_children(list)) {
            auto s = string_literal(text, item);
            // The node-type test keeps only items that are string or concatenated-string nodes
            // themselves.
            if (s && !s->bytes && !s->f_string &&
                (is(item, "string") || is(item, "concatenated_string")))
                out.push_back(s->value);
        }
    };
    auto is_list = [](Node n) {
        return is(n, "list") || is(n, "tuple") || is(n, "expression_list");
    };
    value = unparen(value);
    if (is_list(value)) {
        add(value);
    } else if (is(value, "binary_operator")) {
        Node cur = value;
        // The chain is walked from the right. `["a"] + ["b"] + ["c"]` yields c, b, a. If a right
        // operand is not a list the loop stops, so `["a"] + x` yields nothing.
        while (is(cur, "binary_operator") && is_list(unparen(field(cur, "right")))) {
            add(unparen(field(cur, "right")));
            Node left = unparen(field(cur, "left"));
            if (is(left, "binary_operator")) {
                cur = left;
            } else {
                if (is_list(left))
                    add(left);
                break;
            }
        }
    }
    return out;
}

} // namespace vor::python_lint::detail::flakes
