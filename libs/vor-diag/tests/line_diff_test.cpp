#include "vor_diag/line_diff.hpp"

#include <gtest/gtest.h>

#include <string>

using vor_diag::diff_lines;
using vor_diag::DiffRun;
using Kind = vor_diag::DiffRun::Kind;

TEST(LineDiff, SplitKeepsTerminators) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(vor_diag::split_keeping_newlines(""), V{""});
    EXPECT_EQ(vor_diag::split_keeping_newlines("a\nb"), (V{"a\n", "b"}));
    EXPECT_EQ(vor_diag::split_keeping_newlines("a\n"), (V{"a\n", ""}));
    EXPECT_EQ(vor_diag::split_keeping_newlines("a\r\nb"), (V{"a\r\n", "b"}));
}

TEST(LineDiff, RunsInTextOrder) {
    struct Case {
        const char* name;
        std::string old_text, new_text;
        std::vector<DiffRun> runs;
    };
    const Case cases[] = {
        {"same", "a\nb", "a\nb", {{Kind::Equal, 0, 2, 0, 2}}},
        {"inserted",
         "a\nb\nc",
         "a\nx\nb\nc",
         {{Kind::Equal, 0, 1, 0, 1}, {Kind::Insert, 1, 0, 1, 1}, {Kind::Equal, 1, 2, 2, 2}}},
        {"deleted",
         "a\nx\nb",
         "a\nb",
         {{Kind::Equal, 0, 1, 0, 1}, {Kind::Delete, 1, 1, 1, 0}, {Kind::Equal, 2, 1, 1, 1}}},
        {"replaced",
         "a\nx\ny\nb",
         "a\nz\nb",
         {{Kind::Equal, 0, 1, 0, 1}, {Kind::Replace, 1, 2, 1, 1}, {Kind::Equal, 3, 1, 2, 1}}},
        // The last line has no "\n": "b" and "b\n" differ.
        {"last line", "a\nb", "a\nb\nc", {{Kind::Equal, 0, 1, 0, 1}, {Kind::Replace, 1, 1, 1, 2}}},
        {"all new", "", "x\ny", {{Kind::Replace, 0, 1, 0, 2}}},
        // More old lines than new ones: the result must not come out mirrored.
        {"shorter new",
         "a\nb\nc\nd\n",
         "a\nd\n",
         {{Kind::Equal, 0, 1, 0, 1}, {Kind::Delete, 1, 2, 1, 0}, {Kind::Equal, 3, 2, 1, 2}}},
        {"longer new",
         "a\nd\n",
         "a\nb\nc\nd\n",
         {{Kind::Equal, 0, 1, 0, 1}, {Kind::Insert, 1, 0, 1, 2}, {Kind::Equal, 1, 2, 3, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(diff_lines(c.old_text, c.new_text), c.runs);
    }
}

TEST(LineDiff, LargeInputsFinish) {
    std::string a, b;
    for (int i = 0; i < 20000; ++i) {
        a += "line " + std::to_string(i) + "\n";
        b += (i % 7 == 0 ? "changed " : "line ") + std::to_string(i) + "\n";
    }
    auto runs = diff_lines(a, b);
    std::size_t replaced = 0, old_total = 0;
    for (const DiffRun& r : runs) {
        old_total += r.old_count;
        if (r.kind == Kind::Replace)
            replaced += r.old_count;
    }
    EXPECT_EQ(old_total, 20001u);
    EXPECT_EQ(replaced, 2858u);
}
