// Syntax errors from the tree-sitter-python parse, and the F rules: a scope model in the manner
// of pyflakes (module, class, function and comprehension scopes; function bodies looked at once
// the module is complete), with its codes and messages.
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <tree_sitter/api.h>

#include "checks.hpp"

// The tree-sitter Python grammar; it serves both as the parser's language and for looking up field
// ids by name.
extern "C" const TSLanguage* tree_sitter_python(void);

namespace vor::python_lint::detail {
namespace {

// ---- tree helpers ----

struct Tree {
    // Owns a parser and the tree it parsed from `text`; the tree is deleted only when one was
    // made, and before its parser. Copying is deleted because a copy would delete both a second
    // time.
    TSParser* parser = nullptr;
    TSTree* tree = nullptr;
    Tree(std::string_view text) {
        parser = ts_parser_new();
        ts_parser_set_language(parser, tree_sitter_python());
        // No old tree is passed, so each Tree is a full parse; tree-sitter takes the length as 32
        // bits.
        tree = ts_parser_parse_string(parser, nullptr, text.data(),
                                      static_cast<std::uint32_t>(text.size()));
    }
    ~Tree() {
        if (tree)
            ts_tree_delete(tree);
        ts_parser_delete(parser);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    TSNode root() const { return ts_tree_root_node(tree); }
};

// The grammar's node type name; `is` also answers false for a null node, so callers can pass the
// result of `field` when the field may be absent.
std::string_view type(TSNode n) {
    return ts_node_type(n);
}
bool is(TSNode n, std::string_view t) {
    return !ts_node_is_null(n) && type(n) == t;
}
// Field ids by name, looked up once per name (the names are string literals).
TSFieldId field_id(const char* name) {
    // Keyed by the pointer rather than the text: callers pass string literals, whose addresses
    // live for the whole program, and two literals of one text just take two entries with the same
    // id. Being thread_local, the map needs no lock.
    static thread_local std::unordered_map<const char*, TSFieldId> ids;
    auto it = ids.find(name);
    if (it != ids.end())
        return it->second;
    TSFieldId id = ts_language_field_id_for_name(tree_sitter_python(), name,
                                                 static_cast<std::uint32_t>(std::strlen(name)));
    ids.emplace(name, id);
    return id;
}
TSNode field(TSNode n, const char* name) {
    TSFieldId id = field_id(name);
    // Id 0 means the grammar has no field of that name; a null node comes back, which `is` and the
    // visitors treat as absent.
    return id ? ts_node_child_by_field_id(n, id) : TSNode{};
}
// Children through a cursor: walking them by index costs time quadratic in their number.
template <class F> void each_child(TSNode n, F&& f) {
    // A leaf needs no cursor.
    if (ts_node_child_count(n) == 0)
        return;
    // The cursor starts on `n` itself, so it first moves to the first child; it must be deleted
    // whether or not there were children.
    TSTreeCursor c = ts_tree_cursor_new(n);
    if (ts_tree_cursor_goto_first_child(&c)) {
        do {
            f(ts_tree_cursor_current_node(&c));
        } while (ts_tree_cursor_goto_next_sibling(&c));
    }
    ts_tree_cursor_delete(&c);
}
// Only named nodes, which leaves out punctuation and keyword tokens.
std::vector<TSNode> named_children(TSNode n) {
    std::vector<TSNode> out;
    each_child(n, [&](TSNode k) {
        if (ts_node_is_named(k))
            out.push_back(k);
    });
    return out;
}
// All children, anonymous tokens too; `comparison` needs these to see the "is" and "is not"
// operators between its operands.
std::vector<TSNode> children(TSNode n) {
    std::vector<TSNode> out;
    each_child(n, [&](TSNode k) { out.push_back(k); });
    return out;
}

// ---- syntax errors ----

void syntax_errors(std::string_view text, TSNode node, Sink& sink, int& budget) {
    // `budget` is shared by the whole walk (check_tree starts it at 100), so at most that many
    // errors are reported for one text; once it reaches zero every call returns at once.
    if (budget <= 0)
        return;
    // An ERROR node is reported over its whole span and not entered. Its message quotes at most 40
    // bytes, cut at the first newline: an error over "x = = 1\nmore" reads "Invalid syntax near 'x
    // = = 1'", and one that starts with a newline just "Invalid syntax".
    if (ts_node_is_error(node)) {
        std::size_t s = ts_node_start_byte(node), e = ts_node_end_byte(node);
        std::string near(text.substr(s, std::min<std::size_t>(e - s, 40)));
        near = near.substr(0, near.find('\n'));
        std::string msg = near.empty() ? "Invalid syntax" : "Invalid syntax near '" + near + "'";
        sink.report(invalid_syntax, s, e, msg);
        --budget;
        return;
    }
    // A node the parser inserted to finish the tree has no width, so the finding sits at one
    // offset; a missing identifier reads "Expected a name", any other missing token its type in
    // quotes, such as "Expected ')'".
    if (ts_node_is_missing(node)) {
        std::size_t s = ts_node_start_byte(node);
        std::string what = type(node) == std::string_view("identifier")
                               ? "a name"
                               : "'" + std::string(type(node)) + "'";
        sink.report(invalid_syntax, s, s, "Expected " + what);
        --budget;
        return;
    }
    // Unlike the two cases above, the walk goes on into a print or exec statement after reporting
    // it, so errors inside it are still found.
    if (is(node, "print_statement") || is(node, "exec_statement")) {
        std::string kw = is(node, "print_statement") ? "print" : "exec";
        sink.report(invalid_syntax, ts_node_start_byte(node), ts_node_end_byte(node),
                    "Missing parentheses in call to '" + kw + "'");
        --budget;
    }
    // Subtrees without errors are skipped, except module, block and expression_statement, which
    // are always entered so that print and exec statements standing directly in them are reached.
    if (!ts_node_has_error(node) && !is(node, "module") && !is(node, "block") &&
        !is(node, "expression_statement"))
        return;
    each_child(node, [&](TSNode c) { syntax_errors(text, c, sink, budget); });
}

// A subtree may hold print or exec statements without holding errors.
void statements_without_parens(std::string_view text, TSNode node, Sink& sink, int& budget) {
    (void)text;
    // Used when the tree holds no errors at all; it looks only for print and exec statements, and
    // returns at one without entering it.
    if (budget <= 0)
        return;
    if (is(node, "print_statement") || is(node, "exec_statement")) {
        std::string kw = is(node, "print_statement") ? "print" : "exec";
        sink.report(invalid_syntax, ts_node_start_byte(node), ts_node_end_byte(node),
                    "Missing parentheses in call to '" + kw + "'");
        --budget;
        return;
    }
    // Expressions are never entered, since no statement can stand inside one.
    for (TSNode c : named_children(node)) {
        std::string_view t = type(c);
        // Statements only live in blocks and compound statements.
        if (t.ends_with("statement") || t == "block" || t.ends_with("clause") ||
            t == "decorated_definition" || t == "function_definition" || t == "class_definition")
            statements_without_parens(text, c, sink, budget);
    }
}

// ---- scope model ----

const std::unordered_set<std::string_view>& builtins() {
    // Names that `load_name` and `delete_target` never report as undefined, built once on first
    // use.
    static const std::unordered_set<std::string_view> names = {
        "ArithmeticError", "AssertionError", "AttributeError", "BaseException",
        "BaseExceptionGroup", "BlockingIOError", "BrokenPipeError", "BufferError", "BytesWarning",
        "ChildProcessError", "ConnectionAbortedError", "ConnectionError", "ConnectionRefusedError",
        "ConnectionResetError", "DeprecationWarning", "EOFError", "Ellipsis", "EncodingWarning",
        "EnvironmentError", "Exception", "ExceptionGroup", "False", "FileExistsError",
        "FileNotFoundError", "FloatingPointError", "FutureWarning", "GeneratorExit", "IOError",
        "ImportError", "ImportWarning", "IndentationError", "IndexError", "InterruptedError",
        "IsADirectoryError", "KeyError", "KeyboardInterrupt", "LookupError", "MemoryError",
        "ModuleNotFoundError", "NameError", "None", "NotADirectoryError", "NotImplemented",
        "NotImplementedError", "OSError", "OverflowError", "PendingDeprecationWarning",
        "PermissionError", "ProcessLookupError", "RecursionError", "ReferenceError",
        "ResourceWarning", "RuntimeError", "RuntimeWarning", "StopAsyncIteration", "StopIteration",
        "SyntaxError", "SyntaxWarning", "SystemError", "SystemExit", "TabError", "TimeoutError",
        "True", "TypeError", "UnboundLocalError", "UnicodeDecodeError", "UnicodeEncodeError",
        "UnicodeError", "UnicodeTranslateError", "UnicodeWarning", "UserWarning", "ValueError",
        "Warning", "ZeroDivisionError", "__build_class__", "__debug__", "__doc__", "__import__",
        "__loader__", "__name__", "__package__", "__spec__", "abs", "aiter", "all", "anext", "any",
        "ascii", "bin", "bool", "breakpoint", "bytearray", "bytes", "callable", "chr",
        "classmethod", "compile", "complex", "copyright", "credits", "delattr", "dict", "dir",
        "divmod", "enumerate", "eval", "exec", "exit", "filter", "float", "format", "frozenset",
        "getattr", "globals", "hasattr", "hash", "help", "hex", "id", "input", "int", "isinstance",
        "issubclass", "iter", "len", "license", "list", "locals", "map", "max", "memoryview", "min",
        "next", "object", "oct", "open", "ord", "pow", "print", "property", "quit", "range", "repr",
        "reversed", "round", "set", "setattr", "slice", "sorted", "staticmethod", "str", "sum",
        "super", "tuple", "type", "vars", "zip",
        // Module globals every module has.
        "__file__", "__builtins__", "__annotations__", "WindowsError"};
    return names;
}

// The kind decides what a binding can be reported for: Assignment and NamedExpr are the only ones
// F841 looks at, Import and StarImport the only ones F401 looks at, and `is_definition` picks
// those that F811 treats as redefined.
enum class Kind : std::uint8_t {
    Binding, // loop targets, unpacking, parameters' defaults: never reported as unused
    Argument,
    Assignment, // a plain assignment: reported when unused in a function
    NamedExpr,
    Annotation, // "x: int" without a value: not a binding for lookups
    Function,
    Class,
    Import, // every kind of importation
    StarImport,
    FutureImport,
    Global,
    Export, // __all__
};

// One name in one scope. `used` is set by `load_name` (and by nonlocal statements); `node` gives
// the span of a finding, `stmt` what `different_forks` compares and what the unused-import edit
// removes.
struct Binding {
    std::string name;
    Kind kind = Kind::Binding;
    TSNode node{};        // where the name is bound (the alias for imports)
    TSNode stmt{};        // the statement that binds it
    std::size_t line = 0; // 1-based line of the binding
    bool used = false;
    bool submodule = false; // "import a.b" binds "a"
    std::string full_name;  // for imports: what the message shows
    bool overload = false;  // a function decorated with typing's overload
    // The kinds whose unused earlier binding makes a later binding of the same name a redefinition
    // (see `redefines`).
    bool is_definition() const {
        return kind == Kind::Function || kind == Kind::Class || kind == Kind::Import ||
               kind == Kind::StarImport || kind == Kind::FutureImport;
    }
};

// Leaves `submodule`, `full_name` and `overload` at their defaults.
Binding mk(std::string name, Kind kind, TSNode node, TSNode stmt, std::size_t line, bool used) {
    Binding b;
    b.name = std::move(name);
    b.kind = kind;
    b.node = node;
    b.stmt = stmt;
    b.line = line;
    b.used = used;
    return b;
}

// Generator is the scope of a comprehension: `visible` lets it see an enclosing class scope, and a
// walrus binds past it into the nearest other scope.
enum class ScopeKind : std::uint8_t { Module, Class, Function, Generator };

// `order` keeps each name's first binding position, so the checks that walk it report in text
// order although `names` is unordered. `globals` holds names this scope declared global or
// nonlocal; `star` marks a wildcard import in the scope, and `star_used` that some name could only
// have come from one.
struct Scope {
    ScopeKind kind;
    std::unordered_map<std::string, Binding> names;
    std::vector<std::string> order; // names in binding order
    std::unordered_set<std::string> globals;
    bool uses_locals = false;
    bool star = false;
    bool star_used = false;
    explicit Scope(ScopeKind k) : kind(k) {}
    Binding* find(const std::string& n) {
        auto it = names.find(n);
        return it == names.end() ? nullptr : &it->second;
    }
    // Rebinding a name replaces its binding but keeps its place in `order`.
    void set(Binding b) {
        auto it = names.find(b.name);
        if (it == names.end())
            order.push_back(b.name);
        names[b.name] = std::move(b);
    }
};

// One run over one parsed text. The module's statements are walked first; function bodies and some
// annotations are queued and walked afterwards against the scopes that enclose them; the F841
// checks run after every queued job, and the F401 checks last, over every scope ever made.
class Flakes {
  public:
    Flakes(std::string_view text, const Tree& tree, Sink& sink)
        : text_(text), tree_(tree), sink_(sink) {}

