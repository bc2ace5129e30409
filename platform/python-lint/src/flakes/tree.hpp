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

inline std::string_view type(TSNode n) {
    return ts_node_type(n);
}
inline bool is(TSNode n, std::string_view t) {
    return !ts_node_is_null(n) && type(n) == t;
}
inline bool same(TSNode a, TSNode b) {
    return !ts_node_is_null(a) && !ts_node_is_null(b) && ts_node_eq(a, b);
}
// The child in a field ("left", "body" ...), or a null node.
TSNode field(TSNode n, const char* name);
// Children through a cursor: walking them by index costs time quadratic in their number.
template <class F> void each_child(TSNode n, F&& f) {
    if (ts_node_child_count(n) == 0)
        return;
    TSTreeCursor c = ts_tree_cursor_new(n);
    if (ts_tree_cursor_goto_first_child(&c)) {
        do {
            f(ts_tree_cursor_current_node(&c));
        } while (ts_tree_cursor_goto_next_sibling(&c));
    }
    ts_tree_cursor_delete(&c);
}
// Named children without comments.
std::vector<TSNode> named_children(TSNode n);
std::vector<TSNode> children(TSNode n);
// Strips parenthesized_expression wrappers around one expression.
TSNode unparen(TSNode n);

// A string literal (a "string" node, or a "concatenated_string" of them) read as Python reads
// it: its prefix letters, and its value with escape sequences decoded.
struct StringLiteral {
    bool bytes = false;
    bool f_string = false; // some part is an f-string: the value is not known
    std::string value;     // UTF-8 (for bytes: one char per byte)
};
std::optional<StringLiteral> string_literal(std::string_view text, TSNode n);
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
    std::string_view text_of(TSNode n) const {
        return text.substr(ts_node_start_byte(n), ts_node_end_byte(n) - ts_node_start_byte(n));
    }
    void report(RuleId id, TSNode n, std::string message, std::optional<Fix> fix = std::nullopt) {
        sink.report(id, ts_node_start_byte(n), ts_node_end_byte(n), std::move(message),
                    std::move(fix));
    }
};

} // namespace vor::python_lint::detail::flakes
