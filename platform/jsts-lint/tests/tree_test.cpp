// The flattened tree is the same however it was made: afresh on one thread, in chunks on
// several, or from the tree of a recent text that differs a little.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <tree_sitter/api.h>

#include "../src/tree.hpp"
#include "vor_treesitter/grammars.h"

using namespace vor::jsts_lint;

namespace {

// Every field of every node, and the children lists.
void expect_same(const Tree& a, const Tree& b, const std::string& where) {
    ASSERT_EQ(a.nodes.size(), b.nodes.size()) << where;
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        const Node &x = a.nodes[i], &y = b.nodes[i];
        bool same = x.start == y.start && x.end == y.end && x.row == y.row &&
                    x.parent == y.parent && x.first_child == y.first_child &&
                    x.child_count == y.child_count && x.subtree_end == y.subtree_end &&
                    x.type.view() == y.type.view() && x.field.view() == y.field.view() &&
                    x.named == y.named && x.error == y.error && x.missing == y.missing;
        ASSERT_TRUE(same) << where << ": node " << i << " (" << x.type.view() << " " << x.start
                          << "-" << x.end << " vs " << y.type.view() << " " << y.start << "-"
                          << y.end << ")";
    }
    EXPECT_EQ(a.child_ids, b.child_ids) << where;
}

std::string sample(int copies) {
    std::string s;
    for (int i = 0; i < copies; ++i) {
        std::string n = std::to_string(i);
        s += "export class Store" + n + " {\n  private items: number[] = [];\n";
        s += "  add(item: number): void {\n    if (item == null) {\n      throw new "
             "Error(`x${item}`);\n";
        s += "    }\n    this.items.push(item); // note\n  }\n}\n";
        s += "function f" + n + "(a, b = [1, 2, {c: 3}]) { return a ? b : () => a + 1; }\n\n";
    }
    return s;
}

TEST(Flatten, InChunksOnSeveralThreadsAsOnOne) {
    std::string text = sample(60);
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, tree_sitter_typescript());
    TSTree* ts = ts_parser_parse_string(parser, nullptr, text.data(),
                                        static_cast<std::uint32_t>(text.size()));
    Tree one, several, deep;
    flatten(one, ts_tree_root_node(ts), 0, 0xFFFFFFFFu);
    flatten(several, ts_tree_root_node(ts), 0, 0, 1);
    flatten(deep, ts_tree_root_node(ts), 0, 0, 7);
    expect_same(one, several, "chunks of one node");
    expect_same(one, deep, "chunks of seven nodes");
    ts_tree_delete(ts);
    ts_parser_delete(parser);
}

TEST(Flatten, FromARecentTextAsAfresh) {
    std::string text = sample(20);
    std::mt19937 rng(11);
    const std::string pieces[] = {"x", " ",  "\n", "(", ")", "{",  "}",         "'",
                                  "`", "//", "/*", "1", ";", "=>", "class A {}"};
    Parsed::forget_recent();
    Parsed::parse(text, SourceKind::TypeScript);
    for (int step = 0; step < 120; ++step) {
        std::size_t at = rng() % (text.size() + 1);
        std::size_t cut = rng() % 3 == 0 ? std::min<std::size_t>(rng() % 12, text.size() - at) : 0;
        text.replace(at, cut, rng() % 4 == 0 ? "" : pieces[rng() % std::size(pieces)]);
        Parsed again = Parsed::parse(text, SourceKind::TypeScript);
        Parsed::forget_recent();
        Parsed fresh = Parsed::parse(text, SourceKind::TypeScript);
        expect_same(fresh.tree(), again.tree(), "after step " + std::to_string(step));
        ASSERT_EQ(fresh.diagnostics().size(), again.diagnostics().size());
        if (HasFatalFailure())
            return;
    }
}

} // namespace
