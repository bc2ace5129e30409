#include "tree.hpp"

#include <algorithm>

#include <tree_sitter/api.h>

#include "vor_treesitter/grammars.h"

namespace vor::jsts_lint {

namespace {

const TSLanguage* grammar_of(SourceKind kind) {
    switch (kind) {
    case SourceKind::TypeScript:
        return tree_sitter_typescript();
    case SourceKind::TypeScriptJsx:
        return tree_sitter_tsx();
    case SourceKind::JavaScript:
    case SourceKind::JavaScriptJsx:
        return tree_sitter_javascript();
    }
    return nullptr;
}

struct ParserDeleter {
    void operator()(TSParser* p) const { ts_parser_delete(p); }
};
struct TreeDeleter {
    void operator()(TSTree* t) const { ts_tree_delete(t); }
};

void flatten(Tree& tree, TSNode root) {
    tree.nodes.reserve(tree.text.size() / 2 + 16); // about one node per two bytes of source
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    std::vector<NodeId> stack; // ancestors of the cursor's node
    while (true) {
        TSNode n = ts_tree_cursor_current_node(&cursor);
        Node node;
        node.type = ts_node_type(n);
        const char* field = ts_tree_cursor_current_field_name(&cursor);
        if (field)
            node.field = field;
        node.start = ts_node_start_byte(n);
        node.end = ts_node_end_byte(n);
        node.row = ts_node_start_point(n).row;
        node.parent = stack.empty() ? no_node : stack.back();
        node.symbol = ts_node_symbol(n);
        node.named = ts_node_is_named(n);
        node.error = ts_node_is_error(n);
        node.missing = ts_node_is_missing(n);
        auto id = static_cast<NodeId>(tree.nodes.size());
        tree.nodes.push_back(node);
        if (ts_tree_cursor_goto_first_child(&cursor)) {
            stack.push_back(id);
            continue;
        }
        while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
            if (!ts_tree_cursor_goto_parent(&cursor)) {
                ts_tree_cursor_delete(&cursor);
                goto done;
            }
            stack.pop_back();
        }
    }
done:
    // Children lists, contiguous per parent, in order (preorder keeps siblings in order).
    std::vector<std::uint32_t> counts(tree.nodes.size(), 0);
    for (const Node& n : tree.nodes)
        if (n.parent != no_node)
            ++counts[n.parent];
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        tree.nodes[i].first_child = offset;
        offset += counts[i];
    }
    tree.child_ids.assign(offset, 0);
    for (std::size_t i = 1; i < tree.nodes.size(); ++i) {
        Node& p = tree.nodes[tree.nodes[i].parent];
        tree.child_ids[p.first_child + p.child_count++] = static_cast<NodeId>(i);
    }
    for (std::size_t i = tree.nodes.size(); i-- > 0;) {
        Node& n = tree.nodes[i];
        n.subtree_end =
            n.child_count == 0
                ? static_cast<NodeId>(i + 1)
                : tree.nodes[tree.child_ids[n.first_child + n.child_count - 1]].subtree_end;
    }
}

void collect_diagnostics(Tree& tree) {
    bool plain_js = tree.kind == SourceKind::JavaScript;
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        const Node& n = tree.nodes[i];
        if (n.missing) {
            tree.diagnostics.push_back({"expected " + std::string(n.type), {n.start, n.end}});
        } else if (n.error) {
            tree.diagnostics.push_back({"unexpected syntax", {n.start, n.end}});
        } else if (plain_js && n.named && n.type.substr(0, 4) == "jsx_" &&
                   (n.parent == no_node || tree.nodes[n.parent].type.substr(0, 4) != "jsx_")) {
            tree.diagnostics.push_back(
                {"JSX syntax is not allowed in a JavaScript file without JSX", {n.start, n.end}});
        }
    }
}

} // namespace

bool is_function_like(std::string_view t) {
    return t == "function_declaration" || t == "function_expression" || t == "function" ||
           t == "arrow_function" || t == "method_definition" || t == "generator_function" ||
           t == "generator_function_declaration" || t == "function_signature" ||
           t == "class_static_block";
}