    void run() {
        TSNode root = tree_.root();
        // Global names and __all__ must be known before the first load, since either can make a
        // name count as defined or used.
        prescan(root);
        auto module = std::make_shared<Scope>(ScopeKind::Module);
        scopes_.push_back(module);
        all_scopes_.push_back(module);
        // The module's statements in order; every function or lambda body met here is queued on
        // `deferred_` rather than walked.
        for (TSNode s : named_children(root))
            statement(s);
        // Function bodies, once everything at module level is bound.
        while (!deferred_.empty()) {
            // First in, first out, and jobs queue further jobs as they walk nested functions, so
            // the loop runs until none is left; an inner body therefore runs after its outer one,
            // whose bindings are then complete.
            auto job = std::move(deferred_.front());
            deferred_.pop_front();
            job();
        }
        // Only now, because a body walked later can still mark an outer function's local as used:
        // the queued jobs share the same Scope objects.
        for (auto& check : deferred_checks_)
            check();
        // Last, so that every load, queued ones included, has marked its imports used before F401
        // is decided.
        dead_scopes();
    }

  private:
    std::string_view text_;
    const Tree& tree_;
    Sink& sink_;
    // The scopes a load searches, innermost at the back and the module always at the front. They
    // are shared pointers so that a queued job's copy of the stack reaches the very Scope objects
    // that later bindings change.
    std::vector<std::shared_ptr<Scope>> scopes_;
    // Every scope made, kept after it leaves the stack, for `dead_scopes`.
    std::vector<std::shared_ptr<Scope>> all_scopes_;
    std::deque<std::function<void()>> deferred_;
    // The F841 check of each function, added as its body is walked.
    std::vector<std::function<void()>> deferred_checks_;
    // Every name under any global statement anywhere in the text; a load of one is never reported
    // as undefined.
    std::unordered_set<std::string> global_names_;
    // The strings of the module-level __all__; they count as uses of module bindings in
    // `dead_scopes`.
    std::set<std::string> exports_;
    // Set by a future import of annotations anywhere in the text; annotations are then resolved
    // only once the module is complete.
    bool future_annotations_ = false;
    // Per try statement being visited: whether it catches NameError.
    std::vector<char> name_error_guard_{0};
    // A depth count; while above zero, annotation-only bindings ("x: int") satisfy loads.
    int in_annotation_ = 0;

    // A copy of the node's bytes.
    std::string text(TSNode n) const {
        return std::string(
            text_.substr(ts_node_start_byte(n), ts_node_end_byte(n) - ts_node_start_byte(n)));
    }
    // Tree-sitter rows count from 0; bindings and messages count lines from 1.
    std::size_t line(TSNode n) const { return ts_node_start_point(n).row + 1; }
    Scope& scope() { return *scopes_.back(); }

    // Names declared global anywhere, and the module's __all__.
    void prescan(TSNode root) {
        // Every named node, walked with an explicit stack so that deeply nested code does not
        // deepen the call stack; order does not matter, since only sets are filled.
        std::vector<TSNode> stack{root};
        while (!stack.empty()) {
            TSNode n = stack.back();
            stack.pop_back();
            if (is(n, "global_statement"))
                for (TSNode c : named_children(n))
                    if (is(c, "identifier"))
                        global_names_.insert(text(c));
            // A future import names "annotations" when one of its named children reads exactly
            // that.
            if (is(n, "future_import_statement"))
                for (TSNode c : named_children(n))
                    if (text(c) == "annotations")
                        future_annotations_ = true;
            each_child(n, [&](TSNode k) {
                if (ts_node_is_named(k))
                    stack.push_back(k);
            });
        }
        // __all__ is read only from top-level statements, from plain or augmented assignments to a
        // list or tuple literal, taking just its string items: "__all__ = ['a', 'b']" followed by
        // "__all__ += ('c',)" gives a, b and c.
        for (TSNode s : named_children(root)) {
            if (!is(s, "expression_statement"))
                continue;
            for (TSNode e : named_children(s)) {
                if (!(is(e, "assignment") || is(e, "augmented_assignment")))
                    continue;
                TSNode left = field(e, "left");
                if (!is(left, "identifier") || text(left) != "__all__")
                    continue;
                TSNode right = field(e, "right");
                if (is(right, "list") || is(right, "tuple"))
                    for (TSNode item : named_children(right))
                        if (is(item, "string"))
                            exports_.insert(string_value(item));
            }
        }
    }

    // Joins the string_content children only, so the prefix, the quotes and any interpolation are
    // left out.
    std::string string_value(TSNode s) const {
        std::string out;
        for (TSNode c : named_children(s))
            if (is(c, "string_content"))
                out += text(c);
        return out;
    }

    // ---- bindings ----

