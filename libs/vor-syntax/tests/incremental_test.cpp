// The incremental analyzer: every update must give the lines a fresh analyzer gives, and every
// window of lines the rows a highlight of the whole text gives.
#include <gtest/gtest.h>

#include "print.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "vor_syntax/diagnostics.hpp"
#include "vor_syntax/grammar.hpp"
#include "vor_syntax/incremental.hpp"

using namespace vor::syntax;
using namespace vor::syntax::incremental;
using vor::core::Language;

namespace {

std::string read_sample(const std::string& name) {
    std::ifstream in(std::string(VOR_SYNTAX_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every line of the analyzer's text, highlighted.
StyledLines all_lines(const IncrementalAnalyzer& a) {
    auto h = a.highlight({0, a.starts().size()});
    EXPECT_TRUE(h);
    return h ? h->lines() : StyledLines{};
}

StyledLines fresh(Language language, const std::string& text) {
    auto a = IncrementalAnalyzer::create(language);
    EXPECT_TRUE(a);
    EXPECT_TRUE(a->update(text).parsed);
    return all_lines(*a);
}

// Lines [first, end) of `lines`.
StyledLines slice(const StyledLines& lines, std::size_t first, std::size_t end) {
    return StyledLines(lines.begin() + static_cast<std::ptrdiff_t>(first),
                       lines.begin() + static_cast<std::ptrdiff_t>(end));
}

// Moves a byte offset back to the start of the character it falls in.
std::size_t boundary(const std::string& s, std::size_t i) {
    while (i > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        --i;
    return i;
}

// One random edit of the kinds a user makes while typing.
std::string random_edit(const std::string& text, std::mt19937& rng) {
    auto pick = [&](std::size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    const std::size_t at = boundary(text, pick(text.size() + 1));
    std::string t = text;
    static const char* typed[] = {"x", "1", " ", ";", "(",  ")", "{", "}", "\"",
                                  "'", "é", "€", "😀", "\n", ".", "=", "#", "<"};
    static const char* openers[] = {"/*", "\"", "'", "`", "\"\"\"", "<!--", "```", "#", "//"};
    switch (pick(8)) {
    case 0:
    case 1: // a typed character
        t.insert(at, typed[pick(std::size(typed))]);
        break;
    case 2: { // a deleted character
        if (at < t.size()) {
            std::size_t end = at + 1;
            while (end < t.size() && (static_cast<unsigned char>(t[end]) & 0xC0) == 0x80)
                ++end;
            t.erase(at, end - at);
        }
        break;
    }
    case 3: { // an inserted line
        std::size_t line_start = t.rfind('\n', at == 0 ? 0 : at - 1);
        line_start = (line_start == std::string::npos || at == 0) ? 0 : line_start + 1;
        t.insert(line_start, "let q = \"ü\" + 42; // new\n");
        break;
    }
    case 4: { // a deleted line
        std::size_t s = t.rfind('\n', at == 0 ? 0 : at - 1);
        s = (s == std::string::npos || at == 0) ? 0 : s + 1;
        std::size_t e = t.find('\n', at);
        t.erase(s, e == std::string::npos ? std::string::npos : e - s + 1);
        break;
    }
    case 5: // an opened comment or string
        t.insert(at, openers[pick(std::size(openers))]);
        break;
    case 6: { // a replaced word next to multi-byte characters
        std::size_t end = boundary(t, std::min(t.size(), at + pick(12)));
        t.replace(at, end - at, "ä€");
        break;
    }
    case 7: // a pasted block
        t.insert(at, "{\n  x();\n}\n");
        break;
    }
    return t;
}

// The tree as an S-expression, to tell whether two parses of one text agree.
std::string tree_string(const TSTree* tree) {
    char* s = ts_node_string(ts_tree_root_node(tree));
    std::string out(s);
    std::free(s);
    return out;
}

// Every line of `lines` outside the update's changed lines has the row the line it came from had
// in `before` (the previous text's lines, `prefix_row` the line where the texts start to differ).
void expect_unchanged_lines_kept(const StyledLines& before, const StyledLines& lines,
                                 const std::vector<vor::core::render::LineWindow>& changed,
                                 std::size_t prefix_row, const std::string& old_text,
                                 const std::string& text) {
    auto line_text = [](const std::string& t, std::size_t n) {
        const auto starts = line_starts(t);
        const std::size_t end = n + 1 < starts.size() ? starts[n + 1] - 1 : t.size();
        return t.substr(starts[n], end - starts[n]);
    };
    const auto delta =
        static_cast<std::ptrdiff_t>(lines.size()) - static_cast<std::ptrdiff_t>(before.size());
    std::size_t span = 0;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        while (span < changed.size() && changed[span].end() <= line)
            ++span;
        if (span < changed.size() && changed[span].first <= line)
            continue;
        const auto from = line < prefix_row ? static_cast<std::ptrdiff_t>(line)
                                            : static_cast<std::ptrdiff_t>(line) - delta;
        ASSERT_GE(from, 0) << "line " << line;
        ASSERT_LT(static_cast<std::size_t>(from), before.size()) << "line " << line;
        EXPECT_EQ(lines[line], before[static_cast<std::size_t>(from)])
            << "line " << line << " is outside the changed lines but its colours changed: \""
            << line_text(text, line) << "\" was \""
            << line_text(old_text, static_cast<std::size_t>(from)) << "\"";
    }
}

// The line of `text` that holds byte `offset`.
std::size_t row_of(const std::string& text, std::size_t offset) {
    return static_cast<std::size_t>(
        std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// After every edit of a random session, windows of lines at random equal the same rows of the
// whole text's highlight, lines outside the changed lines keep the rows they had, and the whole
// text equals a fresh analyzer's lines whenever the fresh parse builds the same tree (after edits
// into broken text, error recovery may build a different tree than a fresh parse).
TEST(Incremental, EveryUpdateMatchesAFreshAnalyzerAndEveryWindowTheWholeText) {
    const std::pair<const char*, Language> files[] = {
        {"sample.ts", Language::TypeScript}, {"sample.py", Language::Python},
        {"sample.cpp", Language::Cpp},       {"sample.json", Language::Json},
        {"sample.rs", Language::Rust},       {"sample.md", Language::Markdown},
    };
    for (const auto& [name, language] : files) {
        for (unsigned seed : {12345u, 2024u}) {
            SCOPED_TRACE(std::string(name) + " seed " + std::to_string(seed));
            std::string text = read_sample(name);
            ASSERT_FALSE(text.empty());
            std::mt19937 rng(seed);
            auto analyzer = IncrementalAnalyzer::create(language);
            ASSERT_TRUE(analyzer);
            ASSERT_TRUE(analyzer->update(text).parsed);
            int compared = 0;
            StyledLines previous = all_lines(*analyzer);
            for (int step = 0; step < 40; ++step) {
                const std::string old_text = text;
                text = step == 22 ? std::string() : random_edit(text, rng); // one delete-all
                if (step == 23)
                    text = read_sample(name);
                auto got = analyzer->update(text);
                ASSERT_TRUE(got.parsed);
                const auto starts = line_starts(text);
                ASSERT_EQ(analyzer->starts(), starts);
                const StyledLines whole = all_lines(*analyzer);
                ASSERT_EQ(whole.size(), starts.size());
                // Only a replaced text (the delete-all) has nothing to compare with.
                ASSERT_EQ(got.changed.has_value(), step != 22) << "step " << step;
                if (got.changed) {
                    const std::size_t p =
                        std::mismatch(old_text.begin(),
                                      old_text.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                             old_text.size(), text.size())),
                                      text.begin())
                            .second -
                        text.begin();
                    expect_unchanged_lines_kept(previous, whole, *got.changed, row_of(text, p),
                                                old_text, text);
                }
                previous = whole;
                for (int w = 0; w < 4; ++w) {
                    const std::size_t first =
                        std::uniform_int_distribution<std::size_t>(0, starts.size() - 1)(rng);
                    const std::size_t count =
                        std::uniform_int_distribution<std::size_t>(1, 12)(rng);
                    const std::size_t end = std::min(first + count, starts.size());
                    auto window = analyzer->highlight({first, count});
                    ASSERT_TRUE(window);
                    EXPECT_EQ(window->first_line(), first);
                    ASSERT_EQ(window->lines(), slice(whole, first, end))
                        << "step " << step << " lines " << first << "+" << count << "\n"
                        << text;
                }
                auto fresh_analyzer = IncrementalAnalyzer::create(language);
                auto want = fresh_analyzer->update(text);
                ASSERT_TRUE(want.parsed);
                if (tree_string(analyzer->tree()) != tree_string(fresh_analyzer->tree()))
                    continue;
                ++compared;
                ASSERT_EQ(whole, all_lines(*fresh_analyzer)) << "step " << step << "\n" << text;
                ASSERT_EQ(got.diagnostics, want.diagnostics) << "step " << step;
            }
            EXPECT_GT(compared, 20);
        }
    }
}

// Windows over texts whose tokens run across lines (block comments, strings, fenced blocks) and
// start above the window or end below it, across edits that open and close such a token above
// the window: every window gives the rows the whole text gives, by both highlighting rules.
TEST(Incremental, WindowsOverTokensThatCrossLinesEqualTheWholeText) {
    struct Case {
        Language language;
        std::vector<std::string> texts; // analysed in turn, by one analyzer
    };
    const Case cases[] = {
        {Language::C,
         {"int a;\n/* one\n two\n three */ int b = 1;\nint c = 2;\n",
          "int a;\n/* one\n two\n three  int b = 1;\nint c = 2;\n",
          "/* int a;\n/* one\n two\n three */ int b = 1;\nint c = 2;\n"}},
        {Language::JavaScript,
         {"const s = `a\n${b}\nc`;\nlet d = 4;\n", "const s = `a\n${b}\nc;\nlet d = 4;\n",
          "const f =\n  function () {};\nconst g =\n  5;\n"}},
        {Language::TypeScript,
         {"/**\n * doc\n */\nexport function f(x: number): string {\n  return `${x}\n`;\n}\n",
          "/**\n * doc\n \nexport function f(x: number): string {\n  return `${x}\n`;\n}\n"}},
        {Language::Python,
         {"x = \"\"\"a\nb\n\"\"\"\ndef f():\n    return 1\n",
          "x = \"\"\"a\nb\n\ndef f():\n    return 1\n", "@d\ndef f():\n    pass\n"}},
        {Language::Rust,
         {"/* a /* nested */\n still */ fn main() {\n    let s = r#\"x\ny\"#;\n}\n",
          "/* a /* nested \n still */ fn main() {\n    let s = r#\"x\ny\"#;\n}\n"}},
        {Language::Go, {"package main\n\nvar s = `one\ntwo\nthree`\nfunc f() int { return 1 }\n"}},
        {Language::Markdown,
         {"# T\n\n```js\nlet a = 1;\nlet b = 2;\n```\n\ntext\n", "# T\n\n```js\nlet a = 1;\n"}},
        {Language::Html, {"<p>\n<!-- one\ntwo -->\n<b class=\"x\">y</b>\n</p>\n"}},
        {Language::Css, {"a {\n  /* one\n  two */\n  color: red;\n}\n"}},
        {Language::Yaml, {"a: |\n  one\n  two\nb: 'c'\n# end\n"}},
        {Language::Json, {"{\n  \"a\": [\n    1,\n    true\n  ],\n  \"b\": \"c\"\n}\n"}},
    };
    for (const auto& c : cases) {
        auto analyzer = IncrementalAnalyzer::create(c.language);
        ASSERT_TRUE(analyzer);
        for (const auto& text : c.texts) {
            SCOPED_TRACE(text);
            ASSERT_TRUE(analyzer->update(text).parsed);
            const StyledLines whole = all_lines(*analyzer);
            ASSERT_EQ(whole, fresh(c.language, text));
            auto whole_text_rule = SyntaxHighlighter::for_source(c.language, text);
            ASSERT_TRUE(whole_text_rule);
            const std::size_t n = whole.size();
            for (std::size_t first = 0; first < n; ++first) {
                for (std::size_t end = first + 1; end <= n; ++end) {
                    const vor::core::render::LineWindow window{first, end - first};
                    auto incremental = analyzer->highlight(window);
                    ASSERT_TRUE(incremental);
                    EXPECT_EQ(incremental->lines(), slice(whole, first, end))
                        << "lines " << first << " to " << end;
                    auto windowed = SyntaxHighlighter::for_source(c.language, text, window);
                    ASSERT_TRUE(windowed);
                    EXPECT_EQ(windowed->lines(), slice(whole_text_rule->lines(), first, end))
                        << "lines " << first << " to " << end << ", whole-text rule";
                }
            }
            // A window past the last line holds nothing; one reaching past it is cut there.
            auto past = analyzer->highlight({n + 3, 5});
            ASSERT_TRUE(past);
            EXPECT_TRUE(past->lines().empty());
            auto tail = analyzer->highlight({n - 1, 100});
            ASSERT_TRUE(tail);
            EXPECT_EQ(tail->lines(), slice(whole, n - 1, n));
        }
    }
}

// Edits that change how lines outside the edited ones are coloured: each update must give
// the lines of a fresh analyzer.
TEST(Incremental, EditsRecolourOtherLinesWhoseMatchChanged) {
    struct Case {
        Language language;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {Language::TypeScript,
         {"const f =\n  function () {};\n", "const f =\n  5;\n", "const f =\n  () => 1;\n",
          "const f =\n  function () {};\n"}},
        {Language::JavaScript,
         {"let g =\n\n  async function () {}\nlet h = 1\n", "let g =\n\n  4\nlet h = 1\n"}},
        {Language::Python, {"@decorator\ndef f():\n    pass\n", "@decorator\nx = 1\n"}},
    };
    for (const auto& c : cases) {
        auto a = IncrementalAnalyzer::create(c.language);
        ASSERT_TRUE(a);
        for (const auto& text : c.texts) {
            ASSERT_TRUE(a->update(text).parsed);
            EXPECT_EQ(all_lines(*a), fresh(c.language, text)) << text;
        }
    }
}

// Which lines an update says may have changed colour: the edited line alone for a small edit, every
// line a newly opened token swallows, none for the same text, and no answer without a tree of the
// previous text to compare with.
TEST(Incremental, ChangedLinesAreTheEditedOnesAndThoseWhoseSyntaxChanged) {
    using W = vor::core::render::LineWindow;
    struct Case {
        const char* name;
        Language language;
        std::string before, after;
        std::optional<std::vector<W>> changed;
    };
    const std::string c_text = "int a = 1;\nint b = 2;\nint c = 3;\n/* end */\nint d = 4;\n";
    const Case cases[] = {
        {"a character typed", Language::C, c_text,
         "int a = 1;\nint b = 27;\nint c = 3;\n/* end */\nint d = 4;\n", std::vector<W>{{1, 1}}},
        {"the same text", Language::C, c_text, c_text, std::vector<W>{}},
        {"a comment opened swallows the lines to its end", Language::C, c_text,
         "int a = 1;\nint b = 2; /*\nint c = 3;\n/* end */\nint d = 4;\n", std::vector<W>{{1, 3}}},
        {"the comment closed again", Language::C,
         "int a = 1;\nint b = 2; /*\nint c = 3;\n/* end */\nint d = 4;\n",
         "int a = 1;\nint b = 2; /**/\nint c = 3;\n/* end */\nint d = 4;\n",
         std::vector<W>{{1, 3}}},
        {"a line break at a line's end", Language::C, c_text,
         "int a = 1;\n\nint b = 2;\nint c = 3;\n/* end */\nint d = 4;\n", std::vector<W>{{0, 2}}},
        {"a replaced text", Language::C, c_text, "x;\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = IncrementalAnalyzer::create(c.language);
        ASSERT_TRUE(a);
        const auto first = a->update(c.before);
        ASSERT_TRUE(first.parsed);
        EXPECT_FALSE(first.changed); // nothing before the first text
        const auto got = a->update(c.after);
        ASSERT_TRUE(got.parsed);
        ASSERT_EQ(got.changed.has_value(), c.changed.has_value());
        if (c.changed) {
            ASSERT_EQ(got.changed->size(), c.changed->size());
            for (std::size_t i = 0; i < c.changed->size(); ++i)
                EXPECT_EQ((*got.changed)[i], (*c.changed)[i]) << "span " << i;
        }
    }
}

TEST(Incremental, FirstUpdateReportsAllErrors) {
    const std::string text = "int f() {\n  int x = 1\n  return x\n}\n";
    auto a = IncrementalAnalyzer::create(Language::C);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->text().empty());
    EXPECT_FALSE(a->highlight({0, 1})); // nothing parsed yet
    auto r = a->update(text);
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(all_lines(*a).size(), 5u);
    EXPECT_EQ(r.diagnostics, diagnostics_source(Language::C, text));
    EXPECT_EQ(r.diagnostics.size(), 2u);
    // The same text again gives the same lines and diagnostics.
    const StyledLines lines = all_lines(*a);
    auto again = a->update(text);
    EXPECT_EQ(all_lines(*a), lines);
    EXPECT_EQ(again.diagnostics, r.diagnostics);
}

TEST(Incremental, EditsKeepTheLinesOfTheNewText) {
    struct Step {
        std::string text;
        std::vector<std::vector<StyleRange>> expected;
    };
    const auto K = StyleRole::Keyword, N = StyleRole::Number, P = StyleRole::Punctuation,
               C = StyleRole::Comment;
    const Step steps[] = {
        {"x = 1\ny = 2\n", {{{2, 3, P}, {4, 5, N}}, {{2, 3, P}, {4, 5, N}}, {}}},
        // Typing at the end of a line.
        {"x = 12\ny = 2\n", {{{2, 3, P}, {4, 6, N}}, {{2, 3, P}, {4, 5, N}}, {}}},
        // A line break in the middle of a line: later lines shift by one.
        {"x = 12\nreturn\ny = 2\n",
         {{{2, 3, P}, {4, 6, N}}, {{0, 6, K}}, {{2, 3, P}, {4, 5, N}}, {}}},
        // An opened comment on the first line: one comment, the rest unchanged.
        {"x = 12 # é\nreturn\ny = 2\n",
         {{{2, 3, P}, {4, 6, N}, {7, 10, C}}, {{0, 6, K}}, {{2, 3, P}, {4, 5, N}}, {}}},
        // Deleting everything: one empty line.
        {"", {{}}},
    };
    auto a = IncrementalAnalyzer::create(Language::Python);
    ASSERT_TRUE(a);
    for (const auto& s : steps) {
        ASSERT_TRUE(a->update(s.text).parsed);
        EXPECT_EQ(all_lines(*a), s.expected) << s.text;
    }
}

TEST(Incremental, CaptureWalkLetsTheLastCaptureOfANodeDecide) {
    const std::string text = "foo(bar)";
    const TSLanguage* js = ts_language(Language::JavaScript);
    std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(),
                                                                  ts_parser_delete);
    ts_parser_set_language(parser.get(), js);
    std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
        ts_parser_parse_string(parser.get(), nullptr, text.data(),
                               static_cast<uint32_t>(text.size())),
        ts_tree_delete);
    const auto starts = line_starts(text);
    struct Case {
        const char* query;
        std::vector<StyleRange> expected;
    };
    const Case cases[] = {
        // The second capture of a node decides, also when it has no role.
        {"(identifier) @variable (identifier) @keyword",
         {{0, 3, StyleRole::Keyword}, {4, 7, StyleRole::Keyword}}},
        {"(identifier) @keyword (identifier) @variable", {}},
        // A leading part of a recognised name matches on this path.
        {"(identifier) @constant", {{0, 3, StyleRole::Number}, {4, 7, StyleRole::Number}}},
        // Nested nodes: the later capture paints over the earlier one.
        {"(call_expression) @string (arguments) @punctuation",
         {{0, 3, StyleRole::String}, {3, 8, StyleRole::Punctuation}}},
    };
    for (const auto& c : cases) {
        auto q = Query::compile(js, c.query);
        ASSERT_TRUE(q.ok()) << c.query;
        auto lines = capture_walk(*q.value(), tree.get(), text, starts, 0, 0);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.expected) << c.query;
    }
}

TEST(Incremental, PlainTextHasNoAnalyzer) {
    EXPECT_FALSE(IncrementalAnalyzer::create(Language::PlainText));
}

} // namespace
