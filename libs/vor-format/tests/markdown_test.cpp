// The Markdown formatter's style, case by case: the fixtures in tests/markdown/*.txt, then deep
// nesting. (Inputs a fixture file cannot hold, such as CR line ends, are in format_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "vor_format/markdown.hpp"

namespace fs = std::filesystem;

namespace {

struct Case {
    std::string where; // file and title
    std::string input;
    std::string output;
};

std::vector<std::string> read_lines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to; ++i)
        s += lines[i] + "\n";
    return s;
}

// A fixture file: a title between two lines of 80 '=', the input, a line of 80 '-', the expected
// output; blank lines after an output only separate it from the next case.
std::vector<Case> read_cases(const fs::path& file) {
    const std::string title_rule(80, '='), output_rule(80, '-');
    const auto lines = read_lines(file);
    std::vector<Case> cases;
    std::size_t i = 0;
    while (i < lines.size() && lines[i] != title_rule)
        ++i;
    while (i + 2 < lines.size()) {
        Case c;
        c.where = file.filename().string() + ": " + lines[i + 1];
        EXPECT_EQ(lines[i + 2], title_rule) << c.where;
        std::size_t input = i + 3, rule = input;
        while (rule < lines.size() && lines[rule] != output_rule)
            ++rule;
        std::size_t next = rule + 1;
        while (next < lines.size() && lines[next] != title_rule)
            ++next;
        std::size_t end = next;
        while (end > rule + 1 && lines[end - 1].empty())
            --end;
        c.input = joined(lines, input, rule);
        c.output = joined(lines, std::min(rule + 1, lines.size()), end);
        cases.push_back(std::move(c));
        i = next;
    }
    return cases;
}

std::string repeat(const std::string& piece, int n) {
    std::string s;
    s.reserve(piece.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

} // namespace

TEST(MarkdownStyle, Fixtures) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(VOR_MARKDOWN_CASES))
        if (entry.path().extension() == ".txt")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    std::size_t count = 0;
    for (const auto& file : files) {
        for (const Case& c : read_cases(file)) {
            ++count;
            auto out = vor::format::markdown::format(c.input);
            ASSERT_TRUE(out.ok()) << c.where << ": " << out.error();
            EXPECT_EQ(*out, c.output) << c.where;
            // Text in the style comes back as it is.
            auto again = vor::format::markdown::format(c.output);
            ASSERT_TRUE(again.ok()) << c.where << ": " << again.error();
            EXPECT_EQ(*again, c.output) << c.where << " (formatted twice)";
        }
    }
    EXPECT_GT(count, 0u);
}

// Nesting costs the writer heap, never stack: 100,000 levels of quotes, lists and emphasis
// format, and come back in the style. (Texts the formatter changes are also parsed and rendered
// again to be checked, and other markers take the same path: fewer levels of them keep the
// sanitizer build's time down.)
TEST(MarkdownStyle, DeepNesting) {
    const int deep = 100'000, less = 10'000;
    const struct {
        const char* name;
        std::function<std::string()> input;
        std::function<std::string()> output;
    } cases[] = {
        {"quotes", [&] { return repeat("> ", deep) + "x\n"; },
         [&] { return repeat("> ", deep) + "x\n"; }},
        {"quotes without blanks", [&] { return repeat(">", less) + " x\n"; },
         [&] { return repeat("> ", less) + "x\n"; }},
        {"lists", [&] { return repeat("- ", deep) + "x\n"; },
         [&] { return repeat("- ", deep) + "x\n"; }},
        {"lists of another marker", [&] { return repeat("* ", less) + "x\n"; },
         [&] { return repeat("- ", less) + "x\n"; }},
        {"ordered lists", [&] { return repeat("1) ", less) + "x\n"; },
         [&] { return repeat("1) ", less) + "x\n"; }},
        {"emphasis", [&] { return repeat("*", deep) + "a" + repeat("*", deep) + "\n"; },
         [&] { return repeat("*", deep) + "a" + repeat("*", deep) + "\n"; }},
        {"links", [&] { return repeat("[", less) + "a" + repeat("](u)", less) + "\n"; },
         [&] { return repeat("[", less) + "a" + repeat("](u)", less) + "\n"; }},
        // Items nested line by line, each under its parent's text.
        {"items over lines",
         [] {
             std::string s;
             for (int i = 0; i < 500; ++i)
                 s += std::string(static_cast<std::size_t>(4 * i), ' ') + "* a\n";
             return s;
         },
         [] {
             std::string s;
             for (int i = 0; i < 500; ++i)
                 s += std::string(static_cast<std::size_t>(2 * i), ' ') + "- a\n";
             return s;
         }},
    };
    for (const auto& c : cases) {
        auto out = vor::format::markdown::format(c.input());
        ASSERT_TRUE(out.ok()) << c.name << ": " << out.error();
        EXPECT_TRUE(*out == c.output()) << c.name << ": " << out->substr(0, 200);
    }
}

// Lazy continuation lines take their containers' prefixes; under thousands of quotes that
// multiplies the text, and formatting stops with a message instead.
TEST(MarkdownStyle, RefusesToMultiplyTheText) {
    std::string text = repeat("> ", 5000) + "x\n" + repeat("y\n", 5000);
    auto out = vor::format::markdown::format(text);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), "formatting would make this document many times longer; not formatted");
    // A few levels of the same are fine.
    auto shallow = vor::format::markdown::format(repeat("> ", 3) + "x\n" + repeat("y\n", 5000));
    ASSERT_TRUE(shallow.ok()) << shallow.error();
    EXPECT_EQ(*shallow, "> > > x\n" + repeat("> > > y\n", 5000));
}
