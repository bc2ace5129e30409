#include "semantic.hpp"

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

} // namespace

std::int32_t SemanticModel::enclosing_scope(NodeId id) const {
    for (NodeId p = tree_.parent(id); p != no_node; p = tree_.parent(p))
        if (scope_of_node_[p] >= 0)
            return scope_of_node_[p];
    return 0;
}

std::int32_t SemanticModel::function_scope_of(std::int32_t scope) const {
    while (scope > 0 && !scopes_[scope].function_scope)
        scope = scopes_[scope].parent;
    return scope < 0 ? 0 : scope;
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
    declared_[ident] = index;
    by_declaration_[declaration].push_back(index);
    scopes_[scope].bindings.emplace(b.name, index); // the first declaration of a name wins
}

// Declares every name a binding pattern introduces. Default values and computed keys are
// references, not declarations; type annotations declare nothing.
void SemanticModel::declare_pattern(std::int32_t scope, NodeId pattern, BindingKind kind,
                                    NodeId declaration, bool initialized) {
    if (pattern == no_node)
        return;
    std::string_view t = tree_.type(pattern);
    if (is_identifier_like(t)) {
        declare(scope, pattern, kind, declaration, initialized);
        return;
    }
    if (t == "assignment_pattern" || t == "object_assignment_pattern") {
        declare_pattern(scope, tree_.field(pattern, "left"), kind, declaration, initialized);
        return;
    }
    if (t == "pair_pattern") {
        declare_pattern(scope, tree_.field(pattern, "value"), kind, declaration, initialized);
        return;
    }
    if (t == "required_parameter" || t == "optional_parameter") {
        NodeId p = tree_.field(pattern, "pattern");
        if (p == no_node)
            p = tree_.field(pattern, "name");
        declare_pattern(scope, p, kind, declaration, initialized);
        return;
    }
    if (t == "array_pattern" || t == "object_pattern" || t == "rest_pattern") {
        for (NodeId c : tree_.children(pattern))
            if (tree_[c].named)
                declare_pattern(scope, c, kind, declaration, initialized);
    }
}

// Identifiers inside an assignment target are writes (destructuring included).
void SemanticModel::mark_pattern_writes(NodeId pattern) {
    if (pattern == no_node)
        return;
    std::string_view t = tree_.type(pattern);
    if (is_identifier_like(t)) {
        flags_[pattern] |= write_flag;
        return;
    }
    if (t == "parenthesized_expression") {
        mark_pattern_writes(tree_.unparen(pattern));
        return;
    }
    if (t == "assignment_pattern" || t == "object_assignment_pattern") {
        mark_pattern_writes(tree_.field(pattern, "left"));
        return;
    }
    if (t == "pair_pattern") {
        mark_pattern_writes(tree_.field(pattern, "value"));
        return;
    }
    if (t == "array_pattern" || t == "object_pattern" || t == "rest_pattern") {
        for (NodeId c : tree_.children(pattern))
            if (tree_[c].named)
                mark_pattern_writes(c);
    }
}

