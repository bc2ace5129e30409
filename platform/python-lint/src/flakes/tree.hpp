#pragma once
// Helpers over the tree-sitter-python tree shared by the F checks, and the context a node check
// is called with.
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "../rule_table.hpp"

extern "C" const TSLanguage* tree_sitter_python(void);

namespace vor::python_lint::detail::flakes {

// The tree-sitter tree copied once into arrays: walking it, asking a node for its parent or a
// field, costs no more than an index (tree-sitter's own node functions walk from the root or
// along the siblings each time).
class FlatTree {
  public:
    struct Item {
        std::uint32_t start, end; // bytes
        std::uint32_t row;        // of the start
        std::uint32_t parent;
        std::uint32_t first_child, child_count; // into `kids`
        std::uint32_t subtree_end;              // one past the last descendant
        std::uint32_t index;                    // among the parent's children
        TSSymbol symbol;
        TSFieldId field; // in the parent
        bool named, error, missing, has_error;
    };
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    FlatTree() = default;
    explicit FlatTree(TSNode root);
    // The tree of a text parsed from the one `old` was made of (see vor/flat_tree.hpp).
    FlatTree(TSNode root, const FlatTree& old, const TSInputEdit& edit,
             std::vector<TSRange> changed);
    std::vector<Item> items; // items[0] is the root
    std::vector<std::uint32_t> kids;

  private:
    void number_siblings();
};

// One node of a FlatTree (or none).
class Node {
  public:
    Node() = default;
    Node(const FlatTree* tree, std::uint32_t id) : tree_(tree), id_(id) {}
    bool null() const { return tree_ == nullptr; }
    const FlatTree::Item& item() const { return tree_->items[id_]; }
    const FlatTree* tree() const { return tree_; }
    std::uint32_t id() const { return id_; }
    bool operator==(const Node& o) const { return tree_ == o.tree_ && id_ == o.id_; }

  private:
    const FlatTree* tree_ = nullptr;
    std::uint32_t id_ = 0;
};

// The grammar's name of a node's type ("identifier", "=", ...).
std::string_view type(Node n);
inline bool is(Node n, std::string_view t) {
    if (n.null())
        return false;
    std::string_view ty = type(n);
    return ty.size() == t.size() && !t.empty() && ty[0] == t[0] && ty == t;
}
inline bool same(Node a, Node b) {
    return !a.null() && a == b;
}
inline bool is_null(Node n) {
    return n.null();
}
inline std::uint32_t start_byte(Node n) {
    return n.item().start;
}
inline std::uint32_t end_byte(Node n) {
    return n.item().end;
}
inline std::uint32_t start_row(Node n) {
    return n.item().row;
}
inline TSSymbol symbol(Node n) {
    return n.item().symbol;
}
inline bool is_named(Node n) {
    return n.item().named;
}
inline bool has_error(Node n) {
    return n.item().has_error;
}
inline bool is_error(Node n) {
    return n.item().error;
}
inline bool is_missing(Node n) {
    return n.item().missing;
}
inline Node parent_of(Node n) {
    if (n.null() || n.id() == 0)
        return Node{};
    return Node(n.tree(), n.item().parent);
}
inline std::uint32_t child_count(Node n) {
    return n.null() ? 0 : n.item().child_count;
}
inline Node child(Node n, std::uint32_t i) {
    if (i >= child_count(n))
        return Node{};
    return Node(n.tree(), n.tree()->kids[n.item().first_child + i]);
}
inline Node next_sibling(Node n) {
    Node p = parent_of(n);
    return p.null() ? Node{} : child(p, n.item().index + 1);
}
template <class F> void each_child(Node n, F&& f) {
    std::uint32_t count = child_count(n);
    for (std::uint32_t i = 0; i < count; ++i)
        f(Node(n.tree(), n.tree()->kids[n.item().first_child + i]));
}
std::uint32_t named_child_count(Node n); // comments count, as in tree-sitter
Node named_child(Node n, std::uint32_t i);
// The child in a field ("left", "body" ...), or none.
Node field(Node n, const char* name);
// Named children without comments.
std::vector<Node> named_children(Node n);
std::vector<Node> children(Node n);
// Strips parenthesized_expression wrappers around one expression.
Node unparen(Node n);
// The "string" nodes of a string (itself) or of an implicit concatenation of strings.
std::vector<Node> string_parts(Node n);

// A string literal (a "string" node, or a "concatenated_string" of them) read as Python reads
// it: its prefix letters, and its value with escape sequences decoded.
struct StringLiteral {
    bool bytes = false;
    bool f_string = false; // some part is an f-string: the value is not known
    std::string value;     // UTF-8 (for bytes: one char per byte)
};
std::optional<StringLiteral> string_literal(std::string_view text, Node n);
// Python's repr() of a str or bytes value.
std::string py_repr(std::string_view value, bool bytes = false);

// What a node check sees: the text, the findings and where the names walk stands.
class NodeContext {
  public:
    enum class ScopeKind : std::uint8_t { Module, Class, Function, Generator };
    NodeContext(std::string_view text, Sink& sink) : text(text), sink(sink) {}
    std::string_view text;
    Sink& sink;
    ScopeKind scope = ScopeKind::Module; // the innermost scope at the node
    std::string_view text_of(Node n) const {
        if (n.null())
            return {};
        return text.substr(start_byte(n), end_byte(n) - start_byte(n));
    }
    void report(RuleId id, Node n, std::string message, std::optional<Fix> fix = std::nullopt) {
        sink.report(id, start_byte(n), end_byte(n), std::move(message), std::move(fix));
    }
};

} // namespace vor::python_lint::detail::flakes
