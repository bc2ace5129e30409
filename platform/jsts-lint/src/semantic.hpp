#pragma once
// The semantic model: scopes, declared bindings, and references with read and write marks.
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tree.hpp"

namespace vor::jsts_lint {

enum class BindingKind {
    Var,
    Let,
    Const,
    Function,
    Class,
    Parameter,
    Import,
    CatchParameter,
    Other
};

struct Binding {
    std::string_view name;
    BindingKind kind = BindingKind::Other;
    NodeId id = no_node;          // the identifier that declares it
    NodeId declaration = no_node; // lexical_declaration, variable_declaration, function, ...
    bool initialized = false;     // declared with a value (or by a construct that gives one)
    std::vector<NodeId> reads;
    std::vector<NodeId> writes;
};

struct Scope {
    std::int32_t parent = -1;
    bool function_scope = false;
    std::int32_t function = 0; // the nearest function scope: itself, or one around it
};

class SemanticModel {
  public:
    // A tree of `parallel_from` nodes or more is resolved on several threads.
    explicit SemanticModel(const Tree& tree, std::size_t parallel_from = 200000);

    const std::vector<Binding>& bindings() const { return bindings_; }
    // The binding an identifier declares, or -1.
    std::int32_t declared_by(NodeId id) const;
    // The binding a reference resolves to, or -1 (a global or an unknown name).
    std::int32_t resolved(NodeId id) const;
    bool is_write(NodeId id) const { return flags_[id] & write_flag; }
    // Bindings declared by a declaration node (in order).
    std::vector<std::uint32_t> bindings_of(NodeId declaration) const;

  private:
    static constexpr std::uint8_t binding_flag = 1, reference_flag = 2, write_flag = 4,
                                  read_flag = 8, scope_flag = 16;
    const Tree& tree_;
    std::vector<Scope> scopes_;
    // By node: the scope it makes (with scope_flag) or else the one it is in; what it
    // declares (with binding_flag) or else the binding it refers to, or -1.
    std::vector<std::int32_t, ArrayAllocator<std::int32_t>> scope_at_;
    std::vector<std::int32_t, ArrayAllocator<std::int32_t>> binding_of_;
    std::vector<Binding> bindings_;
    std::vector<std::uint8_t, ArrayAllocator<std::uint8_t>> flags_;
    std::vector<std::uint32_t> by_declaration_; // binding indexes, by declaration node
    // Names, numbered; and by binding, its scope and name.
    std::unordered_map<std::string_view, std::uint32_t> names_;
    struct Declared {
        std::int32_t scope;
        std::uint32_t name;
    };
    std::vector<Declared> declared_in_;

    std::int32_t enclosing_scope(NodeId id) const; // scope of the nearest scope-creating ancestor
    std::int32_t own_scope(NodeId id) const;       // the scope a node makes, or -1
    std::int32_t function_scope_of(std::int32_t scope) const;
    void declare(std::int32_t scope, NodeId ident, BindingKind kind, NodeId declaration,
                 bool initialized);
    void declare_pattern(std::int32_t scope, NodeId pattern, BindingKind kind, NodeId declaration,
                         bool initialized);
    void mark_pattern_writes(NodeId pattern);
    void visible_bindings(std::vector<std::uint32_t>& first,
                          std::vector<std::uint32_t>& visible) const;
    struct Use {
        std::uint32_t binding;
        NodeId id;
    };
    void resolve(NodeId begin, NodeId end, const std::vector<std::uint32_t>& first,
                 const std::vector<std::uint32_t>& visible, std::vector<Use>& uses);
};

} // namespace vor::jsts_lint