    // pyflakes' "different forks": the two statements lie in different branches of an if, a try
    // or a match.
    bool different_forks(TSNode a, TSNode b) {
        // Finds the lowest ancestor the two nodes share by collecting `a`'s ancestors and walking
        // up from `b`, then compares which child of it each one lies under.
        if (ts_node_is_null(a) || ts_node_is_null(b))
            return false;
        std::vector<TSNode> pa;
        for (TSNode p = a; !ts_node_is_null(p); p = ts_node_parent(p))
            pa.push_back(p);
        TSNode common{};
        for (TSNode p = b; !ts_node_is_null(p); p = ts_node_parent(p)) {
            bool found = false;
            for (TSNode q : pa)
                if (ts_node_eq(p, q))
                    found = true;
            if (found) {
                common = p;
                break;
            }
        }
        if (ts_node_is_null(common))
            return false;
        // The branch (child of the common ancestor) each node lies in.
        auto branch_of = [&](TSNode n) -> TSNode {
            // The child of `common` on the path up from `n`; null when `n` is `common` itself.
            TSNode prev{};
            for (TSNode p = n; !ts_node_is_null(p); p = ts_node_parent(p)) {
                if (ts_node_eq(p, common))
                    return prev;
                prev = p;
            }
            return TSNode{};
        };
        TSNode ba = branch_of(a), bb = branch_of(b);
        if (ts_node_is_null(ba) || ts_node_is_null(bb))
            return false;
        // Labels a branch: under an if, the body, each elif and the else get distinct values (2
        // plus their start offset), the condition 0; under a try, the body and the else share 1,
        // each except clause its own value, anything else (such as the finally) 0; a case clause
        // gets its own value; every other branch gets -1.
        auto part = [&](TSNode br) -> int {
            std::string_view t = type(br);
            if (is(common, "if_statement")) {
                // Every branch (the body, each elif, the else) is a fork of its own.
                if (t == "block" || t == "elif_clause" || t == "else_clause")
                    return 2 + static_cast<int>(ts_node_start_byte(br));
                return 0;
            }
            if (is(common, "try_statement")) {
                if (t == "block" || t == "else_clause")
                    return 1;
                if (t == "except_clause" || t == "except_group_clause")
                    return 2 + static_cast<int>(ts_node_start_byte(br));
                return 0;
            }
            if (is(common, "match_statement") || is(common, "block")) {
                if (t == "case_clause")
                    return 2 + static_cast<int>(ts_node_start_byte(br));
            }
            return -1;
        };
        // "try: import x" with "except ImportError: x = None" lie in the body (1) and a handler (2
        // plus its offset), so they are forks and no F811 comes of them.
        if (is(common, "if_statement") || is(common, "try_statement"))
            return part(ba) != part(bb);
        // A match statement's cases sit in its block, so that block is the common ancestor; both
        // statements must lie in case clauses, and in different ones.
        if (is(common, "block") && is(ts_node_parent(common), "match_statement")) {
            int x = part(ba), y = part(bb);
            return x >= 2 && y >= 2 && x != y;
        }
        return false;
    }

    // The nearest enclosing statement or definition, counting `n` itself; when there is none, `n`.
    TSNode statement_of(TSNode n) {
        for (TSNode p = n; !ts_node_is_null(p); p = ts_node_parent(p)) {
            std::string_view t = type(p);
            if (t.ends_with("statement") || t == "function_definition" || t == "class_definition" ||
                t == "decorated_definition")
                return p;
        }
        return n;
    }

    // pyflakes' rule: a binding redefines a definition (function, class, import) of the same
    // name; a submodule import and an import redefine each other only for the same full name.
    bool redefines(const Binding& value, const Binding& existing) const {
        // "import os.path" binds "os" as a submodule with full name "os.path"; a later "import os"
        // then compares full names ("os" against "os.path") and is no redefinition, while "import
        // os" twice falls through to `is_definition` and is one.
        if (value.kind == Kind::Annotation)
            return false;
        if (value.kind == Kind::Import && value.submodule && existing.kind == Kind::Import)
            return value.full_name == existing.full_name;
        if (value.kind == Kind::Import && existing.kind == Kind::Import && existing.submodule)
            return value.full_name == existing.full_name;
        return existing.is_definition();
    }

    // Reports F811 and then stores the binding, in the current scope except for a walrus.
    void add_binding(Binding value) {
        const std::string& name = value.name;
        Scope* owner = nullptr;
        // The nearest scope holding the name, found without regard to class visibility.
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
            if ((*it)->find(name)) {
                owner = it->get();
                break;
            }
        }
        Binding* existing = owner ? owner->find(name) : nullptr;
        if (existing && existing->kind != Kind::Global) {
            // F811 only when that scope is the current one, the earlier binding is unused and not
            // an overload, the kinds make it a redefinition, "_" was an import if the name is "_",
            // and the two statements are not different forks.
            if (owner == &scope() && !existing->used && redefines(value, *existing) &&
                (name != "_" || existing->kind == Kind::Import) && !existing->overload &&
                !different_forks(value.stmt, existing->stmt)) {
                sink_.report("F811", ts_node_start_byte(value.node), ts_node_end_byte(value.node),
                             "redefinition of unused '" + name + "' from line " +
                                 std::to_string(existing->line));
            }
        }
        // A rebinding keeps the old binding's use: after "import os", a load of os and "import os"
        // again, the new binding is already used and F401 stays silent.
        if (Binding* here = scope().find(name))
            value.used = value.used || here->used;
        // "x: int" after "x = 1" in the same scope is dropped, so the assignment stays the binding
        // that loads find.
        if (scope().find(name) && value.kind == Kind::Annotation)
            return;
        // "[y := f(x) for x in xs]" binds y in the scope around the comprehension; the module at
        // the front of the stack is never a generator, so the loop always stores it.
        if (value.kind == Kind::NamedExpr) {
            for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
                if ((*it)->kind != ScopeKind::Generator) {
                    (*it)->set(std::move(value));
                    return;
                }
            }
        }
        scope().set(std::move(value));
    }

    // Binds one name node in the current scope through `add_binding`, except for a name the
    // current function declared global or nonlocal.
    void bind(TSNode name_node, Kind kind, TSNode stmt) {
        std::string name = text(name_node);
        // The module binding is marked used and replaces any the module had, and no F811 check is
        // made for it.
        if (scope().kind == ScopeKind::Function && scope().globals.count(name)) {
            // Assignments to a global name bind it in the module.
            Binding b = mk(name, Kind::Global, name_node, stmt, line(name_node), true);
            scopes_.front()->set(b);
            return;
        }
        Binding b;
        b.name = name;
        b.kind = kind;
        b.node = name_node;
        b.stmt = stmt;
        b.line = line(name_node);
        add_binding(std::move(b));
    }

    // ---- loads ----

    // Whether the scope at `it` can be seen from the current one: a class scope only from itself
    // and from comprehensions directly inside it.
    bool visible(std::vector<std::shared_ptr<Scope>>::reverse_iterator it) {
        // A class scope is seen from its own body and from comprehensions stacked directly on it:
        // in "class C: x = 1; y = [x for _ in r]" the comprehension sees x, but a method body,
        // with a function scope in between, does not.
        if ((*it)->kind != ScopeKind::Class || it == scopes_.rbegin())
            return true;
        for (auto k = scopes_.rbegin(); k != it; ++k)
            if ((*k)->kind != ScopeKind::Generator)
                return false;
        return true;
    }

    void load(TSNode name_node) { load_name(text(name_node), name_node); }

    // Searches the visible scopes from the innermost out; the first binding found is marked used
    // and ends the search.
    void load_name(const std::string& name, TSNode where) {
        bool star = false;
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
            if (!visible(it))
                continue;
            Scope& s = **it;
            if (Binding* b = s.find(name)) {
                b->used = true;
                // An annotation-only binding is marked used, but outside annotations the search
                // goes on outward, as if the name were unbound here.
                if (b->kind == Kind::Annotation && !in_annotation_)
                    continue;
                return;
            }
            // Records whether any scope passed on the way holds a wildcard import.
            star = star || s.star;
        }
        // Only reached when "locals" is bound nowhere; a function calling it gets no F841 findings
        // at all.
        if (name == "locals" && scope().kind == ScopeKind::Function)
            scope().uses_locals = true;
        if (builtins().count(name) || global_names_.count(name))
            return;
        // A name that could have come from a wildcard import is not reported; instead every scope
        // on the stack with one marks it used, which keeps those star imports out of F401.
        if (star) {
            for (auto& s : scopes_)
                if (s->star)
                    s->star_used = true;
            return;
        }
        // These two names exist in a class body without any binding.
        if ((name == "__module__" || name == "__qualname__") && scope().kind == ScopeKind::Class)
            return;
        // Inside the body of a try whose handlers catch NameError, an undefined name is expected.
        if (name_error_guard_.back())
            return;
        sink_.report("F821", ts_node_start_byte(where), ts_node_end_byte(where),
                     "undefined name '" + name + "'");
    }

    // ---- statements ----

    void block(TSNode b) {
        // A null node is an absent field; a block or module walks each statement, and any other
        // node is taken as one statement.
        if (ts_node_is_null(b))
            return;
        if (is(b, "block") || is(b, "module")) {
            for (TSNode s : named_children(b))
                statement(s);
        } else {
            statement(b);
        }
    }

