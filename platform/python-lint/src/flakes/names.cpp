// Imports and names: a scope model in the manner of pyflakes (module, class, function and
// comprehension scopes; builtins bound in the module scope; function bodies and string
// annotations looked at once the module is complete), with its codes and messages. The walk
// also calls the node checks of the other F families on the nodes it meets.
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "exports.hpp"
#include "import_fix.hpp"
#include "tree.hpp"
#include "type_comments.hpp"

namespace vor::python_lint::detail::flakes {
namespace {

// dir(builtins) of Python 3.11 (with the site module's additions) and the module globals every
// module has.
constexpr std::string_view builtin_names[] = {"ArithmeticError",
                                              "AssertionError",
                                              "AttributeError",
                                              "BaseException",
                                              "BaseExceptionGroup",
                                              "BlockingIOError",
                                              "BrokenPipeError",
                                              "BufferError",
                                              "BytesWarning",
                                              "ChildProcessError",
                                              "ConnectionAbortedError",
                                              "ConnectionError",
                                              "ConnectionRefusedError",
                                              "ConnectionResetError",
                                              "DeprecationWarning",
                                              "EOFError",
                                              "Ellipsis",
                                              "EncodingWarning",
                                              "EnvironmentError",
                                              "Exception",
                                              "ExceptionGroup",
                                              "False",
                                              "FileExistsError",
                                              "FileNotFoundError",
                                              "FloatingPointError",
                                              "FutureWarning",
                                              "GeneratorExit",
                                              "IOError",
                                              "ImportError",
                                              "ImportWarning",
                                              "IndentationError",
                                              "IndexError",
                                              "InterruptedError",
                                              "IsADirectoryError",
                                              "KeyError",
                                              "KeyboardInterrupt",
                                              "LookupError",
                                              "MemoryError",
                                              "ModuleNotFoundError",
                                              "NameError",
                                              "None",
                                              "NotADirectoryError",
                                              "NotImplemented",
                                              "NotImplementedError",
                                              "OSError",
                                              "OverflowError",
                                              "PendingDeprecationWarning",
                                              "PermissionError",
                                              "ProcessLookupError",
                                              "RecursionError",
                                              "ReferenceError",
                                              "ResourceWarning",
                                              "RuntimeError",
                                              "RuntimeWarning",
                                              "StopAsyncIteration",
                                              "StopIteration",
                                              "SyntaxError",
                                              "SyntaxWarning",
                                              "SystemError",
                                              "SystemExit",
                                              "TabError",
                                              "TimeoutError",
                                              "True",
                                              "TypeError",
                                              "UnboundLocalError",
                                              "UnicodeDecodeError",
                                              "UnicodeEncodeError",
                                              "UnicodeError",
                                              "UnicodeTranslateError",
                                              "UnicodeWarning",
                                              "UserWarning",
                                              "ValueError",
                                              "Warning",
                                              "ZeroDivisionError",
                                              "__build_class__",
                                              "__debug__",
                                              "__doc__",
                                              "__import__",
                                              "__loader__",
                                              "__name__",
                                              "__package__",
                                              "__spec__",
                                              "abs",
                                              "aiter",
                                              "all",
                                              "anext",
                                              "any",
                                              "ascii",
                                              "bin",
                                              "bool",
                                              "breakpoint",
                                              "bytearray",
                                              "bytes",
                                              "callable",
                                              "chr",
                                              "classmethod",
                                              "compile",
                                              "complex",
                                              "copyright",
                                              "credits",
                                              "delattr",
                                              "dict",
                                              "dir",
                                              "divmod",
                                              "enumerate",
                                              "eval",
                                              "exec",
                                              "exit",
                                              "filter",
                                              "float",
                                              "format",
                                              "frozenset",
                                              "getattr",
                                              "globals",
                                              "hasattr",
                                              "hash",
                                              "help",
                                              "hex",
                                              "id",
                                              "input",
                                              "int",
                                              "isinstance",
                                              "issubclass",
                                              "iter",
                                              "len",
                                              "license",
                                              "list",
                                              "locals",
                                              "map",
                                              "max",
                                              "memoryview",
                                              "min",
                                              "next",
                                              "object",
                                              "oct",
                                              "open",
                                              "ord",
                                              "pow",
                                              "print",
                                              "property",
                                              "quit",
                                              "range",
                                              "repr",
                                              "reversed",
                                              "round",
                                              "set",
                                              "setattr",
                                              "slice",
                                              "sorted",
                                              "staticmethod",
                                              "str",
                                              "sum",
                                              "super",
                                              "tuple",
                                              "type",
                                              "vars",
                                              "zip",
                                              "__file__",
                                              "__builtins__",
                                              "__annotations__",
                                              "WindowsError"};

// Names a function body may assign without using them.
bool always_used(std::string_view name) {
    // Checked by unused_assignments before F841, by store_name before F823, and by delete_target,
    // which leaves these names bound when they are deleted inside a function.
    return name == "__tracebackhide__" || name == "__traceback_info__" ||
           name == "__traceback_supplement__";
}

// Only imports from these two modules let typing_helper treat a name as one of typing's special
// forms.
constexpr std::string_view typing_modules[] = {"typing", "typing_extensions"};
bool typing_module(std::string_view m) {
    return m == typing_modules[0] || m == typing_modules[1];
}

// The kind of a binding decides nearly every report. redefines and is_definition pick F811
// candidates, is_import picks F401 and F402 candidates, and unused_assignments reports F841 only
// for Assignment and NamedExpr.
enum class Kind : std::uint8_t {
    Builtin,
    Binding, // loop targets, unpacking: never reported as unused
    Argument,
    Assignment, // reported when unused in a function
    NamedExpr,
    Annotation, // "x: int" without a value: not a binding for most lookups
    Function,
    Class,
    Import,
    SubmoduleImport, // "import a.b" binds "a"
    ImportFrom,
    StarImport,
    FutureImport,
    Export, // __all__
};

// These five kinds are the only bindings that dead_scopes can report as unused imports, and the
// only ones that add_binding reports as shadowed by a loop variable.
bool is_import(Kind k) {
    return k == Kind::Import || k == Kind::SubmoduleImport || k == Kind::ImportFrom ||
           k == Kind::StarImport || k == Kind::FutureImport;
}
// A later binding over one of these kinds counts as a redefinition in redefines. A plain
// assignment, loop target or argument underneath never does, so rebinding those is not reported.
bool is_definition(Kind k) {
    return k == Kind::Function || k == Kind::Class || k == Kind::Builtin || is_import(k);
}

// Declared ahead of Binding, whose used_scope points at a Scope.
struct Scope;
using ScopeKind = NodeContext::ScopeKind;

// Byte offsets into the checked text, start inclusive and end exclusive. While a string annotation
// is walked, range() gives the annotation's own range here, so reports land in the outer text.
struct Range {
    std::size_t start = 0, end = 0;
};

// One name bound in one scope. Scope::set replaces the binding of a name, and only after
// add_binding has compared the new binding with the old one.
struct Binding {
    Kind kind = Kind::Binding;
    std::string name;
    Node node{};          // what bound the name (pyflakes' `node`): forks are judged from it
    Node source{};        // pyflakes' `source`: forks of the existing binding, "from line"
    Range at;             // where reports about this binding go
    std::size_t line = 0; // 1-based line of `source`
    bool used = false;
    Scope* used_scope = nullptr; // the scope of the last use
    Range used_at;
    std::string full_name; // imports
    std::string module;    // ImportFrom: "." * level + the module
    std::string real_name; // ImportFrom: the name imported
    Node alias{};          // imports: the alias or dotted name that names the binding
    Node decorated{};      // functions: the decorated_definition, if any
    // Records that an inner scope rebinds an import of an outer scope. dead_scopes turns each
    // record into F402 or F811 once it knows whether the import was ever used.
    struct Redefinition {
        bool loop; // by a loop variable
        Range at;
    };
    // Filled only by add_binding, and only for import bindings of an enclosing scope.
    std::vector<Redefinition> redefined; // by bindings of inner scopes
    std::vector<std::string> exports;    // Export: the names
};

// A scope maps each name to its binding. order keeps names in first-binding order, so that
// dead_scopes and unused_assignments report in source order rather than hash order.
struct Scope {
    ScopeKind kind;
    std::unordered_map<std::string, Binding> names;
    std::vector<std::string> order; // first binding order
    // Set by a star import in this scope. load_name then reports F405 instead of recording an
    // undefined name, and dead_scopes reports undefined __all__ entries as F405 instead of F822.
    bool import_starred = false;
    // Set when locals() is called in a function body. unused_assignments then reports nothing for
    // that function, because any local may be read through the returned mapping.
    bool uses_locals = false;
    explicit Scope(ScopeKind k) : kind(k) {}
    // Returns a pointer into the map. Elements of an unordered_map keep their address when other
    // names are added, so the pointer stays valid until pop or set changes this name.
    Binding* find(const std::string& n) {
        auto it = names.find(n);
        return it == names.end() ? nullptr : &it->second;
    }
    // The first binding of a name appends it to order. A rebinding replaces the binding in place,
    // and the name keeps its original place in order.
    void set(Binding b) {
        auto it = names.find(b.name);
        if (it == names.end()) {
            order.push_back(b.name);
            std::string key = b.name;
            names.emplace(std::move(key), std::move(b));
        } else {
            it->second = std::move(b);
        }
    }
    // Removes the binding but leaves the name in order. Every reader of order therefore looks the
    // name up again and skips it when it is missing.
    std::optional<Binding> pop(const std::string& n) {
        auto it = names.find(n);
        if (it == names.end())
            return std::nullopt;
        Binding b = std::move(it->second);
        names.erase(it);
        return b;
    }
};

// Where a stored name stands (pyflakes decides the kind of binding from it).
struct Store {
    // The statement that stores the name. store_name maps For and Comprehension to Kind::Binding,
    // AnnAssignNoValue to Annotation, and NamedExpr to NamedExpr. A direct module-level __all__
    // assignment becomes Export, and everything else becomes Assignment.
    enum Statement : std::uint8_t {
        Assign,
        AugAssign,
        AnnAssign, // with a value
        AnnAssignNoValue,
        For,
        Comprehension,
        With,
        NamedExpr,
        Other,
    } statement = Other;
    bool direct = true;             // the name is the target itself, not inside a tuple or list
    bool literal_unpacking = false; // tuples on both sides of an assignment
    Node statement_node{};          // the assignment, for __all__
};

// None is used outside annotations. Bare applies inside an annotation expression, where a plain
// string literal is itself parsed as an annotation. String applies while a parsed string
// annotation is walked, and it also makes postponed_annotation true.
enum class AnnotationState : std::uint8_t { None, String, Bare };

// One walk over one text. The constructor builds the node-check table, run() does the whole walk
// and reports, and the destructor frees the trees parsed from string annotations.
class Names {
  public:
    // build_dispatch asks sink_ which rules are on, so it must run after the members are
    // initialised.
    Names(std::string_view text, Node root, Sink& sink)
        : text_(text), root_(root), sink_(sink), ctx_(text, sink) {
        build_dispatch();
    }
    // Each tree parsed from a string annotation is owned here and freed with ts_tree_delete. The
    // flat views of those trees in sub_flat_ are dropped together with them.
    ~Names() {
        for (TSTree* t : sub_trees_)
            ts_tree_delete(t);
        sub_flat_.clear();
    }