SemanticModel::SemanticModel(const Tree& tree) : tree_(tree) {
    const std::size_t n = tree.size();
    scope_of_node_.assign(n, -1);
    flags_.assign(n, 0);

    // Scopes, in preorder so that a parent scope exists before its children. The root makes
    // scope 0 whatever its type (a tree with errors may have another root), so every later
    // scope has an earlier one as its parent.
    scopes_.push_back(Scope{-1, true, {}});
    if (n > 0)
        scope_of_node_[0] = 0;
    for (NodeId id = 1; id < n; ++id) {
        std::string_view t = tree.type(id);
        if (!tree[id].named || !creates_scope(t))
            continue;
        Scope s;
        s.parent = enclosing_scope(id);
        s.function_scope = is_function_like(t);
        scope_of_node_[id] = static_cast<std::int32_t>(scopes_.size());
        scopes_.push_back(std::move(s));
    }

    // Declarations (all before any reference is resolved: declarations are hoisted).
    for (NodeId id = 0; id < n; ++id) {
        std::string_view t = tree.type(id);
        if (t == "variable_declarator") {
            NodeId decl = tree.parent(id);
            if (decl == no_node)
                continue;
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
        } else if (t == "for_in_statement") {
            NodeId k = tree.field(id, "kind");
            if (k == no_node)
                continue;
            std::string_view kt = tree.type(k);
            BindingKind kind = kt == "const" ? BindingKind::Const
                               : kt == "let" ? BindingKind::Let
                                             : BindingKind::Var;
            std::int32_t scope = scope_of_node_[id];
            if (kind == BindingKind::Var)
                scope = function_scope_of(scope);
            declare_pattern(scope, tree.field(id, "left"), kind, id, true);
        } else if (t == "function_declaration" || t == "generator_function_declaration" ||
                   t == "class_declaration" || t == "abstract_class_declaration" ||
                   t == "enum_declaration") {
            NodeId name = tree.field(id, "name");
            if (name != no_node && tree.type(name) == "identifier")
                declare(enclosing_scope(id), name,
                        t.find("class") != std::string_view::npos ? BindingKind::Class
                                                                  : BindingKind::Function,
                        id, true);
        } else if (t == "function_expression" || t == "function" || t == "generator_function" ||
                   t == "class") {
            NodeId name = tree.field(id, "name");
            if (name != no_node && tree.type(name) == "identifier" && scope_of_node_[id] >= 0)
                declare(scope_of_node_[id], name, BindingKind::Function, id, true);
        } else if (t == "formal_parameters") {
            NodeId fn = tree.parent(id);
            std::int32_t scope =
                fn != no_node && scope_of_node_[fn] >= 0 ? scope_of_node_[fn] : enclosing_scope(id);
            for (NodeId c : tree.children(id))
                if (tree[c].named && !tree.is_comment(c))
                    declare_pattern(scope, c, BindingKind::Parameter, fn, true);
        } else if (t == "arrow_function") {
            NodeId p = tree.field(id, "parameter");
            if (p != no_node)
                declare_pattern(scope_of_node_[id], p, BindingKind::Parameter, id, true);
        } else if (t == "catch_clause") {
            declare_pattern(scope_of_node_[id], tree.field(id, "parameter"),
                            BindingKind::CatchParameter, id, true);
        } else if (t == "import_specifier") {
            NodeId name = tree.field(id, "alias");
            if (name == no_node)
                name = tree.field(id, "name");
            if (name != no_node && tree.type(name) == "identifier")
                declare(0, name, BindingKind::Import, id, true);
        } else if (t == "import_clause" || t == "namespace_import") {
            for (NodeId c : tree.children(id))
                if (tree.type(c) == "identifier")
                    declare(0, c, BindingKind::Import, id, true);
        }
    }

    // Writes.
    for (NodeId id = 0; id < n; ++id) {
        std::string_view t = tree.type(id);
        if (t == "assignment_expression" || t == "augmented_assignment_expression") {
            NodeId left = tree.field(id, "left");
            mark_pattern_writes(left);
            if (t == "augmented_assignment_expression" && left != no_node) {
                NodeId l = tree.unparen(left);
                if (l != no_node)
                    flags_[l] |= read_flag;
            }
        } else if (t == "update_expression") {
            NodeId arg = tree.unparen(tree.field(id, "argument"));
            if (arg != no_node && tree.type(arg) == "identifier")
                flags_[arg] |= write_flag | read_flag;
        } else if (t == "for_in_statement" && tree.field(id, "kind") == no_node) {
            mark_pattern_writes(tree.field(id, "left"));
        }
    }

    // References: identifiers that declare nothing. Names that are not variables (an imported
    // name under an alias, an exported alias, a TypeScript module or enum member) are skipped.
    for (NodeId id = 0; id < n; ++id) {
        std::string_view t = tree.type(id);
        if (t != "identifier" && t != "shorthand_property_identifier" &&
            t != "shorthand_property_identifier_pattern")
            continue;
        if (flags_[id] & binding_flag)
            continue;
        NodeId p = tree.parent(id);
        if (p != no_node) {
            std::string_view pt = tree.type(p);
            std::string_view f = tree[id].field;
            if ((pt == "import_specifier" && f == "name") ||
                (pt == "export_specifier" && f == "alias") || pt == "internal_module" ||
                pt == "module" || pt == "nested_identifier" || pt == "jsx_opening_element" ||
                pt == "jsx_closing_element" || pt == "jsx_self_closing_element" ||
                pt == "labeled_statement")
                continue;
        }
        flags_[id] |= reference_flag;
        if (!(flags_[id] & write_flag))
            flags_[id] |= read_flag;
        std::string_view name = tree.text_of(id);
        for (std::int32_t s = enclosing_scope(id); s >= 0; s = scopes_[s].parent) {
            auto it = scopes_[s].bindings.find(name);
            if (it == scopes_[s].bindings.end())
                continue;
            resolved_[id] = it->second;
            Binding& b = bindings_[it->second];
            if (flags_[id] & write_flag)
                b.writes.push_back(id);
            if (flags_[id] & read_flag)
                b.reads.push_back(id);
            break;
        }
    }
}

std::int32_t SemanticModel::declared_by(NodeId id) const {
    auto it = declared_.find(id);
    return it == declared_.end() ? -1 : static_cast<std::int32_t>(it->second);
}

std::int32_t SemanticModel::resolved(NodeId id) const {
    auto it = resolved_.find(id);
    return it == resolved_.end() ? -1 : static_cast<std::int32_t>(it->second);
}

std::vector<std::uint32_t> SemanticModel::bindings_of(NodeId declaration) const {
    auto it = by_declaration_.find(declaration);
    return it == by_declaration_.end() ? std::vector<std::uint32_t>{} : it->second;
}

} // namespace vor::jsts_lint