    // Walks one statement: loads its expressions and binds its names, each kind of statement in
    // Python's order of evaluation.
    void statement(TSNode s) {
        std::string_view t = type(s);
        if (t == "expression_statement") {
            for (TSNode e : named_children(s))
                expression_or_assignment(e, s);
        } else if (t == "import_statement") {
            import_statement(s);
        } else if (t == "import_from_statement") {
            import_from(s);
        } else if (t == "future_import_statement") {
            // Future imports are set directly rather than through `add_binding`, already used, so
            // they never take part in F811 or F401.
            for (TSNode n : named_children(s)) {
                TSNode name = is(n, "aliased_import") ? field(n, "alias") : n;
                if (ts_node_is_null(name))
                    continue;
                Binding b = mk(text(is(n, "aliased_import") ? field(n, "alias") : n),
                               Kind::FutureImport, name, s, line(name), true);
                scope().set(b);
            }
        } else if (t == "decorated_definition") {
            // The decorated_definition is kept as the statement, so fork checks and the
            // unused-import edit see the outer node.
            std::vector<TSNode> decorators;
            for (TSNode c : named_children(s))
                if (is(c, "decorator"))
                    decorators.push_back(c);
            TSNode def = field(s, "definition");
            definition(def, decorators, s);
        } else if (t == "function_definition" || t == "class_definition") {
            definition(s, {}, s);
        } else if (t == "if_statement") {
            // All branches are walked into the same scope, so a name bound in any of them counts
            // as bound after the if.
            expression(field(s, "condition"));
            block(field(s, "consequence"));
            for (TSNode c : named_children(s)) {
                if (is(c, "elif_clause")) {
                    expression(field(c, "condition"));
                    block(field(c, "consequence"));
                } else if (is(c, "else_clause")) {
                    block(field(c, "body"));
                }
            }
        } else if (t == "for_statement") {
            // The iterable is loaded before the target is bound, as in "for x in x"; loop targets
            // are of kind Binding, never reported by F841.
            expression(field(s, "right"));
            target(field(s, "left"), Kind::Binding, s);
            block(field(s, "body"));
            TSNode alt = field(s, "alternative");
            if (!ts_node_is_null(alt))
                block(field(alt, "body"));
        } else if (t == "while_statement") {
            expression(field(s, "condition"));
            block(field(s, "body"));
            TSNode alt = field(s, "alternative");
            if (!ts_node_is_null(alt))
                block(field(alt, "body"));
        } else if (t == "try_statement") {
            // A first pass over the handlers: the guard holds when a handler's caught expression
            // holds "NameError" not followed by a name character, as in "except (NameError,
            // KeyError):".
            bool guard = false;
            for (TSNode c : named_children(s)) {
                if (!is(c, "except_clause"))
                    continue;
                for (TSNode k : named_children(c)) {
                    if (is(k, "block"))
                        continue;
                    std::string caught = text(k);
                    std::size_t p = caught.find("NameError");
                    if (p != std::string::npos &&
                        (p + 9 == caught.size() ||
                         !is_name_char(static_cast<unsigned char>(caught[p + 9]))))
                        guard = true;
                }
            }
            // Only the try's body is guarded; handlers, else and finally are walked without it.
            for (TSNode c : named_children(s)) {
                std::string_view ct = type(c);
                if (ct == "block") {
                    name_error_guard_.push_back(guard);
                    block(c);
                    name_error_guard_.pop_back();
                } else if (ct == "except_clause" || ct == "except_group_clause")
                    except_clause(c);
                else if (ct == "else_clause")
                    block(field(c, "body"));
                else if (ct == "finally_clause") {
                    for (TSNode b : named_children(c))
                        if (is(b, "block"))
                            block(b);
                }
            }
        } else if (t == "with_statement") {
            // "with open(p) as f" loads the context expression and then binds the target; a plain
            // name becomes an Assignment, a candidate for F841, anything else a Binding.
            for (TSNode c : named_children(s)) {
                if (is(c, "with_clause")) {
                    for (TSNode item : named_children(c)) {
                        if (!is(item, "with_item"))
                            continue;
                        TSNode v = field(item, "value");
                        if (is(v, "as_pattern")) {
                            auto kids = named_children(v);
                            if (!kids.empty())
                                expression(kids[0]);
                            TSNode alias = field(v, "alias");
                            if (!ts_node_is_null(alias)) {
                                // The alias wraps the target; its first named child is the name or
                                // pattern itself.
                                TSNode tgt = ts_node_named_child_count(alias)
                                                 ? ts_node_named_child(alias, 0)
                                                 : alias;
                                target(tgt,
                                       is(tgt, "identifier") ? Kind::Assignment : Kind::Binding, s);
                            }
                        } else {
                            expression(v);
                        }
                    }
                } else if (is(c, "block")) {
                    block(c);
                }
            }
        } else if (t == "match_statement") {
            // Each case binds its pattern's names first, then loads its guard, then walks its
            // consequence, all in the current scope; the match statement is the `stmt` of every
            // name bound.
            expression(field(s, "subject"));
            for (TSNode c : named_children(s)) {
                if (!is(c, "block"))
                    continue;
                for (TSNode cc : named_children(c)) {
                    if (!is(cc, "case_clause"))
                        continue;
                    for (TSNode part : named_children(cc)) {
                        if (is(part, "case_pattern"))
                            pattern(part, s);
                    }
                    expression(field(cc, "guard"));
                    block(field(cc, "consequence"));
                }
            }
        } else if (t == "global_statement" || t == "nonlocal_statement") {
            // Both statements put the name in the scope's `globals`, which makes `bind` send later
            // assignments to the module and keeps F841 off the name.
            for (TSNode c : named_children(s)) {
                if (!is(c, "identifier"))
                    continue;
                std::string name = text(c);
                scope().globals.insert(name);
                // A nonlocal name's bindings in every scope on the stack count as used, since the
                // inner function reaches them.
                if (t == "nonlocal_statement")
                    for (auto& sc : scopes_)
                        if (Binding* b = sc->find(name))
                            b->used = true;
                // At module level a global statement adds nothing; in an inner scope it gives the
                // module a used Global binding when it has none, so loads from anywhere resolve.
                if (t == "global_statement" && scopes_.size() > 1) {
                    if (!scopes_.front()->find(name)) {
                        Binding b = mk(name, Kind::Global, c, s, line(c), true);
                        scopes_.front()->set(b);
                    }
                }
            }
        } else if (t == "delete_statement") {
            for (TSNode c : named_children(s))
                delete_target(c, s);
        } else if (t == "type_alias_statement") {
            // The value is loaded before the alias is bound; the left side may be wrapped, in
            // which case its first named child is the name.
            expression(field(s, "right"));
            TSNode left = field(s, "left");
            if (ts_node_named_child_count(left))
                left = ts_node_named_child(left, 0);
            if (is(left, "identifier"))
                bind(left, Kind::Binding, s);
        } else if (t == "comment" || t == "ERROR") {
        } else {
            // return, raise, assert, print, exec, pass, break, continue and anything else.
            for (TSNode c : named_children(s))
                expression(c);
        }
    }

    // "del name" unbinds the name, unless it sits in a conditional branch.
    void delete_target(TSNode n, TSNode stmt) {
        // Each name of a sequence is deleted in turn; an attribute or subscript is only a load of
        // what it reads.
        if (is(n, "expression_list") || is(n, "tuple") || is(n, "list") ||
            is(n, "parenthesized_expression")) {
            for (TSNode c : named_children(n))
                delete_target(c, stmt);
            return;
        }
        if (!is(n, "identifier")) {
            expression(n);
            return;
        }
        // Inside an if, a while or a conditional expression the deletion may not happen, so the
        // name stays bound.
        for (TSNode p = ts_node_parent(stmt); !ts_node_is_null(p); p = ts_node_parent(p))
            if (is(p, "if_statement") || is(p, "while_statement") ||
                is(p, "conditional_expression"))
                return;
        std::string name = text(n);
        // Deleting a name declared global in a function only drops the declaration here.
        if (scope().kind == ScopeKind::Function && scope().globals.count(name)) {
            scope().globals.erase(name);
            return;
        }
        // Only the current scope is looked at: when it held no binding, the name is undefined
        // unless it is a builtin or a global name.
        if (scope().names.erase(name) == 0) {
            if (builtins().count(name) || global_names_.count(name))
                return;
            sink_.report("F821", ts_node_start_byte(n), ts_node_end_byte(n),
                         "undefined name '" + name + "'");
        }
    }

