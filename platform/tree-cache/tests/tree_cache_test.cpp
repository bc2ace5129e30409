// The edit found between two texts, and trees parsed from a predecessor that equal trees
// parsed afresh.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>

#include "vor/tree_cache.hpp"
#include "vor_treesitter/grammars.h"

using namespace vor::tree_cache;

namespace {

std::string sexp(TSTree* tree) {
    char* s = ts_node_string(ts_tree_root_node(tree));
    std::string out(s);
    std::free(s);
    return out;
}

TEST(EditBetween, CommonPrefixAndSuffix) {
    struct Case {
        const char* before;
        const char* after;
        std::uint32_t start, old_end, new_end;
        TSPoint start_point, old_end_point, new_end_point;
    };
    const Case cases[] = {
        {"abc", "abc", 3, 3, 3, {0, 3}, {0, 3}, {0, 3}},
        {"abc", "abXc", 2, 2, 3, {0, 2}, {0, 2}, {0, 3}},
        {"a\nbc\nd", "a\nb\nd", 3, 4, 3, {1, 1}, {1, 2}, {1, 1}},
        {"x = 1\n", "x = 1\ny = 2\n", 6, 6, 12, {1, 0}, {1, 0}, {2, 0}},
        // A repeated character: the prefix takes what it can, the suffix only the rest.
        {"aaaa", "aaa", 3, 4, 3, {0, 3}, {0, 4}, {0, 3}},
        {"", "new", 0, 0, 3, {0, 0}, {0, 0}, {0, 3}},
        {"old\n", "", 0, 4, 0, {0, 0}, {1, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        TSInputEdit e = edit_between(c.before, c.after);
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        EXPECT_EQ(e.start_byte, c.start);
        EXPECT_EQ(e.old_end_byte, c.old_end);
        EXPECT_EQ(e.new_end_byte, c.new_end);
        EXPECT_EQ(e.start_point.row, c.start_point.row);
        EXPECT_EQ(e.start_point.column, c.start_point.column);
        EXPECT_EQ(e.old_end_point.row, c.old_end_point.row);
        EXPECT_EQ(e.old_end_point.column, c.old_end_point.column);
        EXPECT_EQ(e.new_end_point.row, c.new_end_point.row);
        EXPECT_EQ(e.new_end_point.column, c.new_end_point.column);
    }
}

TEST(TreeCache, ParsesFromAPredecessorAsIfAfresh) {
    TreeCache cache(tree_sitter_python());
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "def f" + std::to_string(i) + "(a, b=1):\n    return [a + b for a in range(" +
                std::to_string(i) + ")]\n\n";
    std::mt19937 rng(7);
    const std::string pieces[] = {"x", " ", "\n", "(", ")", ":", "'", "\"\"\"", "#", "1", "\t"};
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, tree_sitter_python());
    auto first = cache.parse(text);
    ASSERT_TRUE(first);
    EXPECT_FALSE(cache.last_was_incremental());
    for (int step = 0; step < 60; ++step) {
        // Insert, delete or replace a little at a random place.
        std::size_t at = rng() % (text.size() + 1);
        std::size_t cut = rng() % 3 == 0 ? std::min<std::size_t>(rng() % 8, text.size() - at) : 0;
        text.replace(at, cut, rng() % 4 == 0 ? "" : pieces[rng() % std::size(pieces)]);
        auto tree = cache.parse(text);
        ASSERT_TRUE(tree);
        EXPECT_TRUE(cache.last_was_incremental());
        TSTree* fresh = ts_parser_parse_string(parser, nullptr, text.data(),
                                               static_cast<std::uint32_t>(text.size()));
        EXPECT_EQ(sexp(tree.get()), sexp(fresh)) << "after step " << step;
        ts_tree_delete(fresh);
    }
    ts_parser_delete(parser);
}

TEST(TreeCache, KeepsAFewTextsWithinItsBudget) {
    TreeCache cache(tree_sitter_python(), 2, 1000);
    std::string a(400, 'a'), b(400, 'b'), c(400, 'c');
    cache.parse("x = '" + a + "'\n");
    cache.parse("y = '" + b + "'\n");
    cache.parse("z = '" + c + "'\n"); // the first one goes
    cache.parse("x = '" + a + "'\n");
    EXPECT_FALSE(cache.last_was_incremental());
    cache.parse("z = '" + c + "'\n");
    EXPECT_TRUE(cache.last_was_incremental());
    // A text over the budget is parsed but not kept.
    std::string big = "w = '" + std::string(2000, 'w') + "'\n";
    EXPECT_TRUE(cache.parse(big));
    cache.parse(big);
    EXPECT_FALSE(cache.last_was_incremental());
}

// tree-sitter's blocks in use, counted while a test sets the allocator below.
std::atomic<long> blocks{0};
void* counted_malloc(std::size_t n) {
    ++blocks;
    return std::malloc(n);
}
void* counted_calloc(std::size_t n, std::size_t size) {
    ++blocks;
    return std::calloc(n, size);
}
void* counted_realloc(void* p, std::size_t n) {
    if (!p)
        ++blocks;
    return std::realloc(p, n);
}
void counted_free(void* p) {
    if (p)
        --blocks;
    std::free(p);
}

// A large tree handed to delete_later is deleted in the background, and gone when
// wait_for_deletions returns; a small one is deleted at once.
TEST(DeleteLater, LargeTreesInTheBackgroundSmallOnesAtOnce) {
    ts_set_allocator(counted_malloc, counted_calloc, counted_realloc, counted_free);
    long before = blocks;
    for (int elements : {10, 60000}) {
        std::string text = "x = [";
        for (int i = 0; i < elements; ++i)
            text += std::to_string(i) + ", ";
        text += "]\n";
        TSParser* parser = ts_parser_new();
        ts_parser_set_language(parser, tree_sitter_python());
        TreePtr tree(ts_parser_parse_string(parser, nullptr, text.data(),
                                            static_cast<std::uint32_t>(text.size())));
        ts_parser_delete(parser);
        ASSERT_TRUE(tree);
        bool large = ts_node_descendant_count(ts_tree_root_node(tree.get())) >= 100000;
        EXPECT_EQ(large, elements > 10);
        EXPECT_GT(blocks, before);
        delete_later(std::move(tree));
        if (!large) {
            EXPECT_EQ(blocks, before);
        }
        wait_for_deletions();
        EXPECT_EQ(blocks, before) << elements << " elements";
    }
    ts_set_allocator(nullptr, nullptr, nullptr, nullptr);
}

} // namespace
