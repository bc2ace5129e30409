#pragma once
// The flattened syntax tree: every node (named and anonymous) in preorder, with its parent,
// children and field name, over the owned source text.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vor/array_allocator.hpp"
#include "vor/jsts_lint.hpp"
#include "vor/tree_cache.hpp"

struct TSNode;

namespace vor::jsts_lint {

using NodeId = std::uint32_t;
inline constexpr NodeId no_node = 0xFFFFFFFFu;

// A node type or field name, held as the grammar's number for it (the text is looked up).
struct NodeName {
    std::uint16_t id;
    std::uint8_t table; // which grammar and whether a symbol or a field: see tree.cpp
    std::string_view view() const;
    operator std::string_view() const { return view(); }
    std::string_view substr(std::size_t pos, std::size_t n = std::string_view::npos) const {
        return view().substr(pos, n);
    }
    friend bool operator==(NodeName a, std::string_view b) { return a.view() == b; }
};

// The names of one table's entries (see NodeName), by number.
const std::vector<std::string_view>& name_table(std::uint8_t table);

// Something known of every node type, worked out once per grammar symbol from the type's name
// (`of` maps a name to it): asking it of a node costs an index, not string comparisons.
template <class T> class TypeTable {
  public:
    explicit TypeTable(T (*of)(std::string_view type)) {
        for (std::uint8_t t = 0; !name_table(t).empty(); t = static_cast<std::uint8_t>(t + 2)) {
            first_.push_back(values_.size());
            for (std::string_view name : name_table(t))
                values_.push_back(of(name));
        }
        first_.push_back(values_.size());
    }
    T operator[](NodeName type) const {
        std::size_t g = type.table / 2u;
        if (g + 1 >= first_.size() || first_[g] + type.id >= first_[g + 1])
            return T{};
        return static_cast<T>(values_[first_[g] + type.id]);
    }

  private:
    using Stored = std::conditional_t<std::is_same_v<T, bool>, std::uint8_t, T>;
    std::vector<Stored> values_;     // grammar by grammar, symbol by symbol
    std::vector<std::size_t> first_; // where each grammar's symbols start
};

// A node. No member has a default: the tree's array of them is made without being zeroed
// first (a large text has millions), and every member is written when the tree is built.
struct Node {
    std::uint32_t start, end;
    std::uint32_t row; // row of `start`
    NodeId parent;
    std::uint32_t first_child; // into Tree::child_ids
    std::uint32_t child_count;
    NodeId subtree_end; // one past the last descendant in preorder
    NodeName type;      // the grammar's node type ("identifier", "=", ...)
    NodeName field;     // field name in the parent, or empty
    bool named;
    bool error;
    bool missing;
};

using NodeArray = std::vector<Node, vor::ArrayAllocator<Node>>;
using ChildArray = std::vector<NodeId, vor::ArrayAllocator<NodeId>>;

class Tree {
  public:
    std::string text;
    SourceKind kind = SourceKind::TypeScript;
    NodeArray nodes; // nodes[0] is the root ("program")
    ChildArray child_ids;
    std::vector<ParseDiagnostic> diagnostics;
    std::vector<NodeId> comments;           // the comment nodes, in order
    std::vector<std::uint32_t> line_starts; // byte offset of every row's start
    std::size_t memory = 0;                 // what the parse took: tree-sitter's and the copy
    // tree-sitter's tree of the text. Deleting a large one takes a while: it waits for this
    // tree to go (after the answers it was parsed for) and is then deleted in the background.
    vor::tree_cache::LaterTreePtr source;

    const Node& operator[](NodeId id) const { return nodes[id]; }
    std::size_t size() const { return nodes.size(); }
    // `type`, `text_of` and `children` accept no_node (empty answers), so that rules can look
    // at optional fields without checking each one; trees with errors lack some fields.
    std::string_view type(NodeId id) const {
        return id == no_node ? std::string_view() : nodes[id].type;
    }
    std::string_view text_of(NodeId id) const {
        if (id == no_node)
            return {};
        return std::string_view(text).substr(nodes[id].start, nodes[id].end - nodes[id].start);
    }
    TextRange range(NodeId id) const { return {nodes[id].start, nodes[id].end}; }
    NodeId parent(NodeId id) const { return nodes[id].parent; }

    // Children in order (named and anonymous, comments included).
    struct Children {
        const NodeId* b;
        const NodeId* e;
        const NodeId* begin() const { return b; }
        const NodeId* end() const { return e; }
        std::size_t size() const { return static_cast<std::size_t>(e - b); }
    };
    Children children(NodeId id) const {
        if (id == no_node)
            return {nullptr, nullptr};
        const NodeId* b = child_ids.data() + nodes[id].first_child;
        return {b, b + nodes[id].child_count};
    }
    // The first child in `field`, or no_node.
    NodeId field(NodeId id, std::string_view name) const;
    // The first child of `type`, or no_node.
    NodeId child_of_type(NodeId id, std::string_view type) const;
    // Named children that are not comments.
    std::vector<NodeId> named_children(NodeId id) const;
    // Strips parenthesized_expression wrappers.
    NodeId unparen(NodeId id) const;
    // The nearest ancestor that is not a parenthesized_expression, and the child under it.
    NodeId parent_skipping_parens(NodeId id, NodeId* child = nullptr) const;
    bool is_comment(NodeId id) const;
    // Row of a byte offset.
    std::uint32_t row_of(std::uint32_t offset) const;
    // The white space that starts the row of `offset`.
    std::string_view indentation_of(std::uint32_t offset) const;
};

bool is_function_like(std::string_view type);

// The flattened form of a tree-sitter tree of grammar 0 (TypeScript), 1 (TSX) or 2
// (JavaScript), without diagnostics. A tree of `parallel_from` nodes or more is copied on
// several threads, in chunks of at least `min_chunk` nodes.
void flatten(Tree& tree, TSNode root, std::uint8_t grammar, std::uint32_t parallel_from = 200000,
             std::uint32_t min_chunk = 20000);

// The syntax errors (as the parse reports them) and the comments, in node order, into the
// tree's lists. A tree of `parallel_from` nodes or more is walked in parts on several threads.
void collect_diagnostics(Tree& tree, std::size_t parallel_from = 200000);

} // namespace vor::jsts_lint