    // Loads the caught expression, then binds the alias for the handler's body only: at the
    // handler's end an unused alias gets F841 and is unbound, and a binding the name had before
    // the handler is put back.
    void except_clause(TSNode c) {
        TSNode alias = field(c, "alias");
        for (TSNode k : named_children(c)) {
            if (is(k, "block") || (!ts_node_is_null(alias) && ts_node_eq(k, alias)))
                continue;
            // An "except E as e" parsed as an as_pattern: E is loaded and the alias taken from the
            // pattern.
            if (is(k, "as_pattern")) { // older form: "except E as e" as a pattern
                auto kids = named_children(k);
                if (!kids.empty())
                    expression(kids[0]);
                TSNode a = field(k, "alias");
                if (!ts_node_is_null(a))
                    alias = ts_node_named_child_count(a) ? ts_node_named_child(a, 0) : a;
                continue;
            }
            expression(k);
        }
        if (!ts_node_is_null(alias) && is(alias, "identifier")) {
            std::string name = text(alias);
            // Saved before `bind` replaces it, so "e = 1" followed by "except X as e: pass"
            // reports e from the handler and then gives back the assignment.
            std::optional<Binding> previous;
            if (Binding* p = scope().find(name))
                previous = *p;
            bind(alias, Kind::Binding, c);
            for (TSNode k : named_children(c))
                if (is(k, "block"))
                    block(k);
            // A name the function declared global is bound in the module, not here, so it is
            // neither reported nor removed.
            if (Binding* b = scope().find(name); b && b->kind != Kind::Global) {
                if (!b->used)
                    sink_.report("F841", ts_node_start_byte(alias), ts_node_end_byte(alias),
                                 "local variable '" + name + "' is assigned to but never used");
                scope().names.erase(name);
            }
            if (previous)
                scope().set(*previous);
        } else {
            for (TSNode k : named_children(c))
                if (is(k, "block"))
                    block(k);
        }
    }

    // "import a.b.c" binds "a" as a submodule with full name "a.b.c"; "import a.b as c" binds c
    // with full name "a.b as c", but "import os.path as path" shows just "os.path", since the
    // alias repeats the last part.
    void import_statement(TSNode s) {
        for (TSNode n : named_children(s)) {
            Binding b;
            b.kind = Kind::Import;
            b.stmt = s;
            if (is(n, "aliased_import")) {
                TSNode alias = field(n, "alias");
                std::string full = text(field(n, "name"));
                b.name = text(alias);
                b.node = alias;
                // The part after the last dot, or the whole name when it has none.
                std::string last =
                    full.substr(full.rfind('.') == std::string::npos ? 0 : full.rfind('.') + 1);
                b.full_name = last == b.name ? full : full + " as " + b.name;
            } else if (is(n, "dotted_name")) {
                std::string full = text(n);
                b.node = n;
                b.name = full.substr(0, full.find('.'));
                b.full_name = full;
                b.submodule = full.find('.') != std::string::npos;
            } else {
                continue;
            }
            b.line = line(b.node);
            add_binding(std::move(b));
        }
    }

    void import_from(TSNode s) {
        TSNode module = field(s, "module_name");
        std::string mod = ts_node_is_null(module) ? "" : text(module);
        // Spaces, tabs, backslashes and newlines go, so a module name split over continuation
        // lines reads as one in messages.
        mod.erase(
            std::remove_if(mod.begin(), mod.end(),
                           [](char c) { return c == ' ' || c == '\t' || c == '\\' || c == '\n'; }),
            mod.end());
        bool star = false;
        for (TSNode c : named_children(s))
            if (is(c, "wildcard_import"))
                star = true;
        // F403 is reported for every wildcard import; its binding, named "mod.*", stays unused
        // unless some name could only have come from it or __all__ lists a name the module lacks.
        if (star) {
            scope().star = true;
            sink_.report("F403", ts_node_start_byte(s), ts_node_end_byte(s),
                         "'from " + mod + " import *' used; unable to detect undefined names");
            Binding b = mk(mod + ".*", Kind::StarImport, s, s, line(s), false);
            b.full_name = mod + ".*";
            scope().set(b);
            return;
        }
        for (TSNode n : named_children(s)) {
            if (!ts_node_is_null(module) && ts_node_eq(n, module))
                continue;
            Binding b;
            b.kind = Kind::Import;
            b.stmt = s;
            std::string real;
            if (is(n, "aliased_import")) {
                real = text(field(n, "name"));
                b.node = field(n, "alias");
                b.name = text(b.node);
            } else if (is(n, "dotted_name")) {
                real = text(n);
                b.node = n;
                b.name = real;
            } else {
                continue;
            }
            // A relative module ending in a dot takes the name directly: "from . import x" shows
            // ".x", "from os import path as p" shows "os.path as p".
            std::string full = mod.ends_with(".") ? mod + real : mod + "." + real;
            b.full_name = real != b.name ? full + " as " + b.name : full;
            b.line = line(b.node);
            add_binding(std::move(b));
        }
    }

    // The text includes the "@": "@overload", "@typing.overload" or any "@name.overload" match; a
    // called decorator such as "@overload()" does not.
    bool is_overload(const std::vector<TSNode>& decorators) {
        for (TSNode d : decorators) {
            std::string t = text(d);
            if (t == "@overload" || t == "@typing.overload" || t.ends_with(".overload"))
                return true;
        }
        return false;
    }

    // Decorators are loaded first, in the scope around the definition.
    void definition(TSNode def, const std::vector<TSNode>& decorators, TSNode stmt) {
        for (TSNode d : decorators)
            for (TSNode e : named_children(d))
                expression(e);
        // A class's bases and keywords are loaded before its body, the body is walked at once in a
        // scope of its own, and the class name is bound only after it, in the enclosing scope.
        if (is(def, "class_definition")) {
            TSNode sup = field(def, "superclasses");
            if (!ts_node_is_null(sup))
                expression(sup);
            auto cls = std::make_shared<Scope>(ScopeKind::Class);
            scopes_.push_back(cls);
            all_scopes_.push_back(cls);
            block(field(def, "body"));
            scopes_.pop_back();
            bind_definition(field(def, "name"), Kind::Class, stmt, false);
            return;
        }
        if (!is(def, "function_definition"))
            return;
        // Defaults and annotations are evaluated where the function is defined; the name is bound
        // before the body, which is only queued.
        TSNode params = field(def, "parameters");
        parameter_defaults_and_annotations(params);
        TSNode ret = field(def, "return_type");
        if (!ts_node_is_null(ret))
            annotation(ret);
        bind_definition(field(def, "name"), Kind::Function, stmt, is_overload(decorators));
        function_body(params, field(def, "body"), false);
    }

    // An absent name (from a parse with errors) binds nothing.
    void bind_definition(TSNode name, Kind kind, TSNode stmt, bool overload) {
        if (ts_node_is_null(name))
            return;
        Binding b;
        b.name = text(name);
        b.kind = kind;
        b.node = name;
        b.stmt = stmt;
        b.line = line(name);
        b.overload = overload;
        add_binding(std::move(b));
    }

    // Only defaults and annotations: the parameters' names are bound later, in the function's own
    // scope, by the queued body.
    void parameter_defaults_and_annotations(TSNode params) {
        if (ts_node_is_null(params))
            return;
        for (TSNode p : named_children(params)) {
            std::string_view t = type(p);
            if (t == "default_parameter" || t == "typed_default_parameter")
                expression(field(p, "value"));
            if (t == "typed_parameter" || t == "typed_default_parameter") {
                TSNode ty = field(p, "type");
                if (!ts_node_is_null(ty))
                    annotation(ty);
            }
        }
    }

    // Collects each parameter's name node: a typed parameter gives its first identifier, or the
    // names inside a splat ("*args: int"), and a tuple parameter its names in turn.
    void parameter_names(TSNode params, std::vector<TSNode>& out) {
        if (ts_node_is_null(params))
            return;
        for (TSNode p : named_children(params)) {
            std::string_view t = type(p);
            if (t == "identifier")
                out.push_back(p);
            else if (t == "default_parameter" || t == "typed_default_parameter") {
                TSNode n = field(p, "name");
                if (is(n, "identifier"))
                    out.push_back(n);
            } else if (t == "typed_parameter" || t == "list_splat_pattern" ||
                       t == "dictionary_splat_pattern") {
                for (TSNode c : named_children(p)) {
                    if (is(c, "identifier")) {
                        out.push_back(c);
                        break;
                    }
                    if (is(c, "list_splat_pattern") || is(c, "dictionary_splat_pattern"))
                        for (TSNode cc : named_children(c))
                            if (is(cc, "identifier"))
                                out.push_back(cc);
                }
            } else if (t == "tuple_pattern") {
                parameter_names(p, out);
            }
        }
    }

