/*
 * Tests diff_lines, which splits both texts into lines that keep their terminators and returns
 * runs in text order. Each run is a kind with an old index and count and a new index and count.
 * The runs must cover both texts end to end, equal runs must hold equal lines, and the number of
 * equal lines must match a longest common subsequence. The result is optional: a deadline that has
 * passed gives none. Inputs with a shared head and tail but millions of differing lines must still
 * finish as one replacement.
 */
#include "vor_diag/line_diff.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using vor::diag::diff_lines;
using vor::diag::DiffRun;
using Kind = vor::diag::DiffRun::Kind;

TEST(LineDiff, SplitKeepsTerminators) {
    using V = std::vector<std::string_view>;
    // Empty text is one empty line, and a text ending in "\n" has an empty line after it, so "a\n"
    // is two lines; "\r\n" stays with its line.
    EXPECT_EQ(vor::diag::split_keeping_newlines(""), V{""});
    EXPECT_EQ(vor::diag::split_keeping_newlines("a\nb"), (V{"a\n", "b"}));
    EXPECT_EQ(vor::diag::split_keeping_newlines("a\n"), (V{"a\n", ""}));
    EXPECT_EQ(vor::diag::split_keeping_newlines("a\r\nb"), (V{"a\r\n", "b"}));
}

TEST(LineDiff, RunsInTextOrder) {
    struct Case {
        const char* name;
        std::string old_text, new_text;
        std::vector<DiffRun> runs;
    };
    // The fields are kind, old index, old count, new index, new count: an insert has an old count
    // of 0 and a delete a new count of 0. Because "" is one empty line, "all new" is a replacement
    // of that line by two, not an insert.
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
    // 20,000 lines plus the empty line after the final "\n" make 20,001. Every seventh line from 0
    // to 19,999 is changed, 2,858 lines, and all of them must sit inside replace runs.
    EXPECT_EQ(old_total, 20001u);
    EXPECT_EQ(replaced, 2858u);
}

namespace {

// The length of a longest common subsequence of two lists of lines (the textbook table).
std::size_t lcs_length(const std::vector<std::string_view>& a,
                       const std::vector<std::string_view>& b) {
    // t[i][j] is the longest common subsequence of a from i and b from j. The table is filled from
    // the ends so each cell reads cells already set; the extra row and column hold zeros.
    std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
    return t[0][0];
}

} // namespace

// On random texts of a few distinct lines (many ties between equally short scripts): the runs
// cover both texts in order, their equal lines are equal, and no script is shorter.
TEST(LineDiff, ShortestScriptOnRandomTexts) {
    // A fixed seed gives the same 400 rounds on every run. The pieces include "a" with no newline
    // and a bare "\n", so lines can look alike yet differ in their terminator.
    std::uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    const char* pieces[] = {"a\n", "b\n", "c\n", "\n", "a", "d\n"};
    for (int round = 0; round < 400; ++round) {
        std::string a, b;
        for (unsigned n = next() % 14; n > 0; --n)
            a += pieces[next() % 6];
        for (unsigned n = next() % 14; n > 0; --n)
            b += pieces[next() % 6];
        auto la = vor::diag::split_keeping_newlines(a), lb = vor::diag::split_keeping_newlines(b);
        auto runs = diff_lines(a, b);
        // i and j follow the runs through both texts, so each run must start where the last one
        // ended. The total of equal lines must equal the LCS length, so no script has fewer
        // inserted and deleted lines.
        std::size_t i = 0, j = 0, equal = 0;
        for (const DiffRun& r : runs) {
            ASSERT_EQ(r.old_index, i) << a << "|" << b;
            ASSERT_EQ(r.new_index, j) << a << "|" << b;
            if (r.kind == Kind::Equal) {
                ASSERT_EQ(r.old_count, r.new_count);
                for (std::size_t k = 0; k < r.old_count; ++k)
                    ASSERT_EQ(la[i + k], lb[j + k]) << a << "|" << b;
                equal += r.old_count;
            }
            i += r.old_count;
            j += r.new_count;
        }
        ASSERT_EQ(i, la.size());
        ASSERT_EQ(j, lb.size());
        EXPECT_EQ(equal, lcs_length(la, lb)) << a << "|" << b;
    }
}

// Texts whose line counts differ by millions: the part between their common first and last
// lines is one replacement, found without diffing it line by line.
TEST(LineDiff, HugeDifferenceInLineCountsIsOneReplacement) {
    // The single line has 4,000,002 characters. The other text is "[\n", two million "1,\n" lines
    // and "]", which is 2,000,002 lines, and no line is shared.
    std::string one_line = "[" + std::string(4'000'000, '1') + "]";
    std::string many = "[\n";
    for (int i = 0; i < 2'000'000; ++i)
        many += "1,\n";
    many += "]";
    EXPECT_EQ(diff_lines(one_line, many),
              (std::vector<DiffRun>{{Kind::Replace, 0, 1, 0, 2'000'002}}));
    std::string head = "a\nb\n";
    // With "a\nb\n" before and "\nz" after, the two head lines and the last line "z" are equal
    // runs and the middle is one replacement.
    EXPECT_EQ(diff_lines(head + one_line + "\nz", head + many + "\nz"),
              (std::vector<DiffRun>{{Kind::Equal, 0, 2, 0, 2},
                                    {Kind::Replace, 2, 1, 2, 2'000'002},
                                    {Kind::Equal, 3, 1, 2'000'004, 1}}));
}

// A deadline that has passed: no runs.
TEST(LineDiff, NoneAfterTheDeadline) {
    // A negative duration makes the deadline already past, so the diff gives up and returns none;
    // a null deadline means no limit.
    const vor::lint_limits::Deadline passed(std::chrono::milliseconds(-1));
    std::string a, b;
    for (int i = 0; i < 5000; ++i) {
        a += "line " + std::to_string(i) + "\n";
        b += "line " + std::to_string(i % 3 ? i : -i) + "\n";
    }
    EXPECT_FALSE(diff_lines(a, b, &passed).has_value());
    EXPECT_TRUE(diff_lines(a, b, nullptr).has_value());
}
