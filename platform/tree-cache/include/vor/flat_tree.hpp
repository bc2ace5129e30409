#pragma once
// Copying a tree-sitter tree into an array of nodes in preorder, with parents, children lists
// and subtree ends: walking such an array costs an index per step, where tree-sitter's own node
// functions walk from the root or along the siblings each time. A large tree is copied on
// several threads; the tree of a text parsed from a recent one copies the unchanged subtrees
// from that text's array.
//
// `Node` needs the members start, end, row, parent, first_child, child_count and subtree_end
// (32-bit); `Traits` makes nodes and tells their grammar symbol:
//   Node make(TSNode node, TSFieldId field, std::uint32_t parent) const;
//   TSSymbol symbol(const Node& node) const;
//   void set_field(Node& node, TSFieldId field) const;
// A node's children are the `child_count` entries of the children array from `first_child`;
// the lists lie in the preorder of their parents.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include <tree_sitter/api.h>

namespace vor::flat_tree {

inline constexpr std::uint32_t no_node = 0xFFFFFFFFu;

// How many threads walk a large tree.
inline unsigned walk_threads() {
    return std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
}

// Calls f(i) for every i below `count`, on up to `threads` threads (the caller's among them),
// each taking the next i left.
template <class F> void for_each_parallel(std::size_t count, unsigned threads, const F& f) {
    std::atomic<std::size_t> taken{0};
    auto worker = [&] {
        for (std::size_t i = taken++; i < count; i = taken++)
            f(i);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads && t < count; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
}

// Into how many parts a walk over `n` nodes is cut: several (for several threads) from
// `parallel_from` nodes on, else one.
inline std::size_t part_count(std::size_t n, std::size_t parallel_from) {
    unsigned threads = n >= parallel_from ? walk_threads() : 1;
    return threads > 1 ? std::size_t{threads} * 4 : 1;
}

// Calls f(part, begin, end) for each of `parts` consecutive ranges of [0, n), in parallel.
template <class F> void for_each_part(std::size_t n, std::size_t parts, const F& f) {
    for_each_parallel(parts, parts > 1 ? walk_threads() : 1, [&](std::size_t part) {
        f(part, static_cast<std::uint32_t>(n * part / parts),
          static_cast<std::uint32_t>(n * (part + 1) / parts));
    });
}

// Where a subtree goes: its nodes from `at`, its nodes' children lists in [kid_at, kid_end);
// its root gets `field` and `parent`.
struct Place {
    std::uint32_t at, kid_at, kid_end, parent;
    TSFieldId field;
};

// Copies the subtree at the cursor into nodes[at...], with children lists and subtree ends
// (the root's own entry in its parent's list is the caller's). A node's children are counted
// before they are walked (tree-sitter keeps the count); when a count proves wrong, `exact` is
// cleared and the lists must be made again from the parents (`link`). Returns one past the
// last node written.
template <class Array, class Kids, class Traits>
std::uint32_t copy_subtree(TSTreeCursor& cursor, Array& nodes, Kids& kids, Place place,
                           const Traits& traits, bool& exact) {
    struct Open {
        std::uint32_t id, filled; // a node of the cursor's ancestors, and its children so far
    };
    std::vector<Open> stack;
    std::uint32_t next = place.at, kid_next = place.kid_at;
    const std::uint32_t kid_end = place.kid_end;
    while (true) {
        TSNode n = ts_tree_cursor_current_node(&cursor);
        std::uint32_t id = next++;
        if (stack.empty()) {
            nodes[id] = traits.make(n, place.field, place.parent);
        } else {
            Open& p = stack.back();
            nodes[id] = traits.make(n, ts_tree_cursor_current_field_id(&cursor), p.id);
            if (p.filled < nodes[p.id].child_count)
                kids[nodes[p.id].first_child + p.filled] = id;
            else
                exact = false;
            ++p.filled;
        }
        std::uint32_t count = ts_node_child_count(n);
        if (count > kid_end - kid_next) {
            exact = false;
            count = 0;
        }
        nodes[id].first_child = kid_next;
        nodes[id].child_count = count;
        kid_next += count;
        if (ts_tree_cursor_goto_first_child(&cursor)) {
            stack.push_back({id, 0});
            continue;
        }
        exact = exact && count == 0;
        nodes[id].subtree_end = id + 1;
        while (!stack.empty() && !ts_tree_cursor_goto_next_sibling(&cursor)) {
            ts_tree_cursor_goto_parent(&cursor);
            exact = exact && stack.back().filled == nodes[stack.back().id].child_count;
            nodes[stack.back().id].subtree_end = next;
            stack.pop_back();
        }
        if (stack.empty())
            return next;
    }
}

// Children lists and subtree ends, from the parents (preorder keeps siblings in order).
template <class Array, class Kids> void link(Array& nodes, Kids& kids) {
    for (auto& n : nodes)
        n.child_count = 0;
    for (std::size_t i = 1; i < nodes.size(); ++i)
        ++nodes[nodes[i].parent].child_count;
    std::uint32_t offset = 0;
    for (auto& n : nodes) {
        n.first_child = offset;
        offset += n.child_count;
        n.child_count = 0;
    }
    kids.resize(offset);
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        auto& p = nodes[nodes[i].parent];
        kids[p.first_child + p.child_count++] = static_cast<std::uint32_t>(i);
    }
    for (std::size_t i = nodes.size(); i-- > 0;) {
        auto& n = nodes[i];
        n.subtree_end = n.child_count == 0
                            ? static_cast<std::uint32_t>(i + 1)
                            : nodes[kids[n.first_child + n.child_count - 1]].subtree_end;
    }
}

// The whole tree. A tree of `parallel_from` nodes or more is cut into subtrees whose sizes
// tree-sitter knows (at least `min_chunk` nodes each, where it can), and they are copied on
// several threads, each into its own part of the arrays (which `resize` need not zero).
template <class Array, class Kids, class Traits>
void flatten(Array& nodes, Kids& kids, TSNode root, const Traits& traits,
             std::uint32_t parallel_from = 200000, std::uint32_t min_chunk = 20000) {
    std::uint32_t total = ts_node_descendant_count(root);
    nodes.clear();
    nodes.resize(total);
    kids.clear();
    kids.resize(total > 0 ? total - 1 : 0); // every node but the root is a child
    bool exact = true;
    unsigned threads = walk_threads();
    if (total < parallel_from || threads < 2) {
        TSTreeCursor cursor = ts_tree_cursor_new(root);
        copy_subtree(cursor, nodes, kids, Place{0, 0, total - 1, no_node, 0}, traits, exact);
        ts_tree_cursor_delete(&cursor);
        if (!exact)
            link(nodes, kids);
        return;
    }
    struct Work {
        TSNode node;
        Place place;
    };
    std::vector<Work> work;
    std::uint32_t chunk = std::max<std::uint32_t>(total / 64, min_chunk);
    // Subtrees this small (the leaves and short branches along a deep path, say) are copied by
    // the walk that cuts the tree.
    const std::uint32_t inline_chunk = std::min<std::uint32_t>(chunk / 16, 1024);
    std::uint32_t next = 0, kid_next = 0;
    // Nodes above the chunks are written here, in preorder; chunks get their place. One cursor
    // walks them, with the nodes it stands in (a path as long as the tree is deep) on a stack
    // of our own, not on the thread's.
    struct Open {
        std::uint32_t id, first, count, filled;
    };
    std::vector<Open> open;
    auto enter = [&](TSNode n, TSFieldId field, std::uint32_t parent) {
        std::uint32_t id = next++;
        nodes[id] = traits.make(n, field, parent);
        std::uint32_t count = std::min(ts_node_child_count(n), total - 1 - kid_next);
        nodes[id].first_child = kid_next;
        nodes[id].child_count = count;
        open.push_back({id, kid_next, count, 0});
        kid_next += count;
    };
    TSTreeCursor c = ts_tree_cursor_new(root);
    enter(root, 0, no_node);
    // Whether the cursor stands on a child of the innermost open node (else on that node, whose
    // children are all placed).
    bool at_child = ts_tree_cursor_goto_first_child(&c);
    while (true) {
        if (at_child) {
            TSNode k = ts_tree_cursor_current_node(&c);
            TSFieldId f = ts_tree_cursor_current_field_id(&c);
            std::uint32_t size = ts_node_descendant_count(k);
            Open& p = open.back();
            if (p.filled < p.count)
                kids[p.first + p.filled] = next;
            ++p.filled;
            if (size > chunk) {
                enter(k, f, p.id);
                at_child = ts_tree_cursor_goto_first_child(&c);
                continue;
            }
            std::uint32_t kid_end = std::min(kid_next + (size - 1), total - 1);
            Place place{next, kid_next, kid_end, p.id, f};
            if (size <= inline_chunk) // not worth a thread's cursor: copied here and now
                copy_subtree(c, nodes, kids, place, traits, exact);
            else
                work.push_back({k, place});
            next += size;
            kid_next = kid_end;
            if (!ts_tree_cursor_goto_next_sibling(&c)) {
                ts_tree_cursor_goto_parent(&c);
                at_child = false;
            }
            continue;
        }
        Open done = open.back();
        open.pop_back();
        exact = exact && done.filled == done.count;
        nodes[done.id].subtree_end = next;
        if (open.empty())
            break;
        at_child = ts_tree_cursor_goto_next_sibling(&c);
        if (!at_child)
            ts_tree_cursor_goto_parent(&c);
    }
    ts_tree_cursor_delete(&c);
    std::vector<char> exact_work(work.size(), 1);
    for_each_parallel(work.size(), threads, [&](std::size_t i) {
        TSTreeCursor c = ts_tree_cursor_new(work[i].node);
        bool ok = true;
        copy_subtree(c, nodes, kids, work[i].place, traits, ok);
        exact_work[i] = ok;
        ts_tree_cursor_delete(&c);
    });
    exact = exact && kid_next == total - 1 &&
            std::all_of(exact_work.begin(), exact_work.end(), [](char ok) { return ok != 0; });
    if (!exact)
        link(nodes, kids);
}

// The tree of a text parsed from a recent one (`edit` turned that text into this one, and
// `changed` are the ranges tree-sitter reports as changed): subtrees outside both are copied
// from the recent text's array, moved by the edit's length; the rest from tree-sitter's tree.
template <class Array, class Traits, class Kids = std::vector<std::uint32_t>> class Reflatten {
  public:
    Reflatten(Array& out, Kids& kids, const Array& old, const Kids& old_kids,
              const TSInputEdit& edit, std::vector<TSRange> changed, const Traits& traits)
        : out_(out), kids_(kids), old_(old), old_kids_(old_kids), edit_(edit),
          changed_(std::move(changed)), traits_(traits) {
        delta_ = static_cast<std::int64_t>(edit.new_end_byte) - edit.old_end_byte;
        row_delta_ = static_cast<std::int64_t>(edit.new_end_point.row) - edit.old_end_point.row;
    }

    void run(TSNode root) {
        out_.clear();
        out_.reserve(old_.size() + 64);
        TSTreeCursor c = ts_tree_cursor_new(root);
        visit(c, old_.empty() ? no_node : 0);
        ts_tree_cursor_delete(&c);
        link(out_, kids_);
    }

  private:
    Array& out_;
    Kids& kids_;
    const Array& old_;
    const Kids& old_kids_;
    TSInputEdit edit_;
    std::vector<TSRange> changed_;
    const Traits& traits_;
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

    // The old child of `old_parent` that starts at `start` with this symbol, searched from
    // `from` on (children are in text order).
    std::uint32_t find(std::uint32_t old_parent, std::uint32_t& from, std::uint32_t start,
                       TSSymbol symbol) const {
        if (old_parent == no_node)
            return no_node;
        const auto& p = old_[old_parent];
        while (from < p.child_count) {
            std::uint32_t k = old_kids_[p.first_child + from];
            const auto& n = old_[k];
            if (n.start > start)
                return no_node;
            ++from;
            if (n.start == start && traits_.symbol(n) == symbol)
                return k;
        }
        return no_node;
    }

    void copy_old(std::uint32_t from, std::uint32_t parent, TSFieldId field) {
        auto base = static_cast<std::uint32_t>(out_.size());
        std::uint32_t end = old_[from].subtree_end;
        bool after = old_[from].start >= edit_.start_byte;
        for (std::uint32_t i = from; i < end; ++i) {
            auto n = old_[i];
            if (after) {
                n.start = static_cast<std::uint32_t>(n.start + delta_);
                n.end = static_cast<std::uint32_t>(n.end + delta_);
                n.row = static_cast<std::uint32_t>(n.row + row_delta_);
            }
            n.parent = i == from ? parent : n.parent - from + base;
            if (i == from)
                traits_.set_field(n, field);
            out_.push_back(n);
        }
    }

    // The tree at the cursor (the root), preorder. The nodes the cursor stands in, each with
    // its counterpart in the old tree (if known) and how far its old children were searched,
    // are kept on a stack of our own: a deep tree must not take the thread's stack.
    void visit(TSTreeCursor& c, std::uint32_t old_root) {
        struct Open {
            std::uint32_t id, old_node, from;
        };
        std::vector<Open> open;
        auto enter = [&](TSNode n, std::uint32_t parent, TSFieldId field, std::uint32_t old_node) {
            auto id = static_cast<std::uint32_t>(out_.size());
            out_.push_back(traits_.make(n, field, parent));
            if (!ts_tree_cursor_goto_first_child(&c))
                return false;
            open.push_back({id, old_node, 0});
            return true;
        };
        if (!enter(ts_tree_cursor_current_node(&c), no_node, 0, old_root))
            return;
        while (!open.empty()) {
            // The cursor stands on a child of the innermost open node.
            Open& p = open.back();
            TSNode k = ts_tree_cursor_current_node(&c);
            TSFieldId f = ts_tree_cursor_current_field_id(&c);
            std::uint32_t s = ts_node_start_byte(k), e = ts_node_end_byte(k);
            std::uint32_t o = no_node;
            bool copied = false;
            if (s < edit_.start_byte || s > edit_.new_end_byte) {
                o = find(p.old_node, p.from, old_offset(s), ts_node_symbol(k));
                if (o != no_node && clean(s, e) && old_[o].end == old_offset(e) &&
                    old_[o].subtree_end - o == ts_node_descendant_count(k)) {
                    copy_old(o, p.id, f);
                    copied = true;
                }
            }
            if (!copied && enter(k, p.id, f, o))
                continue;
            while (!ts_tree_cursor_goto_next_sibling(&c)) {
                ts_tree_cursor_goto_parent(&c);
                open.pop_back();
                if (open.empty())
                    break;
            }
        }
    }
};

// Changed ranges between the edited old tree and the new one.
inline std::vector<TSRange> changed_ranges(const TSTree* old_tree, const TSTree* new_tree) {
    std::uint32_t count = 0;
    TSRange* ranges = ts_tree_get_changed_ranges(old_tree, new_tree, &count);
    std::vector<TSRange> out(ranges, ranges + count);
    std::free(ranges);
    return out;
}

} // namespace vor::flat_tree