    // Defers the body of a function or lambda with the scopes as they are now.
    void function_body(TSNode params, TSNode body, bool is_lambda) {
        // The stack as it is now is copied; since it holds shared Scope objects, the body sees
        // names bound in enclosing scopes later on, so "def f(): return g()" before "def g(): ..."
        // reports nothing.
        auto saved = scopes_;
        deferred_.push_back([this, saved, params, body, is_lambda] {
            auto outer = scopes_;
            scopes_ = saved;
            // A try around the definition does not guard names inside its body.
            name_error_guard_.push_back(0);
            auto fn = std::make_shared<Scope>(ScopeKind::Function);
            scopes_.push_back(fn);
            all_scopes_.push_back(fn);
            std::vector<TSNode> names;
            parameter_names(params, names);
            // Parameters are set directly as Argument bindings; F841 never reports that kind.
            for (TSNode n : names) {
                Binding b = mk(text(n), Kind::Argument, n, n, line(n), false);
                fn->set(b);
            }
            if (is_lambda)
                expression(body);
            else
                block(body);
            // Runs only after every queued body: names that are used, "_", names declared global
            // or nonlocal, every name of a function calling locals(), and bindings of any kind but
            // Assignment and NamedExpr are skipped. A name deleted since no longer has a binding
            // and is skipped as well.
            deferred_checks_.push_back([this, fn] {
                for (const std::string& name : fn->order) {
                    auto it = fn->names.find(name);
                    if (it == fn->names.end())
                        continue;
                    const Binding& b = it->second;
                    if (b.used || name == "_" || fn->globals.count(name) || fn->uses_locals)
                        continue;
                    if (b.kind != Kind::Assignment && b.kind != Kind::NamedExpr)
                        continue;
                    sink_.report("F841", ts_node_start_byte(b.node), ts_node_end_byte(b.node),
                                 "local variable '" + name + "' is assigned to but never used");
                }
            });
            name_error_guard_.pop_back();
            // The queue's next job then starts from the stack it saved for itself.
            scopes_ = outer;
        });
    }

    // Reports F401 for every unused import, scope by scope in the order the scopes were made, and
    // names in their binding order.
    void dead_scopes() {
        for (auto& sp : all_scopes_) {
            Scope& s = *sp;
            // Imports in class bodies are never reported.
            if (s.kind == ScopeKind::Class)
                continue;
            // A name listed in __all__ that the module neither binds nor has as a builtin must
            // come from a wildcard import, so the star imports count as used.
            if (s.kind == ScopeKind::Module && s.star) {
                for (const std::string& e : exports_)
                    if (!s.find(e) && !builtins().count(e))
                        s.star_used = true;
            }
            for (const std::string& name : s.order) {
                auto it = s.names.find(name);
                if (it == s.names.end())
                    continue;
                const Binding& b = it->second;
                // A module binding named in __all__ counts as used.
                bool used = b.used || (s.kind == ScopeKind::Module && exports_.count(b.name));
                if (b.kind == Kind::StarImport)
                    used = used || s.star_used;
                if ((b.kind == Kind::Import || b.kind == Kind::StarImport) && !used) {
                    sink_.report("F401", ts_node_start_byte(b.node), ts_node_end_byte(b.node),
                                 "'" + b.full_name + "' imported but unused", unused_import_fix(b));
                }
            }
        }
    }

    // Removes the unused name from its import statement, or the whole statement when it is the
    // only name and the statement has a line of its own.
    std::optional<Fix> unused_import_fix(const Binding& b) {
        // Only plain imports get an edit, not star imports.
        if (b.kind != Kind::Import)
            return std::nullopt;
        TSNode stmt = b.stmt;
        if (!is(stmt, "import_statement") && !is(stmt, "import_from_statement"))
            return std::nullopt;
        // The alias node (aliased_import or dotted_name) that names the binding.
        TSNode item = b.node;
        // The item to remove is the whole "a as b", not only its alias.
        if (is(ts_node_parent(item), "aliased_import"))
            item = ts_node_parent(item);
        TSNode module = field(stmt, "module_name");
        std::vector<TSNode> items;
        // The statement's imported names, without the module of a from-import.
        for (TSNode c : named_children(stmt)) {
            if (!ts_node_is_null(module) && ts_node_eq(c, module))
                continue;
            if (is(c, "aliased_import") || is(c, "dotted_name"))
                items.push_back(c);
        }
        std::size_t s = ts_node_start_byte(stmt), e = ts_node_end_byte(stmt);
        // A lone name removes the whole statement, but only when nothing but spaces or tabs stands
        // before it on its first line and after it up to a newline or the text's end.
        if (items.size() == 1) {
            // The statement alone on its lines, in a block that keeps another statement.
            std::size_t ls = s;
            while (ls > 0 && text_[ls - 1] != '\n')
                --ls;
            std::size_t le = e;
            while (le < text_.size() && (text_[le] == ' ' || text_[le] == '\t'))
                ++le;
            bool own_line =
                text_.substr(ls, s - ls).find_first_not_of(" \t") == std::string_view::npos &&
                (le == text_.size() || text_[le] == '\n');
            if (!own_line)
                return std::nullopt;
            TSNode parent = ts_node_parent(stmt);
            // A block whose only statement this is would be left empty, so then there is no edit;
            // the module has no such need.
            if (!is(parent, "module") && ts_node_named_child_count(parent) < 2)
                return std::nullopt;
            // The newline after the statement goes too.
            std::size_t cut_end = le < text_.size() ? le + 1 : le;
            // Among the first imports of the text, the blank lines after it go too (the fixes
            // of the blank-line rules put back what the code after it needs).
            bool only_imports_before = true;
            // Every non-blank line before the statement must begin with "import " or "from " at
            // its first column.
            for (std::size_t p = 0; p < ls;) {
                std::size_t nl = text_.find('\n', p);
                std::string_view l = text_.substr(p, (nl == std::string_view::npos ? ls : nl) - p);
                if (l.find_first_not_of(" \t") != std::string_view::npos &&
                    !l.starts_with("import ") && !l.starts_with("from "))
                    only_imports_before = false;
                p = nl == std::string_view::npos ? ls : nl + 1;
            }
            // For "import os\nimport sys\n\n\nx = 1\n" with sys unused, the cut runs from offset
            // 10 to 23, leaving "import os\nx = 1\n".
            if (only_imports_before) {
                std::size_t k = cut_end;
                while (true) {
                    std::size_t q = k;
                    while (q < text_.size() && (text_[q] == ' ' || text_[q] == '\t'))
                        ++q;
                    if (q < text_.size() && text_[q] == '\n')
                        k = q + 1;
                    else
                        break;
                }
                cut_end = k;
            }
            return edit_fix(ls, cut_end, "");
        }
        // Remove the item with the comma that joins it to its neighbour.
        std::size_t k = 0;
        // The item's place among the statement's names; when it is not among them, there is no
        // edit.
        while (k < items.size() && !ts_node_eq(items[k], item))
            ++k;
        if (k == items.size())
            return std::nullopt;
        std::size_t from, to;
        // A name with one after it goes with the text up to that next name; the last goes with the
        // text from the end of the one before it. In "from os import path, sep", removing path
        // leaves "from os import sep" and removing sep leaves "from os import path".
        if (k + 1 < items.size()) {
            from = ts_node_start_byte(items[k]);
            to = ts_node_start_byte(items[k + 1]);
        } else {
            from = ts_node_end_byte(items[k - 1]);
            to = ts_node_end_byte(items[k]);
        }
        std::string_view gap = text_.substr(from, to - from);
        // A comment between the names would be lost, so then there is no edit.
        if (gap.find('#') != std::string_view::npos)
            return std::nullopt;
        if (k + 1 < items.size() && gap.find('\n') != std::string_view::npos) {
            // The next item is on a later line: remove this item up to its line's end.
            std::size_t item_end = ts_node_end_byte(items[k]);
            std::size_t nl = text_.find('\n', item_end);
            if (text_.substr(item_end, nl - item_end).find_first_not_of(", \t") !=
                std::string_view::npos)
                return std::nullopt;
            // In a parenthesized list with "path," on its own line, an item preceded only by
            // indentation takes its whole line, newline included; otherwise the removal stops
            // before the newline.
            std::size_t ls = from;
            while (ls > 0 && (text_[ls - 1] == ' ' || text_[ls - 1] == '\t'))
                --ls;
            if (ls > 0 && text_[ls - 1] == '\n')
                return edit_fix(ls, nl + 1, "");
            return edit_fix(from, nl, "");
        }
        return edit_fix(from, to, "");
    }

    // ---- targets and expressions ----

    bool literal_sequence(TSNode n) {
        // Sequences written out as literals, on either side of an assignment.
        return is(n, "tuple") || is(n, "list") || is(n, "pattern_list") || is(n, "tuple_pattern") ||
               is(n, "list_pattern") || is(n, "expression_list");
    }

    // Binds the names of an assignment target; attributes and subscripts bind nothing and only
    // load what they read.
    void target(TSNode t, Kind kind, TSNode stmt) {
        if (ts_node_is_null(t))
            return;
        std::string_view ty = type(t);
        if (ty == "identifier") {
            bind(t, kind, stmt);
        } else if (ty == "pattern_list" || ty == "tuple_pattern" || ty == "list_pattern" ||
                   ty == "tuple" || ty == "list" || ty == "parenthesized_expression" ||
                   ty == "expression_list") {
            for (TSNode c : named_children(t))
                target(c, kind, stmt);
        } else if (ty == "list_splat_pattern" || ty == "list_splat") {
            // A starred target keeps the Assignment kind; every other kind becomes a plain
            // Binding.
            for (TSNode c : named_children(t))
                target(c, kind == Kind::Assignment ? Kind::Assignment : Kind::Binding, stmt);
        } else if (ty == "attribute") {
            expression(field(t, "object"));
        } else if (ty == "subscript") {
            expression(field(t, "value"));
            for (TSNode c : named_children(t))
                if (!ts_node_eq(c, field(t, "value")))
                    expression(c);
        } else {
            expression(t);
        }
    }

