#include "semantic.hpp"

#include <algorithm>

#include "vor/flat_tree.hpp"

namespace vor::jsts_lint {

namespace {

bool creates_scope(std::string_view t) {
    return t == "program" || is_function_like(t) || t == "statement_block" ||
           t == "for_statement" || t == "for_in_statement" || t == "catch_clause" ||
           t == "switch_body" || t == "function_type" || t == "class" || t == "class_declaration";
}

bool is_identifier_like(std::string_view t) {
    return t == "identifier" || t == "shorthand_property_identifier_pattern";
}

// What a node of a type declares.
enum class Declares : std::uint8_t {
    Nothing,
    Variables,        // variable_declarator
    LoopVariables,    // for_in_statement
    Function,         // a function or enum declaration
    Class,            // a class declaration
    OwnName,          // a function or class expression, in its own scope
    Parameters,       // formal_parameters
    ArrowParameter,   // arrow_function
    CatchParameter,   // catch_clause
    ImportSpecifier,  // import_specifier
    ImportedBindings, // import_clause, namespace_import
};

// What a node of a type writes.
enum class Writes : std::uint8_t { Nothing, Assignment, AugmentedAssignment, Update, Loop };

// What a node of a type makes of an identifier among its children.
enum class Holds : std::uint8_t {
    Names, // references, as anywhere
    ImportSpecifier,
    ExportSpecifier,
    NonVariables, // module and enum members, JSX tags, labels
};

// The model's view of a node type.
struct Role {
    std::uint8_t scope = 0; // 1 a scope, 2 a function's scope
    Declares declares = Declares::Nothing;
    Writes writes = Writes::Nothing;
    bool name = false; // an identifier that may declare or refer to a binding
    Holds holds = Holds::Names;
};

// Node types by what they declare, write and make of the names among their children.
template <class T> struct Typed {
    std::string_view type;
    T value;
};
constexpr Typed<Declares> declaring_types[] = {
    {"variable_declarator", Declares::Variables},
    {"for_in_statement", Declares::LoopVariables},
    {"function_declaration", Declares::Function},
    {"generator_function_declaration", Declares::Function},
    {"enum_declaration", Declares::Function},
    {"class_declaration", Declares::Class},
    {"abstract_class_declaration", Declares::Class},
    {"function_expression", Declares::OwnName},
    {"function", Declares::OwnName},
    {"generator_function", Declares::OwnName},
    {"class", Declares::OwnName},
    {"formal_parameters", Declares::Parameters},
    {"arrow_function", Declares::ArrowParameter},
    {"catch_clause", Declares::CatchParameter},
    {"import_specifier", Declares::ImportSpecifier},
    {"import_clause", Declares::ImportedBindings},
    {"namespace_import", Declares::ImportedBindings},
};
constexpr Typed<Writes> writing_types[] = {
    {"assignment_expression", Writes::Assignment},
    {"augmented_assignment_expression", Writes::AugmentedAssignment},
    {"update_expression", Writes::Update},
    {"for_in_statement", Writes::Loop},
};
constexpr Typed<Holds> holding_types[] = {
    {"import_specifier", Holds::ImportSpecifier}, {"export_specifier", Holds::ExportSpecifier},
    {"internal_module", Holds::NonVariables},     {"module", Holds::NonVariables},
    {"nested_identifier", Holds::NonVariables},   {"jsx_opening_element", Holds::NonVariables},
    {"jsx_closing_element", Holds::NonVariables}, {"jsx_self_closing_element", Holds::NonVariables},
    {"labeled_statement", Holds::NonVariables},
};

// The value a table gives a type, or the first of T (nothing) for a type it lacks.
template <class T, std::size_t N> T value_of(const Typed<T> (&table)[N], std::string_view type) {
    for (const Typed<T>& row : table)
        if (row.type == type)
            return row.value;
    return T{};
}

Role role_of(std::string_view t) {
    Role r;
    if (creates_scope(t))
        r.scope = is_function_like(t) ? 2 : 1;
    r.declares = value_of(declaring_types, t);
    r.writes = value_of(writing_types, t);
    r.name = t == "identifier" || t == "shorthand_property_identifier" ||
             t == "shorthand_property_identifier_pattern";
    r.holds = value_of(holding_types, t);
    return r;
}

const TypeTable<Role>& roles() {
    static const TypeTable<Role> table(role_of);
    return table;
}

} // namespace

std::int32_t SemanticModel::enclosing_scope(NodeId id) const {
    NodeId p = tree_.parent(id);
    return p == no_node ? 0 : scope_at_[p];
}

std::int32_t SemanticModel::own_scope(NodeId id) const {
    return flags_[id] & scope_flag ? scope_at_[id] : -1;
}

std::int32_t SemanticModel::function_scope_of(std::int32_t scope) const {
    return scope < 0 ? 0 : scopes_[scope].function;
}

void SemanticModel::declare(std::int32_t scope, NodeId ident, BindingKind kind, NodeId declaration,
                            bool initialized) {
    flags_[ident] |= binding_flag;
    Binding b;
    b.name = tree_.text_of(ident);
    b.kind = kind;
    b.id = ident;
    b.declaration = declaration;
    b.initialized = initialized;
    auto index = static_cast<std::uint32_t>(bindings_.size());
    bindings_.push_back(b);
    binding_of_[ident] = static_cast<std::int32_t>(index);
    auto name = names_.try_emplace(b.name, static_cast<std::uint32_t>(names_.size())).first;
    declared_in_.push_back({scope, name->second});
}

// Declares every name a binding pattern introduces, in text order. Default values and computed
// keys are references, not declarations; type annotations declare nothing. Patterns nest as
// deep as the text does, so the parts still to look at wait on a list of our own.
void SemanticModel::declare_pattern(std::int32_t scope, NodeId pattern, BindingKind kind,
                                    NodeId declaration, bool initialized) {
    std::vector<NodeId> todo{pattern};
    while (!todo.empty()) {
        NodeId p = todo.back();
        todo.pop_back();
        if (p == no_node)
            continue;
        std::string_view t = tree_.type(p);
        if (is_identifier_like(t)) {
            declare(scope, p, kind, declaration, initialized);
        } else if (t == "assignment_pattern" || t == "object_assignment_pattern") {
            todo.push_back(tree_.field(p, "left"));
        } else if (t == "pair_pattern") {
            todo.push_back(tree_.field(p, "value"));
        } else if (t == "required_parameter" || t == "optional_parameter") {
            NodeId inner = tree_.field(p, "pattern");
            todo.push_back(inner != no_node ? inner : tree_.field(p, "name"));
        } else if (t == "array_pattern" || t == "object_pattern" || t == "rest_pattern") {
            auto kids = tree_.children(p);
            for (auto it = kids.end(); it != kids.begin();) // the first child is taken first
                if (tree_[*--it].named)
                    todo.push_back(*it);
        }
    }
}

// Identifiers inside an assignment target are writes (destructuring included).
void SemanticModel::mark_pattern_writes(NodeId pattern) {
    std::vector<NodeId> todo{pattern};
    while (!todo.empty()) {
        NodeId p = todo.back();
        todo.pop_back();
        if (p == no_node)
            continue;
        std::string_view t = tree_.type(p);
        if (is_identifier_like(t)) {
            flags_[p] |= write_flag;
        } else if (t == "parenthesized_expression") {
            NodeId inner = tree_.unparen(p);
            if (inner != p)
                todo.push_back(inner);
        } else if (t == "assignment_pattern" || t == "object_assignment_pattern") {
            todo.push_back(tree_.field(p, "left"));
        } else if (t == "pair_pattern") {
            todo.push_back(tree_.field(p, "value"));
        } else if (t == "array_pattern" || t == "object_pattern" || t == "rest_pattern") {
            for (NodeId c : tree_.children(p))
                if (tree_[c].named)
                    todo.push_back(c);
        }
    }
}

SemanticModel::SemanticModel(const Tree& tree, std::size_t parallel_from) : tree_(tree) {
    const std::size_t n = tree.size();
    const TypeTable<Role>& role = roles();
    scope_at_.resize(n);
    flags_.assign(n, 0);
    binding_of_.assign(n, -1);

    // Scopes, in preorder so that a parent scope exists before its children. The root makes
    // scope 0 whatever its type (a tree with errors may have another root), so every later
    // scope has an earlier one as its parent.
    scopes_.push_back(Scope{-1, true, 0});
    if (n > 0) {
        scope_at_[0] = 0;
        flags_[0] |= scope_flag;
    }
    // Then declarations (all before any reference is resolved: declarations are hoisted), and
    // writes, in the same walk: a node's own scope and those around it are known when it is
    // reached.
    for (NodeId id = 0; id < n; ++id) {
        const Role& r = role[tree[id].type];
        if (id > 0) {
            std::int32_t enclosing = enclosing_scope(id);
            if (tree[id].named && r.scope != 0) {
                auto self = static_cast<std::int32_t>(scopes_.size());
                scope_at_[id] = self;
                flags_[id] |= scope_flag;
                scopes_.push_back(Scope{enclosing, r.scope == 2,
                                        r.scope == 2 ? self : scopes_[enclosing].function});
            } else {
                scope_at_[id] = enclosing;
            }
        }
        switch (r.declares) {
        case Declares::Nothing:
            break;
        case Declares::Variables: {
            NodeId decl = tree.parent(id);
            if (decl == no_node)
                break;
            std::string_view dt = tree.type(decl);
            BindingKind kind = BindingKind::Var;
            std::int32_t scope = enclosing_scope(id);
            if (dt == "lexical_declaration") {
                NodeId k = tree.field(decl, "kind");
                kind =
                    k != no_node && tree.type(k) == "const" ? BindingKind::Const : BindingKind::Let;
            } else {
                scope = function_scope_of(scope);
            }
            bool init = tree.field(id, "value") != no_node;
            declare_pattern(scope, tree.field(id, "name"), kind, decl, init);
            break;
        }
        case Declares::LoopVariables: {
            NodeId k = tree.field(id, "kind");
            if (k == no_node)
                break;
            std::string_view kt = tree.type(k);
            BindingKind kind = kt == "const" ? BindingKind::Const
                               : kt == "let" ? BindingKind::Let
                                             : BindingKind::Var;
            std::int32_t scope = own_scope(id);
            if (kind == BindingKind::Var)
                scope = function_scope_of(scope);
            declare_pattern(scope, tree.field(id, "left"), kind, id, true);
            break;
        }
        case Declares::Function:
        case Declares::Class: {
            NodeId name = tree.field(id, "name");
            if (name != no_node && tree.type(name) == "identifier")
                declare(enclosing_scope(id), name,
                        r.declares == Declares::Class ? BindingKind::Class : BindingKind::Function,
                        id, true);
            break;
        }
        case Declares::OwnName: {
            NodeId name = tree.field(id, "name");
            if (name != no_node && tree.type(name) == "identifier" && own_scope(id) >= 0)
                declare(own_scope(id), name, BindingKind::Function, id, true);
            break;
        }
        case Declares::Parameters: {
            NodeId fn = tree.parent(id);
            std::int32_t scope =
                fn != no_node && own_scope(fn) >= 0 ? own_scope(fn) : enclosing_scope(id);
            for (NodeId c : tree.children(id))
                if (tree[c].named && !tree.is_comment(c))
                    declare_pattern(scope, c, BindingKind::Parameter, fn, true);
            break;
        }
        case Declares::ArrowParameter: {
            NodeId p = tree.field(id, "parameter");
            if (p != no_node)
                declare_pattern(own_scope(id), p, BindingKind::Parameter, id, true);
            break;
        }
        case Declares::CatchParameter:
            declare_pattern(own_scope(id), tree.field(id, "parameter"), BindingKind::CatchParameter,
                            id, true);
            break;
        case Declares::ImportSpecifier: {
            NodeId name = tree.field(id, "alias");
            if (name == no_node)
                name = tree.field(id, "name");
            if (name != no_node && tree.type(name) == "identifier")
                declare(0, name, BindingKind::Import, id, true);
            break;
        }
        case Declares::ImportedBindings:
            for (NodeId c : tree.children(id))
                if (tree.type(c) == "identifier")
                    declare(0, c, BindingKind::Import, id, true);
            break;
        }
        switch (r.writes) {
        case Writes::Nothing:
            break;
        case Writes::Assignment:
        case Writes::AugmentedAssignment: {
            NodeId left = tree.field(id, "left");
            mark_pattern_writes(left);
            if (r.writes == Writes::AugmentedAssignment && left != no_node) {
                NodeId l = tree.unparen(left);
                if (l != no_node)
                    flags_[l] |= read_flag;
            }
            break;
        }
        case Writes::Update: {
            NodeId arg = tree.unparen(tree.field(id, "argument"));
            if (arg != no_node && tree.type(arg) == "identifier")
                flags_[arg] |= write_flag | read_flag;
            break;
        }
        case Writes::Loop:
            if (tree.field(id, "kind") == no_node)
                mark_pattern_writes(tree.field(id, "left"));
            break;
        }
    }

    // References, in parts of the tree resolved on their own (a large tree's on several
    // threads); then each binding's reads and writes, in the order of the tree.
    std::vector<std::uint32_t> first, visible;
    visible_bindings(first, visible);
    std::size_t parts = vor::flat_tree::part_count(n, parallel_from);
    std::vector<std::vector<Use>> uses(parts);
    vor::flat_tree::for_each_part(n, parts, [&](std::size_t part, NodeId begin, NodeId end) {
        resolve(begin, end, first, visible, uses[part]);
    });
    for (const std::vector<Use>& part : uses) {
        for (const Use& u : part) {
            Binding& b = bindings_[u.binding];
            if (flags_[u.id] & write_flag)
                b.writes.push_back(u.id);
            if (flags_[u.id] & read_flag)
                b.reads.push_back(u.id);
        }
    }

    // Bindings by declaration, in the order they were declared.
    by_declaration_.resize(bindings_.size());
    for (std::uint32_t i = 0; i < bindings_.size(); ++i)
        by_declaration_[i] = i;
    std::stable_sort(by_declaration_.begin(), by_declaration_.end(),
                     [&](std::uint32_t a, std::uint32_t b) {
                         return bindings_[a].declaration < bindings_[b].declaration;
                     });
}

// References among the nodes [begin, end): identifiers that declare nothing. Names that are not
// variables (an imported name under an alias, an exported alias, a TypeScript module or enum
// member) are skipped. A reference is to the binding of its name in the nearest scope around it
// that declares the name (the first such binding there): the walk keeps, for every name, the
// binding that the scopes open at the node give it.
void SemanticModel::resolve(NodeId begin, NodeId end, const std::vector<std::uint32_t>& first,
                            const std::vector<std::uint32_t>& visible, std::vector<Use>& uses) {
    const Tree& tree = tree_;
    const TypeTable<Role>& role = roles();
    std::vector<std::int32_t> current(names_.size(), -1);   // the binding a name is, or -1
    std::vector<std::int32_t> hidden(bindings_.size(), -1); // what a binding hides meanwhile
    struct Open {
        NodeId end;
        std::int32_t scope;
    };
    std::vector<Open> open;
    auto enter = [&](NodeId id) {
        std::int32_t s = scope_at_[id];
        for (std::uint32_t i = first[s]; i < first[s + 1]; ++i) {
            std::uint32_t b = visible[i];
            hidden[b] = current[declared_in_[b].name];
            current[declared_in_[b].name] = static_cast<std::int32_t>(b);
        }
        open.push_back({tree[id].subtree_end, s});
    };
    // The scopes open where the part begins: those made by the nodes around it.
    std::vector<NodeId> around;
    for (NodeId p = begin < end ? tree.parent(begin) : no_node; p != no_node; p = tree.parent(p))
        if (flags_[p] & scope_flag)
            around.push_back(p);
    for (auto it = around.rbegin(); it != around.rend(); ++it)
        enter(*it);

    for (NodeId id = begin; id < end; ++id) {
        while (!open.empty() && open.back().end <= id) {
            std::int32_t s = open.back().scope;
            for (std::uint32_t i = first[s]; i < first[s + 1]; ++i)
                current[declared_in_[visible[i]].name] = hidden[visible[i]];
            open.pop_back();
        }
        if (flags_[id] & scope_flag) {
            enter(id);
            continue; // a node that makes a scope is no name
        }
        if (!role[tree[id].type].name || (flags_[id] & binding_flag))
            continue;
        NodeId p = tree.parent(id);
        if (p != no_node) {
            Holds holds = role[tree[p].type].holds;
            if (holds == Holds::NonVariables ||
                (holds == Holds::ImportSpecifier && tree[id].field == "name") ||
                (holds == Holds::ExportSpecifier && tree[id].field == "alias"))
                continue;
        }
        flags_[id] |= reference_flag;
        if (!(flags_[id] & write_flag))
            flags_[id] |= read_flag;
        auto name = names_.find(tree.text_of(id));
        if (name == names_.end() || current[name->second] < 0)
            continue;
        binding_of_[id] = current[name->second];
        uses.push_back({static_cast<std::uint32_t>(current[name->second]), id});
    }
}

std::int32_t SemanticModel::declared_by(NodeId id) const {
    return flags_[id] & binding_flag ? binding_of_[id] : -1;
}

std::int32_t SemanticModel::resolved(NodeId id) const {
    return flags_[id] & binding_flag ? -1 : binding_of_[id];
}

std::vector<std::uint32_t> SemanticModel::bindings_of(NodeId declaration) const {
    auto begin =
        std::partition_point(by_declaration_.begin(), by_declaration_.end(), [&](std::uint32_t b) {
            return bindings_[b].declaration < declaration;
        });
    auto end = std::partition_point(begin, by_declaration_.end(), [&](std::uint32_t b) {
        return bindings_[b].declaration == declaration;
    });
    return std::vector<std::uint32_t>(begin, end);
}

// The bindings each scope makes visible, scope by scope: visible[first[s]...first[s + 1]) are
// scope s's, the first declared of each name (a later one of the same name in the same scope
// is hidden by it).
void SemanticModel::visible_bindings(std::vector<std::uint32_t>& first,
                                     std::vector<std::uint32_t>& visible) const {
    first.assign(scopes_.size() + 1, 0);
    for (const Declared& d : declared_in_)
        if (d.scope >= 0)
            ++first[static_cast<std::size_t>(d.scope) + 1];
    for (std::size_t s = 0; s < scopes_.size(); ++s)
        first[s + 1] += first[s];
    std::vector<std::uint32_t> filled(first.begin(), first.end() - 1);
    std::vector<std::uint32_t> all(first.back());
    for (std::uint32_t b = 0; b < declared_in_.size(); ++b)
        if (declared_in_[b].scope >= 0)
            all[filled[static_cast<std::size_t>(declared_in_[b].scope)]++] = b;
    std::vector<std::int32_t> seen(names_.size(), -1); // the last scope that showed a name
    visible.clear();
    std::uint32_t begin = 0;
    for (std::size_t s = 0; s < scopes_.size(); ++s) {
        std::uint32_t end = first[s + 1];
        first[s] = static_cast<std::uint32_t>(visible.size());
        for (std::uint32_t i = begin; i < end; ++i) {
            std::uint32_t name = declared_in_[all[i]].name;
            if (seen[name] == static_cast<std::int32_t>(s))
                continue;
            seen[name] = static_cast<std::int32_t>(s);
            visible.push_back(all[i]);
        }
        begin = end;
    }
    first[scopes_.size()] = static_cast<std::uint32_t>(visible.size());
}

} // namespace vor::jsts_lint