    // Exports and type comments are read before the walk starts: handle_type_comments looks up
    // type_comments_ during the walk, and dead_scopes and unused_import_fix read exports_ at the
    // end.
    void run() {
        exports_ = read_exports(text_, root_);
        type_comments_ = read_type_comments(text_, root_);
        // Every builtin is bound in the module scope. Lookups then end at a real binding, and F823
        // can say that a name was "defined as a builtin".
        auto module = std::make_unique<Scope>(ScopeKind::Module);
        for (std::string_view b : builtin_names) {
            Binding bi;
            bi.kind = Kind::Builtin;
            bi.name = std::string(b);
            module->set(std::move(bi));
        }
        scopes_.push_back(module.get());
        all_scopes_.push_back(std::move(module));
        // The module level gets a "catches no NameError" entry, so except_handlers_.back() is
        // valid even before any try statement is met.
        except_handlers_.push_back(false);
        statements(root_);
        // From here on, string annotations met inside jobs are parsed at once instead of being
        // deferred again (see defer_string_annotation).
        in_deferred_ = true;
        // Jobs may queue further jobs, for example a function body holding a nested def, so the
        // loop drains until the queue is empty. First in, first out means outer bodies run before
        // the bodies nested in them.
        while (!deferred_.empty()) {
            Job job = std::move(deferred_.front());
            deferred_.pop_front();
            run_job(job);
        }
        // A cut-short walk left some names neither bound nor used. Every finding that depends on
        // knowing all names is withdrawn and the walk stops here.
        if (cut_short_) {
            sink_.drop_rules(needs_every_name);
            return;
        }
        // Unused-assignment checks run only after every body has run. By then, uses from nested
        // functions and lambdas, which run later, have already marked the outer locals as used.
        for (Job& job : deferred_assignments_)
            run_job(job);
        // Unused imports and __all__ checks come after all uses are known; undefined names are
        // reported last.
        dead_scopes();
        // Entries marked removed belong to names that a later global or nonlocal statement
        // declared.
        for (const Undefined& u : undefined_)
            if (!u.removed)
                sink_.report("F821"_rule, u.at.start, u.at.end,
                             "undefined name " + py_repr(u.name));
    }

  private:
    std::string_view text_;
    Node root_;
    Sink& sink_;
    NodeContext ctx_;

    // The current scope chain, with the module first and the innermost scope last. all_scopes_
    // owns every scope ever made, so the scope pointers held by jobs and by Binding::used_scope
    // outlive the pop.
    std::vector<Scope*> scopes_;
    std::vector<std::unique_ptr<Scope>> all_scopes_;
    // Per try body being visited: whether it catches NameError.
    std::vector<bool> except_handlers_;
    // Changed only through AnnotationGuard, so every path out of an annotation restores the state
    // it entered with.
    AnnotationState annotation_ = AnnotationState::None;
    // Becomes true when the module walk ends and the deferred jobs start to run.
    bool in_deferred_ = false;
    // Set by "from __future__ import annotations" at module level. It makes annotation() defer
    // non-string annotations, and it lets annotation-only bindings satisfy lookups.
    bool future_annotations_ = false;
    // While a string annotation is read: its text and where its findings go.
    std::optional<Range> override_;
    // One tree per parsed string annotation. The nodes walked inside a string annotation point
    // into these trees.
    std::vector<TSTree*> sub_trees_;
    std::vector<std::unique_ptr<FlatTree>> sub_flat_;
    // A deque, because push_back leaves earlier elements where they are. text_ and the
    // string_views captured by jobs can therefore keep pointing into strings added earlier.
    std::deque<std::string> sub_texts_;
    Exports exports_;

    // A deferred closure, together with the scope chain, text and override that were current when
    // it was queued. run_job swaps these in while the closure runs.
    struct Job {
        std::function<void()> fn;
        std::vector<Scope*> scopes;
        std::string_view text;
        std::optional<Range> override;
    };
    // Function and lambda bodies, string annotations, type comments and, under future annotations,
    // ordinary annotations. All of them run after the module walk, in the order they were queued.
    std::deque<Job> deferred_;
    // One unused-assignment check per function body, each queued when its body finishes. They run
    // only after deferred_ has been drained.
    std::vector<Job> deferred_assignments_;

    // A name loaded or deleted while unbound. It becomes F821 at the end of run() unless a global
    // or nonlocal statement marks it removed.
    struct Undefined {
        std::string name;
        Range at;
        bool removed = false;
    };

    // Keyed by the start byte of the statement that the comment follows (see
    // handle_type_comments).
    TypeComments type_comments_;
    // Kept until the end because a later global statement can still remove entries.
    std::vector<Undefined> undefined_;
    // Where the text's first imports end (for the fixes of unused imports), found once.
    std::optional<std::size_t> imports_end_;

    // The findings that tell of a name never bound or never used: they need every part of the
    // text walked.
    static bool needs_every_name(RuleId id) {
        // Used with drop_rules when the walk was cut short, so that partial scope data never
        // produces these findings.
        for (RuleId r :
             {"F401"_rule, "F405"_rule, "F811"_rule, "F821"_rule, "F822"_rule, "F841"_rule})
            if (id == r)
                return true;
        return false;
    }

    // How deep the walk stands in nested statements, expressions, targets and patterns. A text
    // nested deeper than `max_depth` (far beyond what Python itself compiles) is not walked
    // there, nor is the rest of a text once the lint's deadline has passed: the names in those
    // parts are neither bound nor used, so the findings that tell of a name never bound or
    // never used are left out for the whole text.
    static constexpr int max_depth = 500;
    // Counted by Deeper across statements, expressions, targets, patterns and parameter lists.
    int depth_ = 0;
    // Once set, it stays set for the rest of run().
    bool cut_short_ = false;
    // Each recursive walker makes one of these on entry and returns at once when it converts to
    // false. The destructor restores the depth on every path, including early returns.
    struct Deeper {
        Names& n;
        explicit Deeper(Names& n) : n(n) {
            if (++n.depth_ > max_depth || n.sink_.out_of_time())
                n.cut_short_ = true;
        }
        ~Deeper() { --n.depth_; }
        // Walking stops past max_depth or once the sink reports stopped(). out_of_time only marks
        // the text as cut short, in the constructor.
        explicit operator bool() const { return n.depth_ <= max_depth && !n.sink_.stopped(); }
    };

    // Node checks by grammar symbol.
    std::vector<std::vector<NodeCheck>> by_symbol_;
    // Marks the grammar symbols already looked up in by_type_. Each symbol's type name is then
    // compared only once, and later nodes index by_symbol_ directly.
    std::vector<char> symbol_known_;
    // Built once from the rule table. It maps a node type name to the checks of every enabled node
    // rule that lists that type.
    std::unordered_map<std::string_view, std::vector<NodeCheck>> by_type_;

    // ---- basics ----

    std::string text(Node n) const {
        // Copies the node's bytes from the current text_, which inside a string annotation is the
        // annotation's own text.
        return std::string(text_.substr(start_byte(n), end_byte(n) - start_byte(n)));
    }
    // Same bytes as text(), without copying. The view lasts as long as text_'s storage.
    std::string_view view(Node n) const {
        return text_.substr(start_byte(n), end_byte(n) - start_byte(n));
    }
    // Inside a string annotation, node offsets refer to the parsed substring, so every range is
    // replaced by the string's range in the outer text.
    Range range(Node n) const {
        if (override_)
            return *override_;
        return {start_byte(n), end_byte(n)};
    }
    // Inside a string annotation, the line is taken from the override offset, not from the node's
    // row in the substring.
    std::size_t line_of(Node n) const {
        if (override_)
            return line_at(override_->start);
        return start_row(n) + 1;
    }
    std::size_t line_at(std::size_t offset) const {
        return static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + offset, '\n')) +
               1;
    }
    // The innermost scope. Bindings are always stored here, except for walrus targets (see
    // add_binding).
    Scope& scope() { return *scopes_.back(); }
    Scope& module_scope() { return *scopes_.front(); }
    // True exactly while override_ is set, which happens while a string annotation's text is
    // walked, or while a job queued there runs.
    bool in_string_annotation() const { return override_.has_value(); }

    // The job copies the scope chain as it is now. Scopes pushed or popped afterwards do not
    // change what the job sees later.
    void defer(std::function<void()> fn) {
        deferred_.push_back({std::move(fn), scopes_, text_, override_});
    }
    // Saves and restores the walker's position, so a job can run from the drain loop, or from
    // inside another job, without disturbing the caller's state.
    void run_job(Job& job) {
        auto saved_scopes = scopes_;
        auto saved_text = text_;
        auto saved_override = override_;
        scopes_ = job.scopes;
        text_ = job.text;
        override_ = job.override;
        job.fn();
        scopes_ = saved_scopes;
        text_ = saved_text;
        override_ = saved_override;
    }
    // Sets annotation_ for one block and puts the previous value back on exit.
    struct AnnotationGuard {
        Names& n;
        AnnotationState saved;
        AnnotationGuard(Names& n, AnnotationState s) : n(n), saved(n.annotation_) {
            n.annotation_ = s;
        }
        ~AnnotationGuard() { n.annotation_ = saved; }
    };
    // When annotations are not evaluated at once, an annotation-only binding ("x: int") counts as
    // a definition in load_name. Otherwise such a binding is skipped.
    bool postponed_annotation() const {
        return annotation_ == AnnotationState::String || future_annotations_;
    }

    // ---- node checks ----

    void build_dispatch() {
        // Only checks of kind Node whose rule is on are gathered; each rule row's index is its
        // RuleId.
        for (std::size_t i = 0; i < rule_count; ++i) {
            const Check& c = table::rows[i].check;
            if (c.kind != Check::Kind::Node || !sink_.on(static_cast<RuleId>(i)))
                continue;
            for (std::string_view t : c.node_types) {
                // Empty type names in a check's list are ignored.
                if (t.empty())
                    continue;
                auto& list = by_type_[t];
                // A check listed twice for the same type is still registered only once.
                if (std::find(list.begin(), list.end(), c.node) == list.end())
                    list.push_back(c.node);
            }
        }
    }

    // Nodes of a string annotation come from another text, so other rule families never see them.
    // When no node rule is on, nothing is looked up at all.
    void dispatch(Node n) {
        if (by_type_.empty() || in_string_annotation())
            return;
        TSSymbol sym = symbol(n);
        // The per-symbol tables grow on demand up to the highest symbol seen.
        if (sym >= symbol_known_.size()) {
            symbol_known_.resize(sym + 1u, 0);
            by_symbol_.resize(sym + 1u);
        }
        // The first time a symbol is seen, its checks are copied from by_type_. An empty list
        // there means no check.
        if (!symbol_known_[sym]) {
            auto it = by_type_.find(type(n));
            if (it != by_type_.end())
                by_symbol_[sym] = it->second;
            symbol_known_[sym] = 1;
        }
        const auto& checks = by_symbol_[sym];
        if (checks.empty())
            return;
        // Each check receives the current text and the kind of the innermost scope.
        ctx_.text = text_;
        ctx_.scope = scope().kind;
        for (NodeCheck check : checks)
            check(ctx_, n);
    }

    // ---- type comments ----

    // The type comments of a statement: its parts are read as string annotations, once the
    // module is complete.
    void handle_type_comments(Node statement) {
        // Type comments are found by the start byte of the statement passed in: an assignment, a
        // for or with statement, or a def.
        if (type_comments_.empty())
            return;
        auto it = type_comments_.find(start_byte(statement));
        if (it == type_comments_.end())
            return;
        // A statement may have several type comments, and each is handled on its own.
        for (const TypeComment& c : it->second) {
            std::vector<std::string> parts;
            // "(arguments) -> result"
            std::optional<std::size_t> close;
            // Signature form: the first ')' that is followed, after blanks, by "->" closes the
            // arguments. For "(a, *b) -> c", the ')' at index 6 is followed by " ->", so close
            // becomes 6.
            if (c.text.starts_with("(")) {
                for (std::size_t k = c.text.find(')'); k != std::string::npos;
                     k = c.text.find(')', k + 1)) {
                    std::size_t a = k + 1;
                    while (a < c.text.size() && (c.text[a] == ' ' || c.text[a] == '\t'))
                        ++a;
                    // A ')' not followed by "->" (such as one inside the arguments) is skipped,
                    // and the search moves to the next ')'.
                    if (c.text.compare(a, 2, "->") == 0) {
                        close = k;
                        break;
                    }
                }
            }
            if (close) {
                std::string args = c.text.substr(0, *close + 1);
                // Star markers are removed so that "(a, *b)" is read as the tuple "(a, b)" before
                // it is parsed as one expression.
                args.erase(std::remove(args.begin(), args.end(), '*'), args.end());
                std::string result = c.text.substr(c.text.find("->", *close) + 2);
                std::size_t b = result.find_first_not_of(" \t"), e = result.find_last_not_of(" \t");
                // For "(a, *b) -> c", the parts are "(a, b)" and "c".
                parts.push_back(args);
                // Blanks are trimmed from the result. Nothing after "->" gives an empty part,
                // which string_annotation then reports as a syntax error.
                parts.push_back(b == std::string::npos ? "" : result.substr(b, e - b + 1));
            } else {
                parts.push_back(c.text);
            }
            for (const std::string& part : parts) {
                Range at{c.start, c.end};
                // Each part is parsed once the module is complete, so names defined later in the
                // text resolve. The comment's range serves as both the report range and the error
                // range, and errors become F723.
                defer([this, part, at] { string_annotation(part, at, at, true); });
            }
        }
    }