    // Walks an assignment, augmented assignment or expression found in statement position (or via
    // `expression`).
    void expression_or_assignment(TSNode e, TSNode stmt) {
        if (is(e, "assignment")) {
            // a = b = value: value first, then the targets from left to right.
            std::vector<TSNode> targets;
            // "a = b = 1" nests as assignment(a, assignment(b, 1)), giving the targets [a, b] and
            // the value 1; "x: int" has no right side, so `cur` ends null.
            TSNode cur = e;
            TSNode type_node{};
            while (is(cur, "assignment")) {
                targets.push_back(field(cur, "left"));
                if (!ts_node_is_null(field(cur, "type")))
                    type_node = field(cur, "type");
                TSNode right = field(cur, "right");
                if (ts_node_is_null(right)) {
                    cur = TSNode{};
                    break;
                }
                cur = right;
            }
            // The value is loaded before any target is bound, so "x = x + 1" loads the earlier x.
            bool has_value = !ts_node_is_null(cur);
            if (!ts_node_is_null(type_node))
                annotation(type_node);
            if (has_value) {
                if (is(cur, "yield"))
                    expression(cur);
                else
                    expression(cur);
            }
            // "a, b = 1, 2" has literal sequences on both sides, so its names become Assignments
            // and can get F841; "a, b = f()" binds them as plain Bindings, which never get it.
            bool literal = has_value && literal_sequence(cur);
            for (TSNode t : targets)
                if (!literal_sequence(t))
                    literal = false;
            for (TSNode t : targets) {
                Kind k = Kind::Binding;
                if (is(t, "identifier")) {
                    k = has_value ? Kind::Assignment : Kind::Annotation;
                    // Assignments to __all__ at module level are Exports: neither definitions nor
                    // candidates for F841 or F401.
                    if (text(t) == "__all__" && scope().kind == ScopeKind::Module)
                        k = Kind::Export;
                } else if (literal) {
                    k = Kind::Assignment;
                }
                target(t, k, stmt);
            }
        } else if (is(e, "augmented_assignment")) {
            // The name must already exist: "x += 1" loads x before loading the right side and
            // rebinding x.
            TSNode left = field(e, "left");
            if (is(left, "identifier"))
                load(left);
            expression(field(e, "right"));
            target(left, Kind::Binding, stmt);
        } else {
            expression(e);
        }
    }

    // Resolves the names of an annotation, at once, or once the module is complete when
    // annotations are postponed by the future import.
    void annotation(TSNode n) {
        if (ts_node_is_null(n))
            return;
        ++in_annotation_;
        if (future_annotations_) {
            auto saved = scopes_;
            deferred_.push_back([this, saved, n] {
                auto outer = scopes_;
                scopes_ = saved;
                // The queued job raises the depth itself, since the increment around the call is
                // undone long before the job runs.
                ++in_annotation_;
                annotation_expression(n);
                --in_annotation_;
                scopes_ = outer;
            });
        } else {
            annotation_expression(n);
        }
        --in_annotation_;
    }

    // Names in an annotation; strings in it are annotations too.
    void annotation_expression(TSNode n) {
        // A string in an annotation is parsed as an annotation of its own.
        if (is(n, "string")) {
            string_annotation(n);
            return;
        }
        if (is(n, "identifier")) {
            load(n);
            return;
        }
        // Only the object of "a.b" is a name to resolve.
        if (is(n, "attribute")) {
            annotation_expression(field(n, "object"));
            return;
        }
        if (is(n, "keyword_argument")) {
            annotation_expression(field(n, "value"));
            return;
        }
        for (TSNode c : named_children(n))
            annotation_expression(c);
    }

    // F-strings, empty strings and strings spanning lines are not resolved as annotations.
    void string_annotation(TSNode s) {
        for (TSNode c : named_children(s))
            if (is(c, "interpolation"))
                return;
        std::string body = string_value(s);
        if (body.empty() || body.find('\n') != std::string::npos)
            return;
        // Resolved once the module is complete, like a function body.
        auto saved = scopes_;
        // Queued like a function body, with the stack as it is now and no NameError guard.
        deferred_.push_back([this, saved, s, body] {
            auto outer = scopes_;
            scopes_ = saved;
            name_error_guard_.push_back(0);
            ++in_annotation_;
            string_annotation_names(s, body);
            --in_annotation_;
            name_error_guard_.pop_back();
            scopes_ = outer;
        });
    }

    void string_annotation_names(TSNode s, const std::string& body) {
        // The string's text is parsed as a separate source; any syntax error in it leaves its
        // names unchecked.
        Tree sub(body);
        TSNode root = sub.root();
        if (ts_node_has_error(root))
            return;
        // Identifiers of the parsed annotation, as loads (positions of the string itself).
        std::vector<TSNode> stack{root};
        while (!stack.empty()) {
            TSNode n = stack.back();
            stack.pop_back();
            if (is(n, "identifier")) {
                TSNode parent = ts_node_parent(n);
                // Only the leftmost part of "a.b" and not the keywords of "f(k=v)" are names:
                // "os.PathLike" loads only os. Every finding is placed on the string itself.
                if (is(parent, "attribute") && !ts_node_eq(field(parent, "object"), n))
                    continue;
                if (is(parent, "keyword_argument") && ts_node_eq(field(parent, "name"), n))
                    continue;
                std::string name(body.substr(ts_node_start_byte(n),
                                             ts_node_end_byte(n) - ts_node_start_byte(n)));
                load_name(name, s);
                continue;
            }
            auto kids = named_children(n);
            // Children are pushed in reverse so they come off the stack, and are reported, in text
            // order.
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                stack.push_back(*it);
        }
    }

    // Unwraps single-element parentheses, then accepts numbers, True, False, None, the ellipsis,
    // strings without interpolations, and concatenations and tuples made only of constants.
    static bool is_constant(TSNode n) {
        while (is(n, "parenthesized_expression") && ts_node_named_child_count(n) == 1)
            n = ts_node_named_child(n, 0);
        std::string_view t = type(n);
        if (t == "integer" || t == "float" || t == "true" || t == "false" || t == "none" ||
            t == "ellipsis")
            return true;
        if (t == "string") {
            for (TSNode c : named_children(n))
                if (is(c, "interpolation"))
                    return false;
            return true;
        }
        if (t == "concatenated_string") {
            for (TSNode c : named_children(n))
                if (!is_constant(c))
                    return false;
            return true;
        }
        if (t == "tuple") {
            for (TSNode c : named_children(n))
                if (!is_constant(c))
                    return false;
            return true;
        }
        return false;
    }
    // Constants for which identity comparison is still meaningful: "x is None" is not reported.
    static bool is_singleton(TSNode n) {
        while (is(n, "parenthesized_expression") && ts_node_named_child_count(n) == 1)
            n = ts_node_named_child(n, 0);
        std::string_view t = type(n);
        return t == "true" || t == "false" || t == "none" || t == "ellipsis";
    }

    // Walks the operands and operators in order; the last named operand seen is the left side of
    // the next operator, so each link of a chain such as "a < b is 1" is checked on its own.
    void comparison(TSNode n) {
        auto kids = children(n);
        TSNode left{};
        for (std::size_t i = 0; i < kids.size(); ++i) {
            TSNode k = kids[i];
            if (ts_node_is_named(k) && !is(k, "comment")) {
                left = k;
                continue;
            }
            std::string_view op = type(k);
            // "x is 1" gets F632 with the operator replaced by "==", and "x is not 'a'" by "!=".
            if ((op == "is" || op == "is not") && i + 1 < kids.size()) {
                TSNode right = kids[i + 1];
                if ((is_constant(left) && !is_singleton(left)) ||
                    (is_constant(right) && !is_singleton(right))) {
                    sink_.report(
                        "F632", ts_node_start_byte(n), ts_node_end_byte(n),
                        "use ==/!= to compare constant literals (str, bytes, int, float, tuple)",
                        edit_fix(ts_node_start_byte(k), ts_node_end_byte(k),
                                 op == "is" ? "==" : "!="));
                }
            }
        }
        // Every operand is then loaded, reported or not.
        for (TSNode c : named_children(n))
            expression(c);
    }

    // The string_start child holds the prefix and the opening quote; an f or F anywhere in it
    // makes an f-string, so "rf" and "Fr" count.
    bool f_string(TSNode s) {
        TSNode start = ts_node_named_child_count(s) ? ts_node_named_child(s, 0) : TSNode{};
        if (!is(start, "string_start"))
            return false;
        std::string prefix = text(start);
        return prefix.find_first_of("fF") != std::string::npos;
    }

