/*
 * Builds and queries the flattened syntax tree. Parsed::parse records where each line starts and
 * reparses the text through a tree cache kept per grammar. It copies tree-sitter's tree into a
 * preorder array of Node, copying again only the changed ranges when the cache offers an
 * incremental parse, then gathers syntax diagnostics and comment nodes. A node's type and field
 * are stored as a grammar number plus a table index, and their names come from tables built once
 * from all three grammars. Tree's queries scan the slice of child_ids that belongs to a node.
 * Mutation::commit applies text edits in order of their start.
 */
#include "tree.hpp"

#include <algorithm>
#include <cstring>

#include <tree_sitter/api.h>

#include "vor/flat_tree.hpp"
#include "vor/tree_cache.hpp"
#include "vor_treesitter/grammars.h"

namespace vor::jsts_lint {

namespace {

// The names of the grammars' symbols and fields, found once: table 2g holds grammar g's
// symbols, table 2g+1 its fields (g: 0 TypeScript, 1 TSX, 2 JavaScript).
const std::vector<std::vector<std::string_view>>& name_tables() {
    // Built once by an immediately invoked lambda; the loop's grammar order fixes the table
    // numbers used everywhere else.
    static const std::vector<std::vector<std::string_view>> tables = [] {
        std::vector<std::vector<std::string_view>> out;
        for (const TSLanguage* lang :
             {tree_sitter_typescript(), tree_sitter_tsx(), tree_sitter_javascript()}) {
            std::vector<std::string_view> symbols, fields;
            std::uint32_t n = ts_language_symbol_count(lang);
            for (std::uint32_t i = 0; i < n; ++i)
                symbols.emplace_back(ts_language_symbol_name(lang, static_cast<TSSymbol>(i)));
            std::uint32_t f = ts_language_field_count(lang);
            // Slot 0 stays empty because tree-sitter field id 0 means no field, so a field id
            // indexes its table directly; names that come back null become empty.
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
        // JavaScript and every other kind use grammar 2.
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
    // Grammar g's symbols are table 2g and its fields are table 2g+1; TSX nodes (g = 1) use tables
    // 2 and 3.
    node.type = NodeName{ts_node_symbol(n), static_cast<std::uint8_t>(grammar * 2)};
    node.field = NodeName{field, static_cast<std::uint8_t>(grammar * 2 + 1)};
    node.named = ts_node_is_named(n);
    node.error = ts_node_is_error(n);
    node.missing = ts_node_is_missing(n);
    return node;
}

// How the shared flattening makes this engine's nodes.
struct Traits {
    // The grammar number is carried so that each node made or refielded gets that grammar's
    // tables.
    std::uint8_t grammar;
    Node make(TSNode n, TSFieldId field, NodeId parent) const {
        return node_of(n, field, grammar, parent);
    }
    TSSymbol symbol(const Node& n) const { return n.type.id; }
    void set_field(Node& n, TSFieldId field) const {
        n.field = NodeName{field, static_cast<std::uint8_t>(grammar * 2 + 1)};
    }
};

} // namespace

void flatten(Tree& tree, TSNode root, std::uint8_t grammar, std::uint32_t parallel_from,
             std::uint32_t min_chunk) {
    // The copy is done by the shared flat_tree code; Traits supplies how each Node is filled.
    vor::flat_tree::flatten(tree.nodes, tree.child_ids, root, Traits{grammar}, parallel_from,
                            min_chunk);
}

namespace {

vor::tree_cache::TreeCache& cache_of(std::uint8_t grammar) {
    // One cache per grammar, indexed by grammar_index's 0 to 2.
    static vor::tree_cache::TreeCache caches[3] = {
        vor::tree_cache::TreeCache(tree_sitter_typescript(), 4, std::size_t{8} << 20),
        vor::tree_cache::TreeCache(tree_sitter_tsx(), 4, std::size_t{8} << 20),
        vor::tree_cache::TreeCache(tree_sitter_javascript(), 4, std::size_t{8} << 20)};
    return caches[grammar];
}

bool is_comment_type(std::string_view t) {
    return t == "comment" || t == "html_comment";
}

bool is_jsx_type(std::string_view t) {
    // substr copes with names shorter than four bytes, so any "jsx_" prefix test is in range.
    return t.substr(0, 4) == "jsx_";
}

// The syntax errors and the comments of the nodes [begin, end).
void collect_diagnostics(const Tree& tree, NodeId begin, NodeId end,
                         std::vector<ParseDiagnostic>& diagnostics, std::vector<NodeId>& comments) {
    // Static tables, built once, turn the per-node checks into an index lookup.
    static const TypeTable<bool> jsx(is_jsx_type), comment(is_comment_type);
    bool plain_js = tree.kind == SourceKind::JavaScript;
    for (NodeId i = begin; i < end; ++i) {
        const Node& n = tree.nodes[i];
        if (comment[n.type])
            comments.push_back(i);
        // The else-if chain gives each node at most one diagnostic: a missing node first, then an
        // error node.
        if (n.missing) {
            diagnostics.push_back({"expected " + std::string(n.type), {n.start, n.end}});
        } else if (n.error) {
            diagnostics.push_back({"unexpected syntax", {n.start, n.end}});
        } else if (plain_js && n.named && jsx[n.type] &&
                   (n.parent == no_node || !jsx[tree.nodes[n.parent].type])) {
            diagnostics.push_back(
                {"JSX syntax is not allowed in a JavaScript file without JSX", {n.start, n.end}});
        }
    }
}

} // namespace

// Each part writes only into its own vectors, so the threads need no lock; appending them in part
// order keeps diagnostics and comments in node order, as one pass would.
void collect_diagnostics(Tree& tree, std::size_t parallel_from) {
    std::size_t n = tree.nodes.size();
    std::size_t parts = vor::flat_tree::part_count(n, parallel_from);
    std::vector<std::vector<ParseDiagnostic>> diagnostics(parts);
    std::vector<std::vector<NodeId>> comments(parts);
    vor::flat_tree::for_each_part(n, parts, [&](std::size_t part, NodeId begin, NodeId end) {
        collect_diagnostics(tree, begin, end, diagnostics[part], comments[part]);
    });
    for (std::size_t part = 0; part < parts; ++part) {
        tree.diagnostics.insert(tree.diagnostics.end(),
                                std::make_move_iterator(diagnostics[part].begin()),
                                std::make_move_iterator(diagnostics[part].end()));
        tree.comments.insert(tree.comments.end(), comments[part].begin(), comments[part].end());
    }
}

const std::vector<std::string_view>& name_table(std::uint8_t table) {
    static const std::vector<std::string_view> none;
    const auto& tables = name_tables();
    // An out-of-range index yields the empty table; TypeTable's constructor stops its loop at the
    // first empty symbol table.
    return table < tables.size() ? tables[table] : none;
}

std::string_view NodeName::view() const {
    const auto& tables = name_tables();
    // An unknown table or id yields an empty name rather than reading past the tables.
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

bool Tree::is_comment(NodeId id) const {
    static const TypeTable<bool> comment(is_comment_type);
    return comment[nodes[id].type];
}

NodeId Tree::field(NodeId id, std::string_view name) const {
    // A linear scan that compares the name text child by child, returning the first match.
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
        // A wrapper without exactly one inner expression, as in an error tree, is returned as it
        // is.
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
    // *child receives the outermost parenthesized wrapper, or id itself when there is none.
    if (child)
        *child = id;
    return p;
}

std::uint32_t Tree::row_of(std::uint32_t offset) const {
    // upper_bound finds the first line start past offset, and the row is the one before it: with
    // line_starts {0, 4, 9}, offset 4 gives row 1 and offset 3 gives row 0. line_starts[0] is 0,
    // so the result is never negative.
    auto it = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
    return static_cast<std::uint32_t>(it - line_starts.begin()) - 1;
}

std::string_view Tree::indentation_of(std::uint32_t offset) const {
    std::uint32_t start = line_starts[row_of(offset)];
    std::uint32_t end = start;
    // Scans from the row's start, not from offset, and stops at the first byte that is not a space
    // or tab.
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t'))
        ++end;
    return std::string_view(text).substr(start, end - start);
}

namespace {

// What the tree's copy takes per node: the node, its entry in its parent's children list, and
// the semantic model's data of it.
constexpr std::size_t bytes_per_node = sizeof(Node) + sizeof(NodeId) + 2 * sizeof(std::int32_t) + 1;

} // namespace

Parsed Parsed::parse(std::string_view text, SourceKind kind,
                     vor::lint_limits::Allowance allowance) {
    auto tree = std::make_shared<Tree>();
    tree->text = std::string(text);
    tree->kind = kind;
    // Row 0 starts at byte 0, and each '\n' adds the offset after it: "ab\ncd\n" gives {0, 3, 6},
    // so a trailing newline opens a final empty row.
    tree->line_starts.push_back(0);
    const char* begin = tree->text.data();
    const char* end = begin + tree->text.size();
    for (const char* at = begin; at < end;) {
        const void* newline = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (!newline)
            break;
        at = static_cast<const char*>(newline) + 1;
        tree->line_starts.push_back(static_cast<std::uint32_t>(at - begin));
    }

    std::uint8_t grammar = grammar_index(kind);
    auto& cache = cache_of(grammar);
    auto parse = cache.reparse(tree->text, allowance);
    // The parse is dropped when tree-sitter's own bytes already exceed the allowance or the copy
    // would not fit in what remains. The subtraction runs only after the first test, so it cannot
    // wrap, and dividing avoids a multiplication that could overflow.
    if (parse.tree && (parse.bytes > allowance.memory ||
                       std::size_t{ts_node_descendant_count(ts_tree_root_node(parse.tree.get()))} >
                           (allowance.memory - parse.bytes) / bytes_per_node))
        parse.tree.reset(); // its copy would not fit
    if (!parse.tree) {
        // Node{} is value-initialized, so first_child and child_count are 0 and the root has no
        // children; subtree_end 1 ends any preorder walk at it.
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
    // The cache's previous data is the Tree attached after the earlier parse; the nodes are reused
    // only when the parse is incremental and that Tree exists.
    auto old = std::static_pointer_cast<const Tree>(parse.previous_data);
    if (parse.incremental && old) {
        Traits traits{grammar};
        // Nodes outside the ranges tree-sitter reports as changed are taken from the previous
        // tree, shifted by the edit.
        vor::flat_tree::Reflatten<NodeArray, Traits, ChildArray>(
            tree->nodes, tree->child_ids, old->nodes, old->child_ids, parse.edit,
            vor::flat_tree::changed_ranges(parse.previous.get(), parse.tree.get()), traits)
            .run(root);
    } else {
        flatten(*tree, root, grammar);
    }
    collect_diagnostics(*tree);
    tree->memory = parse.bytes + tree->nodes.size() * bytes_per_node;
    // Attached only once the tree is complete, so a later incremental parse reads a finished tree.
    cache.attach(tree->text, tree);
    // Ownership moves from the parse result into the Tree, which keeps tree-sitter's tree for as
    // long as it lives.
    tree->source.reset(parse.tree.release());
    return Parsed(std::move(tree));
}

void Parsed::forget_recent() {
    // Clears every grammar's cache, then blocks until the background deletions have finished.
    for (std::uint8_t g = 0; g < 3; ++g)
        cache_of(g).clear();
    vor::tree_cache::wait_for_deletions();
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
const std::vector<std::uint32_t>& Parsed::line_starts() const {
    return tree_->line_starts;
}
const std::vector<ParseDiagnostic>& Parsed::diagnostics() const {
    return tree_->diagnostics;
}
const Tree& Parsed::tree() const {
    return *tree_;
}
std::size_t Parsed::memory() const {
    return tree_->memory;
}

std::string Mutation::commit(std::string_view text) const {
    std::vector<const TextEdit*> order;
    for (const TextEdit& e : edits)
        order.push_back(&e);
    // The stable sort keeps edits with equal starts in their given order, so two insertions at
    // offset 2 land as written: "abcdef" with inserts "P" then "Q" gives "abPQcdef".
    std::stable_sort(order.begin(), order.end(),
                     [](const TextEdit* a, const TextEdit* b) { return a->start < b->start; });
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (const TextEdit* e : order) {
        std::size_t start = std::min<std::size_t>(e->start, text.size());
        // Bounds are clamped to the text, and an end before its start makes the edit a pure
        // insertion.
        std::size_t end = std::min<std::size_t>(std::max(e->end, e->start), text.size());
        // For "abcdef" with edits (1, 3, "X") and (2, 4, "Y"), the second starts before 3, where
        // the first ended, so the result is "aXdef".
        if (start < at)
            continue; // overlaps an earlier edit
        out.append(text.substr(at, start - at));
        out.append(e->text);
        at = end;
    }
    // Copies whatever follows the last applied edit.
    out.append(text.substr(at));
    return out;
}

} // namespace vor::jsts_lint