    // ---- forks ----

    // pyflakes' "different forks": the nodes lie in different branches of an if or a try, as
    // Python's syntax tree has them (an elif is an if inside the else).
    bool different_forks(Node a, Node b) {
        // A null node is never in a different fork.
        if (is_null(a) || is_null(b))
            return false;
        // All ancestors of a, starting with a itself. The first of b's ancestors found in this
        // list is the lowest common ancestor.
        std::vector<Node> pa;
        for (Node p = a; !is_null(p); p = parent_of(p))
            pa.push_back(p);
        Node common{};
        Node below_b{}; // the child of `common` on b's side
        Node prev{};
        // prev trails p by one step, so when p is the common ancestor, prev is the child of it on
        // b's side.
        for (Node p = b; !is_null(p); prev = p, p = parent_of(p)) {
            auto it = std::find_if(pa.begin(), pa.end(), [&](Node q) { return (p == q); });
            if (it != pa.end()) {
                common = p;
                below_b = prev;
                break;
            }
        }
        // No common ancestor, or b is itself an ancestor of a, means they are not in different
        // forks.
        if (is_null(common) || is_null(below_b))
            return false;
        Node below_a{};
        for (std::size_t i = 0; i < pa.size(); ++i)
            if ((pa[i] == common))
                below_a = i > 0 ? pa[i - 1] : Node{};
        // a is an ancestor of b, so they are not in different forks.
        if (is_null(below_a))
            return false;
        // Mirrors Python's tree, where only an if's body counts as an alternative and each elif
        // sits inside the else of the if before it.
        if (is(common, "if_statement")) {
            // Branch index and whether the node is in the branch's body.
            auto place = [&](Node child) -> std::pair<int, bool> {
                if (same(child, field(common, "condition")))
                    return {0, false};
                if (same(child, field(common, "consequence")))
                    return {0, true};
                int k = 0;
                bool found = false;
                std::pair<int, bool> out{-1, false};
                each_child(common, [&](Node c) {
                    if (found)
                        return;
                    if (is(c, "elif_clause"))
                        ++k;
                    if ((c == child)) {
                        found = true;
                        out = {is(c, "else_clause") ? 1000 : k, false};
                    }
                });
                return out;
            };
            // In "if A: x=1 / elif B: x=2 / else: x=3", the first x is at (0,true), the second at
            // (1,false) and the third at (1000,false).
            auto [ia, ba] = place(below_a);
            auto [ib, bb] = place(below_b);
            if (ia < 0 || ib < 0)
                return false;
            // j is the lowest branch involved. When it is 0, the If itself is the common node: the
            // two are in different forks when exactly one of them lies in its consequence, so the
            // condition against the body counts, and the condition against an elif does not.
            int j = std::min(ia, ib);
            if (j == 0)
                return (ia == 0 && ba) != (ib == 0 && bb);
            // Both below elif clauses or the else: the elif clause j is the common If; a node
            // in clause j is in its body only when it is in the clause's consequence.
            return ia == j ? !(ib == j) : true;
        }
        // Common ancestor is an elif clause: the two are in different forks when exactly one of
        // them lies in that clause's consequence.
        if (is(common, "elif_clause")) {
            Node body = field(common, "consequence");
            return same(below_a, body) != same(below_b, body);
        }
        // The try body and the else share part 0. Each handler gets its own part, numbered from
        // its start byte, and finally or anything else gets -1.
        if (is(common, "try_statement")) {
            // With these parts, a binding in the body and a rebinding in a handler are in
            // different forks, while the body and the else are not.
            auto part = [&](Node child) -> int {
                std::string_view t = type(child);
                if (t == "block" || t == "else_clause")
                    return 0;
                if (t == "except_clause" || t == "except_group_clause")
                    return 1 + static_cast<int>(start_byte(child));
                return -1;
            };
            int x = part(below_a), y = part(below_b);
            // The same part means the same fork, for example two nodes both reached through the
            // try body and the else.
            if (x == y)
                return false;
            return x >= 0 || y >= 0;
        }
        return false;
    }

    // pyflakes' getParent(node) is a for statement: the name is (inside) a loop's target.
    bool loop_target(Node n) {
        // Climbs through tuple, list, star and parenthesised targets. The first other ancestor
        // decides.
        Node child = n;
        for (Node p = parent_of(n); !is_null(p); child = p, p = parent_of(p)) {
            std::string_view t = type(p);
            if (t == "pattern_list" || t == "tuple_pattern" || t == "list_pattern" ||
                t == "list_splat_pattern" || t == "tuple" || t == "list" ||
                t == "parenthesized_expression" || t == "list_splat")
                continue;
            // True only when that ancestor is a for statement and the climb came up through its
            // target. In "for a, (b, c) in x", b is a loop target, while a comprehension's for
            // clause is not.
            return t == "for_statement" && same(field(p, "left"), child);
        }
        return false;
    }

    // ---- bindings ----

