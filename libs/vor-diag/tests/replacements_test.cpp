// Edit application: order, duplicates, overlaps, range and character checks.
#include <gtest/gtest.h>

#include "vor_diag/fixes.hpp"

using namespace vor::diag;

namespace {

// Checks apply_replacements, which takes a text and Replacement edits (new text, start byte, end
// byte) and returns the edited text with the number of edits it applied. The table covers
// duplicates, same-range conflicts, overlapping and touching edits, and insertions at one offset.
// It also covers offsets past the text, reversed, or inside a multi-byte UTF-8 character: each
// such edit is skipped and the others still apply. The second test repeats the insertion ordering
// with thirty edits at one offset.
TEST(ApplyReplacements, Cases) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Replacement> edits;
        std::string want;
        std::size_t applied;
    };
    // For overlaps, X 1..4 and Y 3..5 keep Y, giving "abc"+"Y"+"f". With equal starts, Y 1..4
    // beats X 1..2, giving "a"+"Y"+"ef". Touching edits 1..3 and 3..5 do not overlap, so both
    // count.
    const Case cases[] = {
        {"nothing", "abc", {}, "abc", 0},
        {"one", "abc", {{"X", 1, 2}}, "aXc", 1},
        {"exact duplicates apply once", "abc", {{"X", 1, 2}, {"X", 1, 2}}, "aXc", 1},
        {"same range, other text: the earlier wins", "abc", {{"X", 1, 2}, {"Y", 1, 2}}, "aXc", 1},
        {"two insertions: the later lands in front", "abc", {{"1", 1, 1}, {"2", 1, 1}}, "a21bc", 2},
        {"overlap: the larger start wins", "abcdef", {{"X", 1, 4}, {"Y", 3, 5}}, "abcYf", 1},
        {"overlap: equal starts, the larger end wins",
         "abcdef",
         {{"X", 1, 2}, {"Y", 1, 4}},
         "aYef",
         1},
        {"touching edits both apply", "abcdef", {{"X", 1, 3}, {"Y", 3, 5}}, "aXYf", 2},
        {"end past the text", "abc", {{"X", 2, 4}}, "abc", 0},
        {"start after end", "abc", {{"X", 2, 1}}, "abc", 0},
        {"start inside a character", "a\xC3\xA9z", {{"X", 2, 3}}, "a\xC3\xA9z", 0},
        {"end inside a character", "a\xC3\xA9z", {{"X", 0, 2}}, "a\xC3\xA9z", 0},
        {"whole character", "a\xC3\xA9z", {{"e", 1, 3}}, "aez", 1},
        {"the rest still applies", "abc", {{"X", 5, 6}, {"Y", 0, 1}}, "Ybc", 1},
        {"insertion at the end", "abc", {{"!", 3, 3}}, "abc!", 1},
        {"empty text", "", {{"x", 0, 0}}, "x", 1},
        {"order of input does not matter",
         "abcdef",
         {{"1", 0, 1}, {"3", 4, 5}, {"2", 2, 3}},
         "1b2d3f",
         3},
    };
    for (const auto& c : cases) {
        auto [text, applied] = apply_replacements(c.text, c.edits);
        EXPECT_EQ(text, c.want) << c.name;
        EXPECT_EQ(applied, c.applied) << c.name;
    }
}

TEST(ApplyReplacements, ManyEditsKeepTheirStableOrder) {
    // More than 20 entries: insertions at one offset still come out last-in-front.
    std::vector<Replacement> edits;
    std::string want;
    // Every edit inserts at offset 1, and want is built by prepending. The last edit, i=29 giving
    // 'a'+3='d', therefore ends up first, right after "X".
    for (int i = 0; i < 30; ++i) {
        edits.push_back({std::string(1, static_cast<char>('a' + (i % 26))), 1, 1});
        want.insert(want.begin(), static_cast<char>('a' + (i % 26)));
    }
    auto [text, applied] = apply_replacements("XY", edits);
    EXPECT_EQ(text, "X" + want + "Y");
    EXPECT_EQ(applied, 30u);
}

} // namespace