    // Reports F541 for a string, or a concatenation of strings, with an f-string part but no
    // interpolation in any part, then loads the interpolations.
    void strings(TSNode n) {
        // n: string or concatenated_string
        std::vector<TSNode> parts;
        if (is(n, "concatenated_string")) {
            for (TSNode c : named_children(n))
                if (is(c, "string"))
                    parts.push_back(c);
        } else {
            parts.push_back(n);
        }
        bool any_f = false, placeholders = false, braces = false;
        for (TSNode p : parts) {
            if (!f_string(p))
                continue;
            any_f = true;
            for (TSNode c : named_children(p)) {
                if (is(c, "interpolation"))
                    placeholders = true;
                // Braces in the literal text of an f-string would read differently once the prefix
                // is gone, so a part holding any withholds the edit.
                if (is(c, "string_content") || is(c, "escape_interpolation")) {
                    std::string t = text(c);
                    if (t.find_first_of("{}") != std::string::npos)
                        braces = true;
                }
            }
        }
        if (any_f && !placeholders) {
            std::optional<Fix> fix;
            // One edit per f-string part, dropping every f or F from its prefix: f"abc" becomes
            // "abc" and rf'x' becomes r'x'.
            if (!braces) {
                Fix f;
                for (TSNode p : parts) {
                    if (!f_string(p))
                        continue;
                    TSNode start = ts_node_named_child(p, 0);
                    std::string prefix = text(start);
                    std::string without;
                    for (char c : prefix)
                        if (c != 'f' && c != 'F')
                            without += c;
                    f.edits.push_back(
                        Edit{ts_node_start_byte(start), ts_node_end_byte(start), without});
                }
                fix = f;
            }
            sink_.report("F541", ts_node_start_byte(n), ts_node_end_byte(n),
                         "f-string is missing placeholders", fix);
        }
        for (TSNode p : parts)
            for (TSNode c : named_children(p))
                if (is(c, "interpolation"))
                    interpolation(c);
    }

    // The expression is loaded and the conversion such as "!r" skipped; a format specifier can
    // hold interpolations of its own, as in f"{x:{width}}", which loads width too.
    void interpolation(TSNode c) {
        for (TSNode k : named_children(c)) {
            if (is(k, "format_specifier")) {
                for (TSNode kk : named_children(k))
                    if (is(kk, "interpolation"))
                        interpolation(kk);
            } else if (!is(k, "type_conversion")) {
                expression(k);
            }
        }
    }

    // A comprehension gets a Generator scope; its for and if clauses are walked in the order
    // written, each for loading its iterable before binding its target, and the body last, when
    // all targets are bound.
    void comprehension(TSNode n) {
        auto gen = std::make_shared<Scope>(ScopeKind::Generator);
        scopes_.push_back(gen);
        all_scopes_.push_back(gen);
        TSNode body = field(n, "body");
        for (TSNode c : named_children(n)) {
            if (is(c, "for_in_clause")) {
                expression(field(c, "right"));
                target(field(c, "left"), Kind::Binding, n);
            } else if (is(c, "if_clause")) {
                for (TSNode k : named_children(c))
                    expression(k);
            }
        }
        expression(body);
        scopes_.pop_back();
    }

    // Binds the capture names of a match pattern and loads the names it reads.
    void pattern(TSNode p, TSNode stmt) {
        if (ts_node_is_null(p))
            return;
        std::string_view t = type(p);
        if (t == "dotted_name") {
            auto ids = named_children(p);
            // A single name captures (except "_"); a dotted one, such as "Color.RED", only loads
            // its first part.
            if (ids.size() == 1) {
                if (text(ids[0]) != "_")
                    bind(ids[0], Kind::Binding, stmt);
            } else if (!ids.empty()) {
                load(ids[0]);
            }
        } else if (t == "class_pattern") {
            // The class in "Point(x=0)" is loaded; the rest of it is patterns.
            bool first = true;
            for (TSNode c : named_children(p)) {
                if (first && is(c, "dotted_name")) {
                    load(ts_node_named_child(c, 0));
                    first = false;
                    continue;
                }
                first = false;
                pattern(c, stmt);
            }
        } else if (t == "keyword_pattern") {
            // The first child is the keyword itself, not a pattern.
            auto kids = named_children(p);
            for (std::size_t i = 1; i < kids.size(); ++i)
                pattern(kids[i], stmt);
        } else if (t == "as_pattern") {
            auto kids = named_children(p);
            // Sub-patterns first, then the alias bound, as for "case [x, y] as pair".
            TSNode alias = field(p, "alias");
            for (TSNode c : kids)
                if (ts_node_is_null(alias) || !ts_node_eq(c, alias))
                    pattern(c, stmt);
            if (!ts_node_is_null(alias)) {
                TSNode id =
                    ts_node_named_child_count(alias) ? ts_node_named_child(alias, 0) : alias;
                if (is(id, "identifier"))
                    bind(id, Kind::Binding, stmt);
            }
        } else if (t == "splat_pattern") {
            for (TSNode c : named_children(p))
                if (is(c, "identifier") && text(c) != "_")
                    bind(c, Kind::Binding, stmt);
        } else if (t == "identifier") {
            if (text(p) != "_")
                bind(p, Kind::Binding, stmt);
        } else if (t == "dict_pattern") {
            // A mapping pattern's keys are loaded as expressions and its values walked as
            // patterns.
            for (TSNode c : named_children(p)) {
                if (is(c, "splat_pattern") || is(c, "case_pattern") || is(c, "dotted_name") ||
                    is(c, "class_pattern") || is(c, "as_pattern") || is(c, "list_pattern") ||
                    is(c, "tuple_pattern") || is(c, "dict_pattern") || is(c, "union_pattern"))
                    pattern(c, stmt);
                else
                    expression(c);
            }
        } else if (t == "string" || t == "concatenated_string" || t == "integer" || t == "float" ||
                   t == "true" || t == "false" || t == "none" || t == "complex_pattern") {
        } else {
            for (TSNode c : named_children(p))
                pattern(c, stmt);
        }
    }

    // Loads every name an expression reads, opening scopes for lambdas and comprehensions and
    // binding walrus targets.
    void expression(TSNode n) {
        if (ts_node_is_null(n))
            return;
        std::string_view t = type(n);
        if (t == "identifier") {
            load(n);
        } else if (t == "attribute") {
            expression(field(n, "object"));
        } else if (t == "keyword_argument") {
            expression(field(n, "value"));
        } else if (t == "lambda") {
            // Lambda defaults are loaded where the lambda stands; its body is queued like a
            // function body.
            TSNode params = field(n, "parameters");
            if (!ts_node_is_null(params))
                for (TSNode p : named_children(params))
                    if (is(p, "default_parameter"))
                        expression(field(p, "value"));
            function_body(params, field(n, "body"), true);
        } else if (t == "list_comprehension" || t == "set_comprehension" ||
                   t == "dictionary_comprehension" || t == "generator_expression") {
            comprehension(n);
        } else if (t == "named_expression") {
            // The value is loaded before the name is bound; the enclosing statement stands in for
            // fork checks.
            expression(field(n, "value"));
            TSNode name = field(n, "name");
            if (is(name, "identifier")) {
                Binding b =
                    mk(text(name), Kind::NamedExpr, name, statement_of(n), line(name), false);
                add_binding(std::move(b));
            }
        } else if (t == "comparison_operator") {
            comparison(n);
        } else if (t == "string" || t == "concatenated_string") {
            strings(n);
        } else if (t == "type") {
            // A type node is an annotation, resolved as one.
            annotation(n);
        } else if (t == "call") {
            expression(field(n, "function"));
            TSNode args = field(n, "arguments");
            // A call whose only argument is a bare generator, as in "sum(x for x in xs)", has that
            // generator as its argument node.
            if (is(args, "generator_expression"))
                comprehension(args);
            else if (!ts_node_is_null(args))
                for (TSNode a : named_children(args))
                    expression(a);
        } else if (t == "comment" || t == "integer" || t == "float" || t == "true" ||
                   t == "false" || t == "none" || t == "ellipsis" || t == "ERROR" ||
                   t == "escape_sequence") {
        } else if (t == "assignment" || t == "augmented_assignment") {
            // An assignment met inside an expression is walked as a statement of its own, with the
            // enclosing statement for fork checks.
            expression_or_assignment(n, statement_of(n));
        } else {
            // Any other node: its named children are walked as expressions.
            for (TSNode c : named_children(n))
                expression(c);
        }
    }
};

} // namespace

// Parses the text afresh; the F rules run over the tree even when it holds syntax errors, while
// the walks skip ERROR nodes.
void check_tree(std::string_view text, Sink& sink, bool syntax_only) {
    Tree tree(text);
    TSNode root = tree.root();
    // At most 100 syntax findings per text.
    int budget = 100;
    // A tree with errors gets the full walk, which reports print and exec statements on the way;
    // an error-free one needs only the search for those.
    if (ts_node_has_error(root))
        syntax_errors(text, root, sink, budget);
    else
        statements_without_parens(text, root, sink, budget);
    // When only syntax errors are wanted, the scope model is not built.
    if (syntax_only)
        return;
    Flakes(text, tree, sink).run();
}

} // namespace vor::python_lint::detail