    bool typing_member(Node n, std::string_view member) {
        // Matches the member by its imported name, so "from typing import cast as c" makes c(...)
        // a cast.
        return typing_helper(n, [&](std::string_view name) { return name == member; });
    }
    // Only the innermost binding of the name counts. A bare name must be a from-import out of
    // typing or typing_extensions, checked by its real name, while "t.X" needs t bound to an
    // import whose full name is one of those modules.
    template <class F> bool typing_helper(Node n, F&& match) {
        n = unparen(n);
        // Parentheses around the name are removed first.
        if (is(n, "identifier")) {
            std::string name = text(n);
            for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it)
                if (Binding* b = (*it)->find(name))
                    return b->kind == Kind::ImportFrom && typing_module(b->module) &&
                           match(b->real_name);
            return false;
        }
        // Only one level of attribute is recognised. Something like "a.b.X" never matches.
        if (is(n, "attribute")) {
            Node obj = field(n, "object");
            if (!is(obj, "identifier"))
                return false;
            std::string name = text(obj);
            for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it)
                if (Binding* b = (*it)->find(name))
                    return is_import(b->kind) && typing_module(b->full_name) &&
                           match(view(field(n, "attribute")));
            return false;
        }
        return false;
    }

    // A function decorated with typing's overload is exempt from F811 when it is redefined, so
    // overload stubs may come before the implementation.
    bool typing_overload(const Binding& b) {
        if (b.kind != Kind::Function || is_null(b.decorated))
            return false;
        bool found = false;
        // Each decorator's expressions are checked. One matching decorator is enough.
        each_child(b.decorated, [&](Node d) {
            if (!is(d, "decorator"))
                return;
            for (Node e : named_children(d))
                if (typing_member(e, "overload"))
                    found = true;
        });
        return found;
    }

    // Binding.redefines(other) of pyflakes, for the binding kinds here.
    static bool redefines(const Binding& value, const Binding& other) {
        // A bare annotation never redefines anything.
        if (value.kind == Kind::Annotation)
            return false;
        // "import os.path" redefines an earlier "import os.path" (same full name), but not an
        // earlier "import os", although both bind "os".
        if (value.kind == Kind::SubmoduleImport) {
            if (is_import(other.kind))
                return value.full_name == other.full_name;
            return is_definition(other.kind);
        }
        // The same full-name rule applies when an import falls on a submodule import.
        if (is_import(value.kind) && other.kind == Kind::SubmoduleImport)
            return value.full_name == other.full_name;
        // Otherwise, any binding redefines functions, classes, builtins and imports, and nothing
        // else.
        return is_definition(other.kind);
    }

    // Compares the last dotted part of the full name with the bound name. "import a.b as c" gives
    // "b" against "c", which is an alias; "import numpy" gives "numpy" against "numpy", which is
    // not.
    static bool has_alias(const Binding& b) {
        std::string_view full = b.full_name;
        std::size_t dot = full.rfind('.');
        return full.substr(dot == std::string_view::npos ? 0 : dot + 1) != b.name;
    }

    // Every binding passes through here: it settles F402 and F811 against the visible binding of
    // the same name, and then stores the new binding in the right scope.
    void add_binding(Binding value) {
        // Each binding takes its share of the lint's memory (with its entry in the scope).
        if (!sink_.take(sizeof(Binding) + 64 + value.name.size() + value.full_name.size() +
                        value.module.size() + value.real_name.size())) {
            // When the memory budget is spent, the binding is dropped and the text is marked cut
            // short, so run() withdraws the findings that need every name.
            cut_short_ = true;
            return;
        }
        const std::string& name = value.name;
        // owner is the innermost scope that already binds the name, falling back to the module
        // scope, where find then returns null if the name is bound nowhere.
        Scope* owner = scopes_.front();
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
            if ((*it)->find(name)) {
                owner = *it;
                break;
            }
        }
        Binding* existing = owner->find(name);
        // Builtins may be shadowed freely. Bindings in different branches, such as the if and else
        // arms, are not compared.
        if (existing && existing->kind != Kind::Builtin &&
            !different_forks(value.node, existing->source)) {
            // A loop variable over an import is F402 whichever scope owns the import, and is
            // checked before the same-scope test.
            bool loop = loop_target(value.source);
            if (is_import(existing->kind) && loop) {
                sink_.report("F402"_rule, value.at.start, value.at.end,
                             "import " + py_repr(name) + " from line " +
                                 std::to_string(existing->line) + " shadowed by loop variable");
            } else if (owner == &scope()) {
                // In the same scope, an unused earlier binding that this one redefines gives F811.
                // "_" is exempt unless it was an import, and typing overloads are exempt.
                if (!existing->used && redefines(value, *existing) &&
                    (name != "_" || is_import(existing->kind)) && !typing_overload(*existing))
                    sink_.report("F811"_rule, value.at.start, value.at.end,
                                 "redefinition of unused " + py_repr(name) + " from line " +
                                     std::to_string(existing->line));
            } else if (is_import(existing->kind) && redefines(value, *existing)) {
                // An outer import rebound in an inner scope is only recorded here. Whether it was
                // used is not settled until the whole text is walked.
                existing->redefined.push_back({loop_target(value.node), value.at});
            }
        }
        // A rebinding in the same scope inherits the earlier binding's use state. After "x = 1;
        // f(x); x = 2", the second x already counts as used.
        if (Binding* here = scope().find(name)) {
            value.used = here->used;
            value.used_scope = here->used_scope;
            value.used_at = here->used_at;
        }
        // A bare annotation of a name already bound here keeps the existing binding.
        if (scope().find(name) && value.kind == Kind::Annotation)
            return;
        // A walrus target binds in the nearest scope that is not a comprehension. In "[y := g(x)
        // for x in xs]", y lands in the enclosing function or module.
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

    // The report range comes from at and the line from source. Both go through range() and
    // line_of(), so inside a string annotation they point at the string.
    Binding make(Kind kind, std::string name, Node node, Node source, Node at) {
        Binding b;
        b.kind = kind;
        b.name = std::move(name);
        b.node = node;
        b.source = source;
        b.at = range(at);
        b.line = line_of(source);
        return b;
    }

    // ---- loads ----

    void load(Node name_node, bool shifted_print = false) {
        // shifted_print marks "print >> f" so load_name can report F633.
        load_name(text(name_node), name_node, shifted_print);
    }

    // Searches the scope chain from the innermost scope out. The first binding found is marked as
    // used from the current scope, and a name found nowhere becomes F405 or a recorded undefined
    // name.
    void load_name(const std::string& name, Node where, bool shifted_print = false) {
        bool star = false;
        std::optional<bool> in_generators;
        // A class scope is looked into only while nothing but comprehension scopes lie between it
        // and the load.
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
            Scope& s = **it;
            // "__class__" inside a class body resolves to nothing and is never reported.
            if (s.kind == ScopeKind::Class) {
                if (name == "__class__")
                    return;
                // Once a function scope has been passed, enclosing class bodies are skipped, so a
                // method cannot see class attributes as bare names.
                if (in_generators == false)
                    continue;
            }
            Binding* b = s.find(name);
            // "x: int" with no value does not satisfy a lookup, unless annotations are postponed.
            if (b && b->kind == Kind::Annotation && !postponed_annotation())
                continue;
            // F633 is reported only when "print" resolves to the builtin, not to a user binding.
            if (b && name == "print" && b->kind == Kind::Builtin && shifted_print) {
                Range r = range(where);
                sink_.report("F633"_rule, r.start, r.end,
                             "use of >> is invalid with print function");
            }
            if (b) {
                b->used = true;
                b->used_scope = &scope();
                b->used_at = range(where);
                // With an aliased import, a binding named by the import's full name in the same
                // scope is marked used too. With "import a" followed by "import a as b", a use of
                // b marks both.
                if (is_import(b->kind) && has_alias(*b)) {
                    if (Binding* full = s.find(b->full_name)) {
                        full->used = true;
                        full->used_scope = &scope();
                        full->used_at = range(where);
                    }
                }
                return;
            }
            // Remembers whether any scope searched so far has a star import.
            star = star || s.import_starred;
            // Records whether the innermost scope passed so far is a comprehension. Once a
            // non-comprehension scope is passed, the value becomes false and stays false.
            if (in_generators != false)
                in_generators = s.kind == ScopeKind::Generator;
        }
        // A star import anywhere in the searched chain turns the missing name into F405. Every
        // star import on the chain is then marked used and listed, sorted by module.
        if (star) {
            std::vector<std::string> from;
            for (Scope* s : scopes_) {
                for (auto& [n, b] : s->names) {
                    if (b.kind != Kind::StarImport)
                        continue;
                    b.used = true;
                    b.used_scope = &scope();
                    b.used_at = range(where);
                    from.push_back(b.full_name);
                }
            }
            std::sort(from.begin(), from.end());
            std::string list;
            for (const auto& f : from)
                list += (list.empty() ? "" : ", ") + f;
            Range r = range(where);
            sink_.report("F405"_rule, r.start, r.end,
                         py_repr(name) +
                             " may be undefined, or defined from star imports: " + list);
            return;
        }
        // These two names exist in every class body.
        if ((name == "__module__" || name == "__qualname__") && scope().kind == ScopeKind::Class)
            return;
        // Names loaded in a try body whose handler catches NameError are never reported as
        // undefined.
        if (except_handlers_.back())
            return;
        // Undefined names are only recorded here. They are reported at the end, unless a global or
        // nonlocal statement removes them first.
        undefined_.push_back({name, range(where)});
    }

    // ---- stores ----

    void store(Node name_node, const Store& st, Node at = {}) {
        // at, when given, moves the report range, for example to a whole as-pattern.
        store_name(text(name_node), name_node, st, is_null(at) ? name_node : at);
    }

    // Before binding, a function-scope name that is new to the function checks for F823. For "x =
    // 1 / def f(): print(x); x = 2", the earlier load marked the module's x as used from f's
    // scope, so that use is reported.
    void store_name(const std::string& name, Node node, const Store& st, Node at) {
        // Only function scopes are checked, and only for a name that this function has not bound
        // yet.
        if (scope().kind == ScopeKind::Function && !scope().find(name)) {
            // Only enclosing function and module scopes are looked at; class scopes are never
            // checked. The current scope, which is last, is excluded, and at most one F823 is
            // reported per store.
            for (std::size_t i = 0; i + 1 < scopes_.size(); ++i) {
                Scope& s = *scopes_[i];
                if (s.kind != ScopeKind::Function && s.kind != ScopeKind::Module)
                    continue;
                Binding* b = s.find(name);
                if (b && b->used && b->used_scope == &scope() && !always_used(name)) {
                    std::string where =
                        b->kind == Kind::Builtin
                            ? "defined as a builtin"
                            : "defined in enclosing scope on line " + std::to_string(b->line);
                    sink_.report("F823"_rule, b->used_at.start, b->used_at.end,
                                 "local variable " + py_repr(name) + " " + where +
                                     " referenced before assignment");
                    break;
                }
            }
        }
        // Unpacking that is not literal ("a, b = f()"), loop targets and comprehension targets
        // become Kind::Binding, so they are never reported as unused.
        Kind kind;
        Node source = node;
        // An annotation without a value binds nothing for most lookups (see load_name).
        if (st.statement == Store::AnnAssignNoValue)
            kind = Kind::Annotation;
        else if (st.statement == Store::For || st.statement == Store::Comprehension ||
                 (!st.direct && !st.literal_unpacking))
            kind = Kind::Binding;
        else if (name == "__all__" && scope().kind == ScopeKind::Module && st.direct &&
                 (st.statement == Store::Assign || st.statement == Store::AugAssign ||
                  st.statement == Store::AnnAssign))
            kind = Kind::Export;
        else if (st.statement == Store::NamedExpr)
            kind = Kind::NamedExpr;
        else
            kind = Kind::Assignment;
        Binding b = make(kind, name, node, source, at);
        // The report range of __all__ stays on the name, but its line and source are the whole
        // statement. The names come from the right-hand side.
        if (kind == Kind::Export) {
            b.source = st.statement_node;
            b.line = line_of(st.statement_node);
            // "__all__ += [...]" keeps the names of the Export before it and appends the new ones.
            if (st.statement == Store::AugAssign)
                if (Binding* prev = scope().find("__all__"); prev && prev->kind == Kind::Export)
                    b.exports = prev->exports;
            // The statement's right-hand side is read by pyflakes_exports. Each Export binding
            // holds the full list so far.
            auto more = pyflakes_exports(text_, field(st.statement_node, "right"));
            b.exports.insert(b.exports.end(), more.begin(), more.end());
        }
        add_binding(std::move(b));
    }

    // ---- statements ----

    void statements(Node block) {
        // A missing body is skipped.
        if (is_null(block))
            return;
        // Blocks and the module are walked one named child at a time. A single statement, such as
        // a one-line body, is walked directly.
        if (is(block, "block") || is(block, "module")) {
            each_child(block, [&](Node s) {
                if (is_named(s))
                    statement(s);
            });
        } else {
            statement(block);
        }
    }

    void statement(Node s) {
        // Past the depth limit, or once the sink has stopped, the statement is skipped entirely.
        Deeper deeper(*this);
        if (!deeper)
            return;
        std::string_view t = type(s);
        if (t == "comment" || t == "ERROR")
            return;
        // Checks of the other rule families see each statement before its children are walked.
        dispatch(s);
        if (t == "expression_statement") {
            for (Node e : named_children(s)) {
                // Type comments are tied to the assignment inside the expression statement,
                // because that is the node whose start byte keys them.
                if (is(e, "assignment"))
                    handle_type_comments(e);
                expression_statement_part(e, s);
            }
        } else if (t == "import_statement") {
            import_statement(s);
        } else if (t == "import_from_statement") {
            import_from(s);
        } else if (t == "future_import_statement") {
            future_import(s);
        } else if (t == "decorated_definition") {
            // The decorators are walked before the definition that they wrap.
            definition(field(s, "definition"), s);
        } else if (t == "function_definition" || t == "class_definition") {
            definition(s, Node{});
        } else if (t == "if_statement") {
            // The condition is walked first, then each branch in source order. An elif is walked
            // like a nested if, with its own dispatch.
            expression(field(s, "condition"));
            statements(field(s, "consequence"));
            for (Node c : named_children(s)) {
                if (is(c, "elif_clause")) {
                    dispatch(c);
                    expression(field(c, "condition"));
                    statements(field(c, "consequence"));
                } else if (is(c, "else_clause")) {
                    statements(field(c, "body"));
                }
            }
        } else if (t == "for_statement") {
            handle_type_comments(s);
            // The iterable is walked before the target is bound, so in "for x in x" the second x
            // is a load of the outer x.
            expression(field(s, "right"));
            // Loop targets are marked For, so they become Kind::Binding and are never reported as
            // unused.
            target(field(s, "left"), Store{Store::For, true, false, s});
            statements(field(s, "body"));
            // The loop's else runs in the same scope after the body.
            Node alt = field(s, "alternative");
            if (!is_null(alt))
                statements(field(alt, "body"));
        } else if (t == "while_statement") {
            expression(field(s, "condition"));
            statements(field(s, "body"));
            Node alt = field(s, "alternative");
            if (!is_null(alt))
                statements(field(alt, "body"));
        } else if (t == "try_statement") {
            try_statement(s);
        } else if (t == "with_statement") {
            // Each with item binds its target before the next item is walked, and the body is
            // walked after all items.
            handle_type_comments(s);
            for (Node c : named_children(s)) {
                if (is(c, "with_clause")) {
                    for (Node item : named_children(c))
                        if (is(item, "with_item"))
                            with_item(item, s);
                } else if (is(c, "block")) {
                    statements(c);
                }
            }
        } else if (t == "match_statement") {
            // The subject is walked first. In each case, the pattern binds its names before the
            // guard and the body are walked.
            expression(field(s, "subject"));
            for (Node c : named_children(s)) {
                if (!is(c, "block"))
                    continue;
                for (Node cc : named_children(c)) {
                    if (!is(cc, "case_clause"))
                        continue;
                    for (Node part : named_children(cc))
                        if (is(part, "case_pattern"))
                            pattern(part);
                    Node guard = field(cc, "guard");
                    if (!is_null(guard))
                        for (Node g : named_children(guard))
                            expression(g);
                    statements(field(cc, "consequence"));
                }
            }
        } else if (t == "global_statement" || t == "nonlocal_statement") {
            // A global or nonlocal statement binds its names in the current scope and in the
            // module scope (see global()).
            global(s);
        } else if (t == "delete_statement") {
            for (Node c : named_children(s))
                delete_target(c, s);
        } else if (t == "return_statement") {
            // At class or module level, the returned value is not walked, so names in it are
            // neither used nor reported as undefined.
            if (scope().kind == ScopeKind::Class || scope().kind == ScopeKind::Module)
                return; // F706; the value is not looked at
            for (Node c : named_children(s))
                expression(c);
        } else if (t == "print_statement") {
            // "print >>f, x": print shifted right.
            for (Node c : named_children(s)) {
                // Python 2's "print >>f, x": the chevron loads print with shifted set. That leads
                // to F633 when print is the builtin.
                if (is(c, "chevron")) {
                    load_name("print", s, true);
                    for (Node k : named_children(c))
                        expression(k);
                } else {
                    expression(c);
                }
            }
        } else if (t == "type_alias_statement") {
            // The alias's value is walked before the alias name is stored. The name is stored as
            // an assignment.
            expression(field(s, "right"));
            Node left = field(s, "left");
            // A generic alias such as "type X[T] = ..." has its name as the first named child of
            // the left side.
            if (named_child_count(left))
                left = named_child(left, 0);
            if (is(left, "identifier"))
                store(left, Store{Store::Assign, true, false, s});
        } else {
            // raise, assert, pass, break, continue, exec and anything else.
            for (Node c : named_children(s))
                expression(c);
        }
    }

    // Handles the parts of an expression statement, and also the assignments found nested inside
    // expressions.
    void expression_statement_part(Node e, Node stmt) {
        if (is(e, "assignment")) {
            assignment(e);
        } else if (is(e, "augmented_assignment")) {
            // "x += 1" reads x before it rebinds it, so an identifier target is loaded, then the
            // value is walked, then x is stored.
            Node left = field(e, "left");
            if (is(left, "identifier"))
                load(left);
            expression(field(e, "right"));
            target(left, Store{Store::AugAssign, true, false, e});
        } else {
            (void)stmt;
            expression(e);
        }
    }

    // Used to detect literal unpacking. "a, b = 1, 2" makes a and b plain assignments that can be
    // reported as unused, while "a, b = f()" does not.
    static bool has_elts(Node n) {
        n = unparen(n);
        std::string_view t = type(n);
        return t == "tuple" || t == "list" || t == "set" || t == "pattern_list" ||
               t == "tuple_pattern" || t == "list_pattern" || t == "expression_list";
    }

    // Chained assignments are nested in the tree. The left sides are collected until the final
    // value, which is walked first; the targets are then stored from left to right.
    void assignment(Node e) {
        // a = b = value: the value first, then the targets from left to right.
        std::vector<Node> targets;
        Node cur = e;
        Node annotation_node{};
        // Each left side is collected; the annotation is taken from whichever link carries a type.
        while (is(cur, "assignment")) {
            targets.push_back(field(cur, "left"));
            if (!is_null(field(cur, "type")))
                annotation_node = field(cur, "type");
            Node right = field(cur, "right");
            // "x: int" has no right side, so no value is walked and the target becomes an
            // annotation-only binding.
            if (is_null(right)) {
                cur = Node{};
                break;
            }
            cur = right;
        }
        bool has_value = !is_null(cur);
        // An annotated assignment only ever binds the first target.
        if (!is_null(annotation_node)) {
            // An annotated assignment: the target, the annotation, then the value.
            Store st{has_value ? Store::AnnAssign : Store::AnnAssignNoValue, true, false, e};
            // The target is stored before its annotation is walked.
            target(targets.front(), st);
            annotation(annotation_node, e);
            if (has_value) {
                Node ann = annotation_node;
                if (is(ann, "type") && named_child_count(ann) == 1)
                    ann = named_child(ann, 0);
                // A TypeAlias value is walked as an annotation, so string parts of it are parsed
                // as names: in "X: TypeAlias = 'list[Y]'", Y is loaded.
                if (typing_member(ann, "TypeAlias"))
                    annotation(cur, e);
                else
                    expression(cur);
            }
            return;
        }
        expression(cur);
        // Literal unpacking needs the value and every target to have elements. In "a, b = c = 1,
        // 2", c is not a tuple, so none of the targets count as literal.
        bool literal = has_elts(cur);
        for (Node t : targets)
            literal = literal && has_elts(t);
        for (Node t : targets)
            target(t, Store{Store::Assign, true, literal, e});
    }

    // Stores the names in an assignment target. Attribute and subscript targets bind nothing;
    // their parts are walked as expressions.
    void target(Node t, Store st) {
        Deeper deeper(*this);
        if (!deeper)
            return;
        if (is_null(t))
            return;
        std::string_view ty = type(t);
        // Only a bare identifier stores a name.
        if (ty == "identifier") {
            store(t, st);
        } else if (ty == "pattern_list" || ty == "tuple_pattern" || ty == "list_pattern" ||
                   ty == "tuple" || ty == "list" || ty == "expression_list") {
            // Names inside tuples and lists are not direct. Unless the unpacking is literal, they
            // become Kind::Binding.
            dispatch(t);
            Store inner = st;
            inner.direct = false;
            for (Node c : named_children(t))
                target(c, inner);
        } else if (ty == "parenthesized_expression") {
            // Parentheses keep directness, so "(x) = 1" binds x just like "x = 1".
            for (Node c : named_children(t))
                target(c, st);
        } else if (ty == "list_splat_pattern" || ty == "list_splat") {
            // A starred target, such as "*rest" in "a, *rest = v", is never direct.
            Store inner = st;
            inner.direct = false;
            for (Node c : named_children(t))
                target(c, inner);
        } else if (ty == "attribute") {
            // "obj.attr = v" loads obj; the attribute name is not bound.
            expression(field(t, "object"));
        } else if (ty == "subscript") {
            // "d[k] = v" loads both d and k; no name is bound.
            expression(field(t, "value"));
            each_child(t, [&](Node c) {
                if (is_named(c) && !same(c, field(t, "value")) && !is(c, "comment"))
                    expression(c);
            });
        } else {
            expression(t);
        }
    }

    // A with item binds its "as" target after the context expression has been walked.
    void with_item(Node item, Node stmt) {
        Node v = field(item, "value");
        // With "as", the first child is the expression and the alias holds the target.
        if (is(v, "as_pattern")) {
            auto kids = named_children(v);
            if (!kids.empty())
                expression(kids[0]);
            Node alias = field(v, "alias");
            if (!is_null(alias)) {
                Node tgt = named_child_count(alias) ? named_child(alias, 0) : alias;
                target(tgt, Store{Store::With, true, false, stmt});
            }
        } else {
            expression(v);
        }
    }

    // Walks the try body, with the NameError guard pushed, before any handler. The handlers, the
    // else and the finally follow in source order, without the guard.
    void try_statement(Node s) {
        // Whether a handler names NameError (as a bare name).
        bool guard = false;
        // Only the bare name NameError counts, alone or in a tuple. "except builtins.NameError"
        // does not set the guard.
        for (Node c : named_children(s)) {
            if (!is(c, "except_clause") && !is(c, "except_group_clause"))
                continue;
            Node ty = handler_type(c);
            if (is_null(ty))
                continue;
            ty = unparen(ty);
            // In "except (KeyError, NameError)", the name is found among the tuple's elements.
            if (is(ty, "tuple")) {
                for (Node e : named_children(ty))
                    if (is(e, "identifier") && view(e) == "NameError")
                        guard = true;
            } else if (is(ty, "identifier") && view(ty) == "NameError") {
                guard = true;
            }
        }
        // Only the try body is guarded. Loads in handlers, the else or the finally can still be
        // reported as undefined.
        for (Node c : named_children(s)) {
            std::string_view ct = type(c);
            if (ct == "block") {
                // Pushed for the body alone and popped right after it, so nested try statements
                // stack their own guards.
                except_handlers_.push_back(guard);
                statements(c);
                except_handlers_.pop_back();
            }
        }
        // Handlers, the else and the finally are walked in source order, after the body.
        for (Node c : named_children(s)) {
            std::string_view ct = type(c);
            if (ct == "except_clause" || ct == "except_group_clause") {
                except_clause(c);
            } else if (ct == "else_clause") {
                statements(field(c, "body"));
            } else if (ct == "finally_clause") {
                for (Node b : named_children(c))
                    if (is(b, "block"))
                        statements(b);
            }
        }
    }

    // The exception type of a handler, and its name.
    Node handler_type(Node c) {
        // The type is the first named child that is neither the block nor the alias. Under an
        // as_pattern, the type is the pattern's first child.
        for (Node k : named_children(c)) {
            if (is(k, "block"))
                continue;
            // Some handler forms wrap the type and the name in one as_pattern.
            if (is(k, "as_pattern")) {
                auto kids = named_children(k);
                return kids.empty() ? Node{} : kids[0];
            }
            if (same(k, field(c, "alias")))
                continue;
            return k;
        }
        return Node{};
    }
    // The name may sit in the clause's alias field or in an as_pattern's alias. Either is
    // unwrapped to an identifier, and anything else counts as no name.
    Node handler_name(Node c) {
        Node alias = field(c, "alias");
        if (is_null(alias)) {
            for (Node k : named_children(c))
                if (is(k, "as_pattern"))
                    alias = field(k, "alias");
        }
        // An alias that wraps its identifier is unwrapped to that identifier.
        if (!is_null(alias) && named_child_count(alias) && !is(alias, "identifier"))
            alias = named_child(alias, 0);
        return is(alias, "identifier") ? alias : Node{};
    }

    // Binds the handler's name only for the length of the handler, as Python does. It reports F841
    // when the handler never uses the name, and restores any earlier binding afterwards.
    void except_clause(Node c) {
        Node alias = handler_name(c);
        Node ty = handler_type(c);
        auto body = [&] {
            for (Node k : named_children(c))
                if (is(k, "block"))
                    statements(k);
        };
        // Without a name, only the type and the body are walked.
        if (is_null(alias)) {
            expression(ty);
            body();
            return;
        }
        std::string name = text(alias);
        // Reports about the handler's name go to the name when it is on the handler's first
        // line, else to "except".
        Node at = start_row(alias) == start_row(c) ? alias : child(c, 0);
        // The handler's name is stored like a plain assignment, with the except clause itself as
        // the binding's node.
        Store st{Store::Other, true, false, c};
        // When the name is already bound here, it is first stored over that binding. add_binding's
        // redefinition checks then run, and the result, which carries the earlier use state, is
        // what gets restored after the handler.
        if (scope().find(name))
            store_name(name, c, st, at);
        // Removing the name first means the handler's own binding does not inherit earlier uses,
        // so its used flag reflects the handler body alone.
        std::optional<Binding> previous = scope().pop(name);
        // This second store is the handler's own binding, and it starts out unused.
        store_name(name, c, st, at);
        expression(ty);
        body();
        // The handler's binding is dropped at the end. An unused name is F841 in any scope,
        // including module level.
        if (auto b = scope().pop(name)) {
            if (!b->used)
                sink_.report("F841"_rule, b->at.start, b->at.end,
                             "local variable " + py_repr(name) + " is assigned to but never used");
        }
        // The binding saved before the handler is put back.
        if (previous)
            scope().set(std::move(*previous));
    }

    // Binds each named identifier, marked as used, in the module scope if the module does not have
    // it yet, and in every enclosing non-module scope. Loads of the name then resolve, and the
    // name is never reported as unused.
    void global(Node s) {
        // With only the module scope on the chain, the statement is ignored.
        if (scopes_.size() <= 1)
            return; // at module level it means nothing
        for (Node c : named_children(s)) {
            if (!is(c, "identifier"))
                continue;
            std::string name = text(c);
            // Undefined names recorded so far are withdrawn, wherever in the text they were met.
            for (Undefined& u : undefined_)
                if (u.name == name)
                    u.removed = true;
            Binding b = make(Kind::Assignment, name, s, s, c);
            // Marked used, so a global name is never reported as an unused local.
            b.used = true;
            b.used_scope = &module_scope();
            b.used_at = range(s);
            // An existing module binding is kept, so module-level imports or definitions keep
            // their kind and use state.
            if (!module_scope().find(name))
                module_scope().set(b);
            // Every scope above the module, including class and comprehension scopes on the chain,
            // gets a copy.
            for (std::size_t i = 1; i < scopes_.size(); ++i)
                scopes_[i]->set(b);
        }
    }

    // "del name" unbinds the name, unless it sits in a conditional branch.
    void delete_target(Node n, Node stmt) {
        // Past the depth limit, or once the sink has stopped, nothing is unbound.
        Deeper deeper(*this);
        if (!deeper)
            return;
        // "del a, (b, c)" deletes each name in turn.
        if (is(n, "expression_list") || is(n, "tuple") || is(n, "list") ||
            is(n, "parenthesized_expression")) {
            for (Node c : named_children(n))
                delete_target(c, stmt);
            return;
        }
        // "del obj.x" and "del d[k]" only load their parts.
        if (!is(n, "identifier")) {
            expression(n);
            return;
        }
        // Any enclosing if, while or conditional expression, at any depth, leaves the binding in
        // place, since the deletion may not happen.
        for (Node p = parent_of(stmt); !is_null(p); p = parent_of(p))
            if (is(p, "if_statement") || is(p, "while_statement") ||
                is(p, "conditional_expression"))
                return;
        std::string name = text(n);
        // In functions, the names that always_used lists are left bound.
        if (scope().kind == ScopeKind::Function && always_used(name))
            return;
        // Only the current scope is searched. Deleting a name that is bound only in an outer
        // scope, or not bound at all, records it as undefined.
        if (!scope().pop(name))
            undefined_.push_back({name, range(n)});
    }

    // ---- imports ----

    void import_statement(Node s) {
        // "import a.b.c" binds "a" as a submodule import with full name "a.b.c". "import a.b as c"
        // binds "c" with full name "a.b", and "import a" binds "a".
        for (Node n : named_children(s)) {
            Binding b;
            if (is(n, "aliased_import")) {
                Node alias = field(n, "alias");
                b = make(Kind::Import, text(alias), s, s, alias);
                b.full_name = text(field(n, "name"));
                b.alias = alias;
            } else if (is(n, "dotted_name")) {
                // The dotted name's text is the full name; only the part before the first dot is
                // bound.
                std::string full = text(n);
                bool sub = full.find('.') != std::string::npos;
                // The alias node is kept for the fix that removes the import.
                b = make(sub ? Kind::SubmoduleImport : Kind::Import, full.substr(0, full.find('.')),
                         s, s, n);
                b.full_name = full;
                b.alias = n;
            } else {
                continue;
            }
            add_binding(std::move(b));
        }
    }

    // Removes blanks, backslashes and line breaks from a module name, so ". pkg" written across a
    // continuation line becomes ".pkg".
    static std::string squeeze(std::string m) {
        m.erase(std::remove_if(m.begin(), m.end(),
                               [](char c) {
                                   return c == ' ' || c == '\t' || c == '\\' || c == '\n' ||
                                          c == '\r';
                               }),
                m.end());
        return m;
    }

    // Binds the names of a from-import. Each name records its module, its real name and its full
    // name, so that typing checks and report texts can use them.
    void import_from(Node s) {
        Node module = field(s, "module_name");
        // A missing module node gives an empty module string.
        std::string mod = is_null(module) ? "" : squeeze(text(module));
        bool star = false;
        for (Node c : named_children(s))
            if (is(c, "wildcard_import"))
                star = true;
        // A star import outside the module scope is F406 and binds nothing. At module level, it is
        // F403, and it marks the scope as starred.
        if (star) {
            if (scope().kind != ScopeKind::Module) {
                sink_.report("F406"_rule, start_byte(s), end_byte(s),
                             "'from " + mod + " import *' only allowed at module level");
                return;
            }
            // From here on, load_name turns unknown names into F405 instead of undefined names.
            scope().import_starred = true;
            sink_.report("F403"_rule, start_byte(s), end_byte(s),
                         "'from " + mod + " import *' used; unable to detect undefined names");
            // The binding is named "<module>.*", so several star imports in one scope each get
            // their own binding.
            Binding b = make(Kind::StarImport, mod + ".*", s, s, s);
            b.full_name = mod;
            add_binding(std::move(b));
            return;
        }
        for (Node n : named_children(s)) {
            if (same(n, module))
                continue;
            std::string real;
            Node name_node;
            if (is(n, "aliased_import")) {
                real = text(field(n, "name"));
                name_node = field(n, "alias");
            } else if (is(n, "dotted_name")) {
                real = text(n);
                name_node = n;
            } else {
                continue;
            }
            Binding b = make(Kind::ImportFrom, text(name_node), s, s, name_node);
            b.module = mod;
            b.real_name = real;
            // Relative modules ending in a dot are joined directly, so "from .. import x" gives
            // "..x". Otherwise a dot is inserted, and "from pkg import x" gives "pkg.x".
            b.full_name = mod.ends_with(".") ? mod + real : mod + "." + real;
            b.alias = name_node;
            add_binding(std::move(b));
        }
    }

    // Binds each __future__ name, already marked used, so a future import is never reported as
    // unused.
    void future_import(Node s) {
        for (Node n : named_children(s)) {
            Node name_node = is(n, "aliased_import") ? field(n, "alias") : n;
            std::string real = text(is(n, "aliased_import") ? field(n, "name") : n);
            if (is_null(name_node))
                continue;
            Binding b = make(Kind::FutureImport, text(name_node), s, s, name_node);
            b.module = "__future__";
            b.real_name = real;
            b.full_name = "__future__." + real;
            // A future import counts as used from the start.
            b.used = true;
            b.used_scope = &scope();
            b.alias = name_node;
            // Only the module-level "annotations" feature postpones annotations.
            if (real == "annotations" && scope().kind == ScopeKind::Module)
                future_annotations_ = true;
            add_binding(std::move(b));
        }
    }

    // ---- definitions ----

    void definition(Node def, Node decorated) {
        // Decorators, and for a class its bases, are walked in the enclosing scope before the
        // body.
        if (!is_null(decorated))
            for (Node d : named_children(decorated))
                if (is(d, "decorator"))
                    for (Node e : named_children(d))
                        expression(e);
        // The class body is walked at once in a new class scope, and the class name is bound only
        // after the body. A name used in the body that refers to the class is therefore not yet
        // bound at that point.
        if (is(def, "class_definition")) {
            Node sup = field(def, "superclasses");
            if (!is_null(sup))
                for (Node a : named_children(sup))
                    expression(a);
            // The popped class scope stays in all_scopes_, but dead_scopes skips class scopes.
            scopes_.push_back(new_scope(ScopeKind::Class));
            statements(field(def, "body"));
            scopes_.pop_back();
            // A class without a name binds nothing.
            Node name = field(def, "name");
            if (!is_null(name))
                add_binding(make(Kind::Class, text(name), def, def, name));
            return;
        }
        if (!is(def, "function_definition"))
            return;
        // Parameter annotations, the return annotation and the defaults are walked now, in the
        // enclosing scope. The body is deferred until the module is complete.
        Node params = field(def, "parameters");
        parameter_annotations(params, def);
        Node ret = field(def, "return_type");
        if (!is_null(ret))
            annotation(ret, def);
        parameter_defaults(params);
        // Passing false selects a statement body rather than a lambda's expression.
        function_body(def, params, field(def, "body"), false);
        Node name = field(def, "name");
        // The function name is bound after its body has been queued, together with its
        // decorated_definition so typing_overload can look at the decorators.
        if (!is_null(name)) {
            Binding b = make(Kind::Function, text(name), def, def, name);
            b.decorated = decorated;
            add_binding(std::move(b));
        }
    }

    // The scope is owned by all_scopes_. The raw pointer stays valid for the whole run.
    Scope* new_scope(ScopeKind k) {
        all_scopes_.push_back(std::make_unique<Scope>(k));
        return all_scopes_.back().get();
    }

    // Only typed parameters carry annotations. Each one is walked with the def as owner, so F722
    // errors are reported at the def.
    void parameter_annotations(Node params, Node def) {
        if (is_null(params))
            return;
        for (Node p : named_children(params)) {
            std::string_view t = type(p);
            if (t == "typed_parameter" || t == "typed_default_parameter") {
                Node ty = field(p, "type");
                if (!is_null(ty))
                    annotation(ty, def);
            }
        }
    }

    // Defaults are evaluated in the enclosing scope, when the definition runs.
    void parameter_defaults(Node params) {
        if (is_null(params))
            return;
        for (Node p : named_children(params)) {
            std::string_view t = type(p);
            if (t == "default_parameter" || t == "typed_default_parameter")
                expression(field(p, "value"));
        }
    }

    // Collects the identifier of every parameter. For "*args" and "**kw" the identifier is inside
    // the splat, and a nested tuple_pattern is searched recursively.
    void parameter_names(Node params, std::vector<Node>& out) {
        Deeper deeper(*this);
        if (!deeper)
            return;
        if (is_null(params))
            return;
        for (Node p : named_children(params)) {
            std::string_view t = type(p);
            if (t == "identifier") {
                out.push_back(p);
            } else if (t == "default_parameter" || t == "typed_default_parameter") {
                Node n = field(p, "name");
                if (is(n, "identifier"))
                    out.push_back(n);
            } else if (t == "typed_parameter" || t == "list_splat_pattern" ||
                       t == "dictionary_splat_pattern") {
                // Within a typed or splat parameter, only the first identifier, or the identifiers
                // directly inside the first splat child, count.
                for (Node c : named_children(p)) {
                    if (is(c, "identifier")) {
                        out.push_back(c);
                        break;
                    }
                    if (is(c, "list_splat_pattern") || is(c, "dictionary_splat_pattern")) {
                        for (Node cc : named_children(c))
                            if (is(cc, "identifier"))
                                out.push_back(cc);
                        break;
                    }
                }
            } else if (t == "tuple_pattern") {
                // Parameters written as a tuple pattern yield all of their names.
                parameter_names(p, out);
            }
        }
    }

    // Defers the body of a function or lambda with the scopes as they are now.
    void function_body(Node def, Node params, Node body, bool is_lambda) {
        // The job captures the scopes as they stand at the definition, so a body sees names bound
        // later in the enclosing scopes only because it runs after the module walk.
        defer([this, def, params, body, is_lambda] {
            // A fresh "no NameError handler" entry, so a try around the def does not silence
            // undefined names inside the body.
            except_handlers_.push_back(false);
            Scope* fn = new_scope(ScopeKind::Function);
            scopes_.push_back(fn);
            // Type comments of a def are keyed by the def's own start byte.
            if (!is_lambda)
                handle_type_comments(def);
            std::vector<Node> names;
            parameter_names(params, names);
            for (Node n : names)
                add_binding(make(Kind::Argument, text(n), n, def, n));
            if (is_lambda)
                expression(body);
            else
                statements(body);
            // The unused-assignment check captures the function's scope chain. It runs after every
            // deferred body, so uses from nested functions and lambdas are counted first.
            deferred_assignments_.push_back(
                {[this, fn] { unused_assignments(*fn); }, scopes_, text_, override_});
            scopes_.pop_back();
            except_handlers_.pop_back();
        });
    }

    // Reports F841 for each local that was bound by a plain assignment or a walrus and never used,
    // in first-binding order. Unpacking, loop targets, arguments, imports and definitions are
    // never reported.
    void unused_assignments(Scope& fn) {
        // A call to locals() may read any local, so nothing is reported.
        if (fn.uses_locals)
            return;
        for (const std::string& name : fn.order) {
            auto it = fn.names.find(name);
            if (it == fn.names.end())
                continue;
            const Binding& b = it->second;
            if (b.used || name == "_" || always_used(name))
                continue;
            // Kinds other than Assignment and NamedExpr, such as Binding, Argument, Import and
            // Function, are never F841 here.
            if (b.kind != Kind::Assignment && b.kind != Kind::NamedExpr)
                continue;
            sink_.report("F841"_rule, b.at.start, b.at.end,
                         "local variable " + py_repr(name) + " is assigned to but never used");
        }
    }

    // ---- annotations ----

    // An annotation of `owner` (a def, or an annotated assignment): a syntax error in a string
    // annotation is reported at the owner, as pyflakes does.
    void annotation(Node n, Node owner) {
        // A null annotation is skipped.
        if (is_null(n))
            return;
        // tree-sitter wraps a parameter's or an assignment's annotation in a type node; a single
        // child is unwrapped.
        if (is(n, "type") && named_child_count(n) == 1)
            n = named_child(n, 0);
        // A plain string annotation is parsed as code once the module is complete.
        if (plain_string(n)) {
            AnnotationGuard g(*this, AnnotationState::Bare);
            defer_string_annotation(n, owner);
        } else if (future_annotations_) {
            // Under postponed annotations, the expression is walked after the module walk, so
            // forward references to names defined later resolve.
            defer([this, n] {
                AnnotationGuard g(*this, AnnotationState::Bare);
                expression(n);
            });
        } else {
            // Otherwise, the annotation is walked at once in Bare state, so strings nested in it,
            // like the "Foo" of List["Foo"], are parsed as annotations.
            AnnotationGuard g(*this, AnnotationState::Bare);
            expression(n);
        }
    }

    // f-strings and bytes literals are never parsed as annotations.
    bool plain_string(Node n) {
        if (!is(n, "string") && !is(n, "concatenated_string"))
            return false;
        auto s = string_literal(text_, n);
        return s && !s->f_string && !s->bytes;
    }

    // Queues a string annotation to be parsed, or parses it at once when the module walk is over.
    // Names inside it go to the string's range, while a syntax error goes to the owner.
    void defer_string_annotation(Node n, Node owner) {
        auto s = string_literal(text_, n);
        if (!s)
            return;
        // Reports about names inside the string all land on the whole string.
        Range at = range(n);
        Range error_at = at;
        // For "def f(x: '1 +'):", the error range runs from the start of "def" to the end of "f".
        // Without an owner name, it covers the whole owner.
        if (!is_null(owner)) {
            Node name = field(owner, "name");
            error_at = range(is_null(name) ? owner : name);
            if (!is_null(name) && !override_)
                error_at.start = std::min(error_at.start, std::size_t{start_byte(owner)});
        }
        std::string value = s->value;
        auto fn = [this, at, error_at, value] { string_annotation(value, at, error_at); };
        // Once deferred jobs are running, the module is complete and the string can be parsed
        // right away.
        if (in_deferred_)
            fn();
        else
            defer(fn);
    }

    // Parses a string annotation with a fresh parser and walks it as one expression in String
    // state. Syntax errors are F722, or F723 for type comments.
    void string_annotation(const std::string& value, Range at, Range error_at,
                           bool type_comment = false) {
        AnnotationGuard g(*this, AnnotationState::String);
        auto error = [&] {
            if (type_comment)
                sink_.report("F723"_rule, error_at.start, error_at.end,
                             "syntax error in type comment " + py_repr(value));
            else
                sink_.report("F722"_rule, error_at.start, error_at.end,
                             "syntax error in forward annotation " + py_repr(value));
        };
        // An empty value, or one with leading blanks, counts as a syntax error, just as it would
        // when Python evaluates the string.
        if (value.empty() || value[0] == ' ' || value[0] == '\t' || value[0] == '\f') {
            error();
            return;
        }
        // The text is kept in sub_texts_ because the nodes of the new tree, and any jobs queued
        // while walking it, refer to this text after this call returns.
        sub_texts_.push_back(value);
        const std::string& body = sub_texts_.back();
        // A new parser for each annotation. The tree is kept in sub_trees_ until the destructor
        // runs.
        TSParser* parser = ts_parser_new();
        ts_parser_set_language(parser, tree_sitter_python());
        TSTree* tree = ts_parser_parse_string(parser, nullptr, body.data(),
                                              static_cast<std::uint32_t>(body.size()));
        ts_parser_delete(parser);
        if (!tree) {
            error();
            return;
        }
        sub_trees_.push_back(tree);
        sub_flat_.push_back(std::make_unique<FlatTree>(ts_tree_root_node(tree)));
        Node root(sub_flat_.back().get(), 0);
        auto stmts = named_children(root);
        // The parse must have no error and consist of exactly one expression statement.
        if (has_error(root) || stmts.size() != 1 || !is(stmts[0], "expression_statement")) {
            error();
            return;
        }
        auto exprs = named_children(stmts[0]);
        // An assignment parses as an expression statement but is not an expression, so it is
        // rejected as well.
        if (exprs.size() != 1 || is(exprs[0], "assignment") ||
            is(exprs[0], "augmented_assignment")) {
            error();
            return;
        }
        // Switching text_ makes text() and view() read the annotation's own text, and the override
        // puts every report on the string in the outer text.
        auto saved_text = text_;
        auto saved_override = override_;
        text_ = body;
        override_ = at;
        expression(exprs[0]);
        text_ = saved_text;
        override_ = saved_override;
    }

    // ---- expressions ----

    void strings(Node n) {
        // An f-string's placeholders are expressions; a plain string in an annotation is one.
        std::vector<Node> parts = string_parts(n);
        // An interpolation child in any part marks the string as an f-string.
        bool any_f = false;
        for (Node p : parts)
            for (Node c : named_children(p))
                if (is(c, "interpolation"))
                    any_f = true;
        // Falls back to the literal's prefix when no part has interpolations, for example an
        // f-string without placeholders.
        if (!any_f) {
            auto s = string_literal(text_, n);
            any_f = s && s->f_string;
        }
        if (any_f) {
            for (Node p : parts)
                for (Node c : named_children(p))
                    if (is(c, "interpolation"))
                        interpolation(c);
            return;
        }
        // Only in an annotation is a plain string parsed as code. Elsewhere, its contents are
        // never looked at.
        if (annotation_ != AnnotationState::None && plain_string(n))
            defer_string_annotation(n, Node{});
    }

    // Walks an f-string placeholder. Format specifiers may hold further placeholders, so in
    // f"{x:{width}}" both x and width are loaded. A "!r" conversion is skipped.
    void interpolation(Node c) {
        Deeper deeper(*this);
        if (!deeper)
            return;
        // Expressions nested in format specifiers are walked recursively; everything else except
        // the conversion is walked as an expression.
        for (Node k : named_children(c)) {
            if (is(k, "format_specifier")) {
                for (Node kk : named_children(k))
                    if (is(kk, "interpolation") || is(kk, "format_expression"))
                        interpolation(kk);
            } else if (!is(k, "type_conversion")) {
                expression(k);
            }
        }
    }

    // A comprehension gets its own Generator scope. Each for clause walks its iterable before
    // binding its target, and the element expression is walked after all clauses.
    void comprehension(Node n) {
        scopes_.push_back(new_scope(ScopeKind::Generator));
        Node body = field(n, "body");
        // Clauses are walked in source order, so "[y for x in a for y in x]" binds x before the
        // second iterable loads it.
        for (Node c : named_children(n)) {
            if (is(c, "for_in_clause")) {
                expression(field(c, "right"));
                target(field(c, "left"), Store{Store::Comprehension, true, false, n});
            } else if (is(c, "if_clause")) {
                for (Node k : named_children(c))
                    expression(k);
            }
        }
        // The element comes last, after every clause has bound its names.
        expression(body);
        scopes_.pop_back();
    }

    // Binds the capture names of a match pattern. "_" is never stored, and dotted names and class
    // names are loaded as values.
    void pattern(Node p) {
        Deeper deeper(*this);
        if (!deeper)
            return;
        if (is_null(p))
            return;
        // Every capture is stored like a plain assignment.
        Store st{Store::Other, true, false, p};
        std::string_view t = type(p);
        if (t == "case_pattern") {
            for (Node c : named_children(p))
                pattern(c);
        } else if (t == "dotted_name") {
            // A single name such as "x" is a capture. A dotted name such as "Color.RED" is a
            // value, and only its first part is loaded.
            auto ids = named_children(p);
            if (ids.size() == 1) {
                if (view(ids[0]) != "_")
                    store(ids[0], st);
            } else if (!ids.empty()) {
                load(ids[0]);
            }
        } else if (t == "class_pattern") {
            // The class name is loaded, and the remaining children are walked as patterns.
            bool first = true;
            for (Node c : named_children(p)) {
                if (first && is(c, "dotted_name")) {
                    load(named_child(c, 0));
                    first = false;
                    continue;
                }
                first = false;
                pattern(c);
            }
        } else if (t == "keyword_pattern") {
            // The first child is the keyword itself, which is neither loaded nor bound; only the
            // sub-patterns are walked.
            auto kids = named_children(p);
            for (std::size_t i = 1; i < kids.size(); ++i)
                pattern(kids[i]);
        } else if (t == "as_pattern") {
            // The alias of "p as name" is bound before the inner pattern is walked. The report
            // range is the whole as-pattern.
            auto kids = named_children(p);
            Node alias = field(p, "alias");
            if (is_null(alias) && !kids.empty() && is(kids.back(), "identifier"))
                alias = kids.back();
            if (!is_null(alias)) {
                Node id = named_child_count(alias) ? named_child(alias, 0) : alias;
                if (is(id, "identifier"))
                    store(id, st, p);
            }
            for (Node c : kids)
                if (!same(c, alias))
                    pattern(c);
        } else if (t == "splat_pattern") {
            // In "[first, *rest]", rest is bound; "*_" binds nothing.
            for (Node c : named_children(p))
                if (is(c, "identifier") && view(c) != "_")
                    store(c, st, p);
        } else if (t == "identifier") {
            if (view(p) != "_")
                store(p, st);
        } else if (t == "dict_pattern") {
            // The rest ("**rest") is bound before the keys and values are looked at.
            for (Node c : named_children(p))
                if (is(c, "splat_pattern"))
                    for (Node id : named_children(c))
                        if (is(id, "identifier") && view(id) != "_")
                            store(id, st, p);
            // Keys are values, loaded as expressions or dotted names. Everything after a key is
            // walked as a pattern.
            each_child(p, [&](Node c) {
                if (!is_named(c) || is(c, "splat_pattern") || is(c, "comment"))
                    return;
                if (is_key(c))
                    pattern_value(c);
                else
                    pattern(c);
            });
        } else if (t == "string" || t == "concatenated_string" || t == "integer" || t == "float" ||
                   t == "true" || t == "false" || t == "none" || t == "complex_pattern") {
        } else {
            // Other pattern forms walk their named children as patterns. Literals are skipped.
            for (Node c : named_children(p))
                pattern(c);
        }
    }

    // Keys of a mapping pattern are values (constants or dotted names), not captures.
    static bool is_key(Node c) {
        // A key is followed by ":".
        Node next = next_sibling(c);
        // The next sibling includes anonymous tokens, so the ":" that follows a key is found.
        return !is_null(next) && type(next) == std::string_view(":");
    }
    // Loads a key of a mapping pattern: a dotted name loads its first part, and other keys are
    // walked as expressions.
    void pattern_value(Node c) {
        Deeper deeper(*this);
        if (!deeper)
            return;
        if (is(c, "dotted_name")) {
            auto ids = named_children(c);
            if (!ids.empty())
                load(ids[0]);
            return;
        }
        if (is(c, "case_pattern")) {
            for (Node k : named_children(c))
                pattern_value(k);
            return;
        }
        expression(c);
    }

    // A call's parts, with typing's special forms: a cast's type, TypeVar's constraints and
    // bound, and the field types of TypedDict and NamedTuple are annotations.
    void call(Node n) {
        // Sorts the arguments of typing's special forms into plain values and annotations; any
        // other call walks its function and arguments as expressions.
        Node fn = field(n, "function");
        Node args = field(n, "arguments");
        // "f(x for x in y)": the generator is the whole argument list and gets its own scope.
        if (is(args, "generator_expression")) {
            expression(fn);
            comprehension(args);
            return;
        }
        // Keyword arguments and "**mapping" go into keywords, everything else into positional.
        std::vector<Node> positional, keywords;
        for (Node a : named_children(args)) {
            if (is(a, "keyword_argument") || is(a, "dictionary_splat"))
                keywords.push_back(a);
            else
                positional.push_back(a);
        }
        auto keyword_name = [&](Node k) {
            return is(k, "keyword_argument") ? view(field(k, "name")) : std::string_view();
        };
        // The type given to cast is walked as an annotation, so "cast('Foo', x)" loads Foo. After
        // that, the function and all arguments are walked in the current state.
        if (typing_member(fn, "cast") && !positional.empty()) {
            {
                AnnotationGuard g(*this, AnnotationState::Bare);
                expression(positional[0]);
            }
            expression(fn);
            for (Node a : named_children(args))
                expression(a);
            return;
        }
        std::vector<Node> annotated, plain;
        bool special = false;
        // For TypeVar("T", "A", bound="B"), "T" and other keywords are plain, while the
        // constraints "A" and the value of bound= are annotations.
        if (typing_member(fn, "TypeVar")) {
            special = true;
            for (std::size_t i = 0; i < positional.size(); ++i)
                (i == 0 ? plain : annotated).push_back(positional[i]);
            for (Node k : keywords)
                (keyword_name(k) == "bound" ? annotated : plain)
                    .push_back(is(k, "keyword_argument") && keyword_name(k) == "bound"
                                   ? field(k, "value")
                                   : k);
        } else if (typing_member(fn, "TypedDict")) {
            // For TypedDict("TD", {"a": "int"}), the keys are plain and the values are
            // annotations. In the keyword form TypedDict("TD", a="int"), the keyword values are
            // annotations.
            special = true;
            if (positional.size() > 1 && is(unparen(positional[1]), "dictionary")) {
                for (std::size_t i = 0; i < positional.size(); ++i) {
                    if (i != 1) {
                        plain.push_back(positional[i]);
                        continue;
                    }
                    for (Node pair : named_children(unparen(positional[1]))) {
                        if (is(pair, "pair")) {
                            plain.push_back(field(pair, "key"));
                            annotated.push_back(field(pair, "value"));
                        } else {
                            plain.push_back(pair);
                        }
                    }
                }
            } else {
                plain.insert(plain.end(), positional.begin(), positional.end());
            }
            for (Node k : keywords)
                annotated.push_back(is(k, "keyword_argument") ? field(k, "value") : k);
        } else if (typing_member(fn, "NamedTuple")) {
            // For NamedTuple("P", [("x", "int")]), the field names are plain and the field types
            // are annotations.
            special = true;
            bool fields = positional.size() > 1 && (is(unparen(positional[1]), "list") ||
                                                    is(unparen(positional[1]), "tuple"));
            // A single entry that is not a two-element tuple or list makes the whole list plain.
            if (fields) {
                for (Node e : named_children(unparen(positional[1]))) {
                    Node u = unparen(e);
                    // Each field must be a parenthesised pair with exactly two elements.
                    if (!(is(u, "tuple") || is(u, "list")) || named_children(u).size() != 2) {
                        fields = false;
                        break;
                    }
                }
            }
            if (fields) {
                for (std::size_t i = 0; i < positional.size(); ++i) {
                    if (i != 1) {
                        plain.push_back(positional[i]);
                        continue;
                    }
                    for (Node e : named_children(unparen(positional[1]))) {
                        auto kv = named_children(unparen(e));
                        plain.push_back(kv[0]);
                        annotated.push_back(kv[1]);
                    }
                }
            } else {
                plain.insert(plain.end(), positional.begin(), positional.end());
            }
            for (Node k : keywords)
                annotated.push_back(is(k, "keyword_argument") ? field(k, "value") : k);
        }
        // Any other call walks the function, then its arguments, as ordinary expressions.
        if (!special) {
            expression(fn);
            for (Node a : named_children(args))
                expression(a);
            return;
        }
        {
            // Plain parts are walked with the annotation state cleared, so a TypeVar's name string
            // is never parsed, even inside an annotation.
            AnnotationGuard g(*this, AnnotationState::None);
            for (Node p : plain)
                expression(p);
            expression(fn);
        }
        // The annotated parts are walked in Bare state, so plain strings among them are parsed as
        // annotations.
        AnnotationGuard g(*this, AnnotationState::Bare);
        for (Node a : annotated)
            expression(a);
    }

    // Matches by text only, whatever the name is bound to. Both "Literal" and "t.Literal" match.
    bool is_name_or_attr(Node n, std::string_view name) {
        n = unparen(n);
        if (is(n, "identifier"))
            return view(n) == name;
        if (is(n, "attribute"))
            return view(field(n, "attribute")) == name;
        return false;
    }

    // value[...] (and value[...] in a type, which tree-sitter reads as a generic type).
    void subscript(Node value, const std::vector<Node>& slices) {
        // Literal's arguments are values, never annotations, so the strings in Literal["a"] are
        // not parsed.
        if (is_name_or_attr(value, "Literal")) {
            AnnotationGuard g(*this, AnnotationState::None);
            expression(value);
            for (Node s : slices)
                expression(s);
        } else if (is_name_or_attr(value, "Annotated")) {
            // Only the first element of Annotated is a type. The metadata after it is walked with
            // the annotation state cleared.
            expression(value);
            std::vector<Node> elts = slices;
            // "Annotated[T, m]" arrives as one tuple slice, which is split into its elements.
            if (elts.size() == 1 && is(unparen(elts[0]), "tuple"))
                elts = named_children(unparen(elts[0]));
            if (elts.size() < 2) {
                for (Node s : slices)
                    expression(s);
            } else {
                expression(elts[0]);
                AnnotationGuard g(*this, AnnotationState::None);
                for (std::size_t i = 1; i < elts.size(); ++i)
                    expression(elts[i]);
            }
        } else if (typing_helper(value, [](std::string_view) { return true; })) {
            // A subscript of any typing member, such as Optional["Foo"], treats its strings as
            // annotations even outside an annotation.
            AnnotationGuard g(*this, AnnotationState::Bare);
            expression(value);
            for (Node s : slices)
                expression(s);
        } else {
            expression(value);
            for (Node s : slices)
                expression(s);
        }
    }

    // Walks one expression: identifiers are loaded, scopes are opened for comprehensions and
    // lambdas, and calls, subscripts and strings get their own handling. Literal and error nodes
    // are skipped.
    void expression(Node n) {
        Deeper deeper(*this);
        if (!deeper)
            return;
        if (is_null(n))
            return;
        std::string_view t = type(n);
        if (t == "comment" || t == "integer" || t == "float" || t == "true" || t == "false" ||
            t == "none" || t == "ellipsis" || t == "ERROR" || t == "escape_sequence")
            return;
        dispatch(n);
        if (t == "identifier") {
            // "locals()", or locals passed as an argument, inside a function sets uses_locals,
            // which turns off F841 for that function.
            Node parent = parent_of(n);
            if (view(n) == "locals" && scope().kind == ScopeKind::Function &&
                (is(parent, "call") || is(parent, "argument_list")))
                scope().uses_locals = true;
            bool shifted = false;
            // Finds whether print, through any number of parentheses, is the left operand of ">>".
            if (view(n) == "print") {
                Node p = parent;
                Node child = n;
                while (is(p, "parenthesized_expression")) {
                    child = p;
                    p = parent_of(p);
                }
                shifted = is(p, "binary_operator") && same(field(p, "left"), child) &&
                          view(field(p, "operator")) == ">>";
            }
            load(n, shifted);
        } else if (t == "attribute") {
            // Only the object is loaded. Attribute names are never names.
            expression(field(n, "object"));
        } else if (t == "subscript") {
            std::vector<Node> slices;
            // The slices are every named child except the value and comments.
            Node value = field(n, "value");
            each_child(n, [&](Node c) {
                if (is_named(c) && !same(c, value) && !is(c, "comment"))
                    slices.push_back(c);
            });
            subscript(value, slices);
        } else if (t == "generic_type") {
            // tree-sitter's form of "X[...]" in a type: the first child is the value, and the type
            // parameters are the slices.
            auto kids = named_children(n);
            if (kids.empty())
                return;
            std::vector<Node> slices;
            for (std::size_t i = 1; i < kids.size(); ++i)
                for (Node c : named_children(kids[i]))
                    slices.push_back(c);
            subscript(kids[0], slices);
        } else if (t == "keyword_argument") {
            expression(field(n, "value"));
        } else if (t == "lambda") {
            // The defaults are walked now, and the body is deferred like a function body, in its
            // own function scope.
            Node params = field(n, "parameters");
            parameter_defaults(params);
            function_body(n, params, field(n, "body"), true);
        } else if (t == "list_comprehension" || t == "set_comprehension" ||
                   t == "dictionary_comprehension" || t == "generator_expression") {
            comprehension(n);
        } else if (t == "named_expression") {
            // The value is walked before the name is bound, so in "(x := x + 1)" the right-hand x
            // is a load of the earlier x.
            expression(field(n, "value"));
            Node name = field(n, "name");
            if (is(name, "identifier"))
                store(name, Store{Store::NamedExpr, true, false, n});
        } else if (t == "string" || t == "concatenated_string") {
            strings(n);
        } else if (t == "type") {
            for (Node c : named_children(n))
                expression(c);
        } else if (t == "call") {
            call(n);
        } else if (t == "yield" || t == "await") {
            // At class or module level, the operand is not walked.
            if (scope().kind == ScopeKind::Class || scope().kind == ScopeKind::Module)
                return; // F704; the value is not looked at
            for (Node c : named_children(n))
                expression(c);
        } else if (t == "assignment") {
            assignment(n);
        } else if (t == "augmented_assignment") {
            expression_statement_part(n, n);
        } else {
            for (Node c : named_children(n))
                expression(c);
        }
    }

    // ---- the end ----

    void dead_scopes() {
        // Runs once after every body. For each non-class scope, it checks __all__ and reports
        // unused imports and the redefinitions recorded for them.
        for (auto& sp : all_scopes_) {
            Scope& s = *sp;
            if (s.kind == ScopeKind::Class)
                continue;
            // Only an Export binding counts; __all__ bound any other way is ignored.
            const Binding* all = s.find("__all__");
            if (all && all->kind != Kind::Export)
                all = nullptr;
            std::set<std::string> all_names;
            std::vector<std::string> undefined;
            if (all) {
                // Undefined names as pyflakes reads __all__; every form of it (extend, append,
                // lists of the module) counts as a use of an import.
                all_names.insert(all->exports.begin(), all->exports.end());
                // Every name in __all__ counts as a use of an import of that name. A name bound
                // nowhere in the scope is undefined.
                for (const std::string& n : all->exports)
                    if (!s.find(n))
                        undefined.push_back(n);
            }
            // With a star import in the scope, undefined __all__ names become F405. Those star
            // imports are marked used, and every one of them is listed in the message.
            if (!undefined.empty()) {
                if (!s.import_starred) {
                    for (const std::string& n : undefined)
                        sink_.report("F822"_rule, all->at.start, all->at.end,
                                     "undefined name " + py_repr(n) + " in __all__");
                } else {
                    // The listing is sorted, as in load_name.
                    std::vector<std::string> from;
                    for (auto& [n, b] : s.names) {
                        if (b.kind == Kind::StarImport) {
                            b.used = true;
                            from.push_back(b.full_name);
                        }
                    }
                    std::sort(from.begin(), from.end());
                    std::string list;
                    for (const auto& f : from)
                        list += (list.empty() ? "" : ", ") + f;
                    for (const std::string& n : undefined)
                        sink_.report(
                            "F405"_rule, all->at.start, all->at.end,
                            py_repr(n) +
                                " may be undefined, or defined from star imports: " + list);
                }
            }
            // Imports are taken in first-binding order, so reports follow the source.
            for (const std::string& name : s.order) {
                auto it = s.names.find(name);
                if (it == s.names.end())
                    continue;
                const Binding& b = it->second;
                if (!is_import(b.kind))
                    continue;
                // At module level, names that read_exports found also keep imports alive.
                bool used = b.used || all_names.count(b.name) ||
                            (s.kind == ScopeKind::Module && exports_.names.count(b.name));
                if (!used)
                    sink_.report("F401"_rule, b.at.start, b.at.end,
                                 py_repr(import_text(b)) + " imported but unused",
                                 exports_.known ? unused_import_fix(b) : std::nullopt);
                // Shadowing by a loop variable is F402 whether or not the import was used. Any
                // other redefinition is F811 only for an unused import.
                for (const auto& r : b.redefined) {
                    if (r.loop)
                        sink_.report("F402"_rule, r.at.start, r.at.end,
                                     "import " + py_repr(b.name) + " from line " +
                                         std::to_string(b.line) + " shadowed by loop variable");
                    else if (!used)
                        sink_.report("F811"_rule, r.at.start, r.at.end,
                                     "redefinition of unused " + py_repr(b.name) + " from line " +
                                         std::to_string(b.line));
                }
            }
        }
    }

    // What pyflakes shows of an import.
    static std::string import_text(const Binding& b) {
        // Builds the import's text for the F401 message.
        switch (b.kind) {
        // A star import of "os" shows as "os.*", while a relative one such as "." shows as "from .
        // import *".
        case Kind::StarImport:
            return b.full_name.ends_with(".") ? "from " + b.full_name + " import *"
                                              : b.full_name + ".*";
        case Kind::SubmoduleImport:
            return b.full_name;
        // "from a import b as c" shows as "a.b as c", and "from a import b" as "a.b".
        case Kind::ImportFrom:
            return b.real_name != b.name ? b.full_name + " as " + b.name : b.full_name;
        // "import numpy as np" shows as "numpy as np", and "import numpy" as "numpy".
        default:
            return has_alias(b) ? b.full_name + " as " + b.name : b.full_name;
        }
    }

    // Only plain, submodule and from-imports get a fix. The end of the leading imports is computed
    // on the first fix and reused for the rest.
    std::optional<Fix> unused_import_fix(const Binding& b) {
        if (b.kind != Kind::Import && b.kind != Kind::SubmoduleImport && b.kind != Kind::ImportFrom)
            return std::nullopt;
        // Computed once per text, only when some unused import needs a fix.
        if (!imports_end_)
            imports_end_ = leading_imports_end(text_);
        return remove_import(text_, b.source, b.alias, *imports_end_);
    }
};

} // namespace
} // namespace vor::python_lint::detail::flakes

namespace vor::python_lint::detail {

// Entry point for this family: runs the whole scope walk over one parsed text.
void check_flakes(std::string_view text, const flakes::FlatTree& tree, Sink& sink) {
    // Node 0 of the flat tree is the module root.
    flakes::Names(text, flakes::Node(&tree, 0), sink).run();
}

} // namespace vor::python_lint::detail
