#include "tree.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include <tree_sitter/api.h>

#include "vor/tree_cache.hpp"
#include "vor_treesitter/grammars.h"

namespace vor::jsts_lint {

namespace {

// The names of the grammars' symbols and fields, found once: table 2g holds grammar g's
// symbols, table 2g+1 its fields (g: 0 TypeScript, 1 TSX, 2 JavaScript).
const std::vector<std::vector<std::string_view>>& name_tables() {
    static const std::vector<std::vector<std::string_view>> tables = [] {
        std::vector<std::vector<std::string_view>> out;
        for (const TSLanguage* lang :
             {tree_sitter_typescript(), tree_sitter_tsx(), tree_sitter_javascript()}) {
            std::vector<std::string_view> symbols, fields;
            std::uint32_t n = ts_language_symbol_count(lang);
            for (std::uint32_t i = 0; i < n; ++i)
                symbols.emplace_back(ts_language_symbol_name(lang, static_cast<TSSymbol>(i)));
            std::uint32_t f = ts_language_field_count(lang);
            fields.emplace_back();
            for (std::uint32_t i = 1; i <= f; ++i) {
                const char* name = ts_language_field_name_for_id(lang, static_cast<TSFieldId>(i));
                fields.emplace_back(name ? name : "");
            }
            out.push_back(std::move(symbols));
            out.push_back(std::move(fields));
        }
        return out;
    }();
    return tables;
}

std::uint8_t grammar_index(SourceKind kind) {
    switch (kind) {
    case SourceKind::TypeScript:
        return 0;
    case SourceKind::TypeScriptJsx:
        return 1;
    default:
        return 2;
    }
}

// One node as the tree holds it (without its children lists, which are made at the end).
Node node_of(TSNode n, TSFieldId field, std::uint8_t grammar, NodeId parent) {
    Node node{};
    node.start = ts_node_start_byte(n);
    node.end = ts_node_end_byte(n);
    node.row = ts_node_start_point(n).row;
    node.parent = parent;
    node.type = NodeName{ts_node_symbol(n), static_cast<std::uint8_t>(grammar * 2)};
    node.field = NodeName{field, static_cast<std::uint8_t>(grammar * 2 + 1)};
    node.named = ts_node_is_named(n);
    node.error = ts_node_is_error(n);
    node.missing = ts_node_is_missing(n);
    return node;
}

// Copies the subtree at the cursor into nodes[at...] in preorder; the subtree's root gets
// `field` and `parent`. Returns one past the last node written.
NodeId copy_subtree(TSTreeCursor& cursor, NodeArray& nodes, NodeId at, NodeId parent,
                    TSFieldId field, std::uint8_t grammar) {
    std::vector<NodeId> stack; // ancestors of the cursor's node
    NodeId next = at;
    while (true) {
        TSNode n = ts_tree_cursor_current_node(&cursor);
        TSFieldId f = stack.empty() ? field : ts_tree_cursor_current_field_id(&cursor);
        nodes[next] = node_of(n, f, grammar, stack.empty() ? parent : stack.back());
        NodeId id = next++;
        if (ts_tree_cursor_goto_first_child(&cursor)) {
            stack.push_back(id);
            continue;
        }
        while (!stack.empty() && !ts_tree_cursor_goto_next_sibling(&cursor)) {
            ts_tree_cursor_goto_parent(&cursor);
            stack.pop_back();
        }
        if (stack.empty())
            return next;
    }
}

// Children lists and subtree ends, from the parents (preorder keeps siblings in order).
void link(Tree& tree) {
    NodeArray& nodes = tree.nodes;
    for (Node& n : nodes)
        n.child_count = 0;
    for (std::size_t i = 1; i < nodes.size(); ++i)
        ++nodes[nodes[i].parent].child_count;
    std::uint32_t offset = 0;
    for (Node& n : nodes) {
        n.first_child = offset;
        offset += n.child_count;
        n.child_count = 0;
    }
    tree.child_ids.assign(offset, 0);
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        Node& p = nodes[nodes[i].parent];
        tree.child_ids[p.first_child + p.child_count++] = static_cast<NodeId>(i);
    }
    for (std::size_t i = nodes.size(); i-- > 0;) {
        Node& n = nodes[i];
        n.subtree_end =
            n.child_count == 0
                ? static_cast<NodeId>(i + 1)
                : nodes[tree.child_ids[n.first_child + n.child_count - 1]].subtree_end;
    }
}

} // namespace