NodeId Tree::field(NodeId id, std::string_view name) const {
    for (NodeId c : children(id))
        if (nodes[c].field == name)
            return c;
    return no_node;
}

NodeId Tree::child_of_type(NodeId id, std::string_view t) const {
    for (NodeId c : children(id))
        if (nodes[c].type == t)
            return c;
    return no_node;
}

std::vector<NodeId> Tree::named_children(NodeId id) const {
    std::vector<NodeId> out;
    for (NodeId c : children(id))
        if (nodes[c].named && !is_comment(c))
            out.push_back(c);
    return out;
}

NodeId Tree::unparen(NodeId id) const {
    while (id != no_node && nodes[id].type == "parenthesized_expression") {
        auto inner = named_children(id);
        if (inner.size() != 1)
            break;
        id = inner[0];
    }
    return id;
}

NodeId Tree::parent_skipping_parens(NodeId id, NodeId* child) const {
    NodeId p = nodes[id].parent;
    while (p != no_node && nodes[p].type == "parenthesized_expression") {
        id = p;
        p = nodes[p].parent;
    }
    if (child)
        *child = id;
    return p;
}

std::uint32_t Tree::row_of(std::uint32_t offset) const {
    auto it = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
    return static_cast<std::uint32_t>(it - line_starts.begin()) - 1;
}

std::string_view Tree::indentation_of(std::uint32_t offset) const {
    std::uint32_t start = line_starts[row_of(offset)];
    std::uint32_t end = start;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t'))
        ++end;
    return std::string_view(text).substr(start, end - start);
}

Parsed Parsed::parse(std::string_view text, SourceKind kind) {
    auto tree = std::make_unique<Tree>();
    tree->text = std::string(text);
    tree->kind = kind;
    tree->line_starts.push_back(0);
    for (std::uint32_t i = 0; i < tree->text.size(); ++i)
        if (tree->text[i] == '\n')
            tree->line_starts.push_back(i + 1);

    std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
    ts_parser_set_language(parser.get(), grammar_of(kind));
    std::unique_ptr<TSTree, TreeDeleter> ts(
        text.size() < (std::size_t{1} << 32)
            ? ts_parser_parse_string(parser.get(), nullptr, tree->text.data(),
                                     static_cast<std::uint32_t>(tree->text.size()))
            : nullptr);
    if (!ts) {
        Node root;
        root.type = "program";
        root.subtree_end = 1;
        root.named = root.error = true;
        tree->nodes.push_back(root);
        tree->diagnostics.push_back({"the text could not be parsed", {0, 0}});
        return Parsed(std::move(tree));
    }
    flatten(*tree, ts_tree_root_node(ts.get()));
    ts.reset();
    collect_diagnostics(*tree);
    return Parsed(std::move(tree));
}

Parsed::Parsed(std::unique_ptr<Tree> tree) : tree_(std::move(tree)) {}
Parsed::Parsed(Parsed&&) noexcept = default;
Parsed& Parsed::operator=(Parsed&&) noexcept = default;
Parsed::~Parsed() = default;
const std::string& Parsed::text() const {
    return tree_->text;
}
SourceKind Parsed::kind() const {
    return tree_->kind;
}
const std::vector<ParseDiagnostic>& Parsed::diagnostics() const {
    return tree_->diagnostics;
}
const Tree& Parsed::tree() const {
    return *tree_;
}

std::string Mutation::commit(std::string_view text) const {
    std::vector<const TextEdit*> order;
    for (const TextEdit& e : edits)
        order.push_back(&e);
    std::stable_sort(order.begin(), order.end(),
                     [](const TextEdit* a, const TextEdit* b) { return a->start < b->start; });
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (const TextEdit* e : order) {
        std::size_t start = std::min<std::size_t>(e->start, text.size());
        std::size_t end = std::min<std::size_t>(std::max(e->end, e->start), text.size());
        if (start < at)
            continue; // overlaps an earlier edit
        out.append(text.substr(at, start - at));
        out.append(e->text);
        at = end;
    }
    out.append(text.substr(at));
    return out;
}

} // namespace vor::jsts_lint