void flatten(Tree& tree, TSNode root, std::uint8_t grammar, std::uint32_t parallel_from,
             std::uint32_t min_chunk) {
    std::uint32_t total = ts_node_descendant_count(root);
    tree.nodes.clear();
    tree.nodes.resize(total); // written below (by several threads for a large tree)
    unsigned threads = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
    if (total < parallel_from || threads < 2) {
        TSTreeCursor cursor = ts_tree_cursor_new(root);
        copy_subtree(cursor, tree.nodes, 0, no_node, 0, grammar);
        ts_tree_cursor_delete(&cursor);
        link(tree);
        return;
    }
    struct Work {
        TSNode node;
        TSFieldId field;
        NodeId parent, at;
    };
    std::vector<Work> work;
    std::uint32_t chunk = std::max<std::uint32_t>(total / 64, min_chunk);
    NodeId next = 0;
    // Nodes above the chunks are written here, in preorder; chunks get their place.
    auto plan = [&](auto& self, TSNode n, TSFieldId field, NodeId parent) -> void {
        NodeId id = next++;
        tree.nodes[id] = node_of(n, field, grammar, parent);
        TSTreeCursor c = ts_tree_cursor_new(n);
        if (ts_tree_cursor_goto_first_child(&c)) {
            do {
                TSNode k = ts_tree_cursor_current_node(&c);
                TSFieldId f = ts_tree_cursor_current_field_id(&c);
                std::uint32_t size = ts_node_descendant_count(k);
                if (size > chunk) {
                    self(self, k, f, id);
                } else {
                    work.push_back({k, f, id, next});
                    next += size;
                }
            } while (ts_tree_cursor_goto_next_sibling(&c));
        }
        ts_tree_cursor_delete(&c);
    };
    plan(plan, root, 0, no_node);
    std::atomic<std::size_t> taken{0};
    auto worker = [&] {
        for (std::size_t i = taken++; i < work.size(); i = taken++) {
            TSTreeCursor c = ts_tree_cursor_new(work[i].node);
            copy_subtree(c, tree.nodes, work[i].at, work[i].parent, work[i].field, grammar);
            ts_tree_cursor_delete(&c);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
    link(tree);
}

namespace {

// The tree of a text parsed from a recent one: subtrees outside the edit and outside the
// ranges tree-sitter reports as changed are copied from the recent text's tree (moved by the
// edit's length), the rest is copied from tree-sitter's tree.
class Reflatten {
  public:
    Reflatten(Tree& out, const Tree& old, const TSInputEdit& edit, std::vector<TSRange> changed,
              std::uint8_t grammar)
        : out_(out), old_(old), edit_(edit), changed_(std::move(changed)), grammar_(grammar) {
        delta_ = static_cast<std::int64_t>(edit.new_end_byte) - edit.old_end_byte;
        row_delta_ = static_cast<std::int64_t>(edit.new_end_point.row) - edit.old_end_point.row;
    }

    void run(TSNode root) {
        out_.nodes.reserve(old_.nodes.size() + 64);
        TSTreeCursor c = ts_tree_cursor_new(root);
        visit(c, no_node, 0, 0);
        ts_tree_cursor_delete(&c);
        link(out_);
    }

  private:
    Tree& out_;
    const Tree& old_;
    TSInputEdit edit_;
    std::vector<TSRange> changed_;
    std::uint8_t grammar_;
    std::int64_t delta_ = 0, row_delta_ = 0;

    bool clean(std::uint32_t s, std::uint32_t e) const {
        if (!(e < edit_.start_byte || s > edit_.new_end_byte))
            return false;
        for (const TSRange& r : changed_)
            if (r.start_byte <= e && s <= r.end_byte)
                return false;
        return true;
    }
    // Where a byte of the new text was in the old one (outside the edit).
    std::uint32_t old_offset(std::uint32_t b) const {
        return b > edit_.new_end_byte ? static_cast<std::uint32_t>(b - delta_) : b;
    }

    // The old child of `old_parent` that starts at `start` with this type, searched from
    // `from` on (children are in text order).
    NodeId find(NodeId old_parent, std::uint32_t& from, std::uint32_t start,
                std::uint16_t symbol) const {
        if (old_parent == no_node)
            return no_node;
        const Node& p = old_.nodes[old_parent];
        while (from < p.child_count) {
            NodeId k = old_.child_ids[p.first_child + from];
            const Node& n = old_.nodes[k];
            if (n.start > start)
                return no_node;
            ++from;
            if (n.start == start && n.type.id == symbol)
                return k;
        }
        return no_node;
    }

    void copy_old(NodeId from, NodeId parent, TSFieldId field) {
        NodeId base = static_cast<NodeId>(out_.nodes.size());
        NodeId end = old_.nodes[from].subtree_end;
        bool after = old_.nodes[from].start >= edit_.start_byte;
        for (NodeId i = from; i < end; ++i) {
            Node n = old_.nodes[i];
            if (after) {
                n.start = static_cast<std::uint32_t>(n.start + delta_);
                n.end = static_cast<std::uint32_t>(n.end + delta_);
                n.row = static_cast<std::uint32_t>(n.row + row_delta_);
            }
            n.parent = i == from ? parent : n.parent - from + base;
            if (i == from)
                n.field = NodeName{field, static_cast<std::uint8_t>(grammar_ * 2 + 1)};
            out_.nodes.push_back(n);
        }
    }

    // The node at the cursor, with `old_node` its counterpart in the old tree (if known).
    void visit(TSTreeCursor& c, NodeId parent, TSFieldId field, NodeId old_node) {
        TSNode n = ts_tree_cursor_current_node(&c);
        NodeId id = static_cast<NodeId>(out_.nodes.size());
        out_.nodes.push_back(node_of(n, field, grammar_, parent));
        if (!ts_tree_cursor_goto_first_child(&c))
            return;
        std::uint32_t from = 0;
        do {
            TSNode k = ts_tree_cursor_current_node(&c);
            TSFieldId f = ts_tree_cursor_current_field_id(&c);
            std::uint32_t s = ts_node_start_byte(k), e = ts_node_end_byte(k);
            TSSymbol sym = ts_node_symbol(k);
            if (s < edit_.start_byte || s > edit_.new_end_byte) {
                NodeId o = find(old_node, from, old_offset(s), sym);
                if (o != no_node && clean(s, e) && old_.nodes[o].end == old_offset(e) &&
                    old_.nodes[o].subtree_end - o == ts_node_descendant_count(k)) {
                    copy_old(o, id, f);
                    continue;
                }
                visit(c, id, f, o);
            } else {
                visit(c, id, f, no_node);
            }
        } while (ts_tree_cursor_goto_next_sibling(&c));
        ts_tree_cursor_goto_parent(&c);
    }
};

vor::tree_cache::TreeCache& cache_of(std::uint8_t grammar) {
    static vor::tree_cache::TreeCache caches[3] = {
        vor::tree_cache::TreeCache(tree_sitter_typescript(), 4, std::size_t{8} << 20),
        vor::tree_cache::TreeCache(tree_sitter_tsx(), 4, std::size_t{8} << 20),
        vor::tree_cache::TreeCache(tree_sitter_javascript(), 4, std::size_t{8} << 20)};
    return caches[grammar];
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

std::string_view NodeName::view() const {
    const auto& tables = name_tables();
    if (table >= tables.size() || id >= tables[table].size())
        return {};
    return tables[table][id];
}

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
    auto tree = std::make_shared<Tree>();
    tree->text = std::string(text);
    tree->kind = kind;
    tree->line_starts.push_back(0);
    for (std::uint32_t i = 0; i < tree->text.size(); ++i)
        if (tree->text[i] == '\n')
            tree->line_starts.push_back(i + 1);

    std::uint8_t grammar = grammar_index(kind);
    auto& cache = cache_of(grammar);
    auto parse = cache.reparse(tree->text);
    if (!parse.tree) {
        Node root{};
        root.parent = no_node;
        root.type = NodeName{0, static_cast<std::uint8_t>(grammar * 2)};
        root.subtree_end = 1;
        root.named = root.error = true;
        tree->nodes.push_back(root);
        tree->diagnostics.push_back({"the text could not be parsed", {0, 0}});
        return Parsed(std::move(tree));
    }
    TSNode root = ts_tree_root_node(parse.tree.get());
    auto old = std::static_pointer_cast<const Tree>(parse.previous_data);
    if (parse.incremental && old) {
        std::uint32_t count = 0;
        TSRange* ranges =
            ts_tree_get_changed_ranges(parse.previous.get(), parse.tree.get(), &count);
        std::vector<TSRange> changed(ranges, ranges + count);
        std::free(ranges);
        Reflatten(*tree, *old, parse.edit, std::move(changed), grammar).run(root);
    } else {
        flatten(*tree, root, grammar);
    }
    collect_diagnostics(*tree);
    cache.attach(tree->text, tree);
    return Parsed(std::move(tree));
}

void Parsed::forget_recent() {
    for (std::uint8_t g = 0; g < 3; ++g)
        cache_of(g).clear();
}

Parsed::Parsed(std::shared_ptr<const Tree> tree) : tree_(std::move(tree)) {}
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
