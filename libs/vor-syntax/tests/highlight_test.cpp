// Whole-text highlighting: per-language snippets and the line/column rules of the ranges.
#include <gtest/gtest.h>

#include "print.hpp"

#include <fstream>
#include <sstream>

#include "vor_core/language.hpp"
#include "vor_syntax/highlighter.hpp"
#include "vor_syntax/incremental.hpp"

using namespace vor::syntax;
using vor::core::Language;
using vor::core::render::Span;

namespace {

// The styled spans of line `i` as "role[text]" items, plain spans left out.
std::vector<std::string> styled(const SyntaxHighlighter& h, std::string_view text, std::size_t i) {
    auto starts = line_starts(text);
    std::size_t s = starts[i];
    std::size_t e = i + 1 < starts.size() ? starts[i + 1] - 1 : text.size();
    std::vector<std::string> out;
    for (const Span& span : h.line_spans(i, text.substr(s, e - s)))
        if (span.role != StyleRole::Plain)
            out.push_back(std::string(vor::core::render::role_name(span.role)) + "[" + span.text +
                          "]");
    return out;
}

// This is a linear search, which is enough for the few spans on one test line.
bool contains(const std::vector<std::string>& v, const std::string& item) {
    return std::find(v.begin(), v.end(), item) != v.end();
}

TEST(WholeText, SnippetsOfEachLanguage) {
    struct Case {
        const char* path;
        const char* text;
        std::size_t line;
        std::vector<std::string> expected; // each must appear on that line
    };
    // Each case checks that the listed items appear on the line. It checks neither their order nor
    // that other styled spans are absent.
    const Case cases[] = {
        {"a.ts",
         "let n: number = 1; // x\n",
         0,
         {"keyword[let]", "type[number]", "number[1]", "comment[// x]"}},
        {"a.tsx",
         "const e = <div className=\"a\">{n as T}</div>;\n",
         0,
         {"keyword[const]", "attribute[div]", "attribute[className]", "string[\"a\"]",
          "keyword[as]"}},
        {"a.js",
         "function f() { return \"s\"; }\n",
         0,
         {"keyword[function]", "function[f]", "keyword[return]", "string[\"s\"]"}},
        {"a.jsx", "const e = <b>{1}</b>;\n", 0, {"attribute[b]", "number[1]"}},
        {"a.json",
         "{\"a\": [1, true, null]}\n",
         0,
         {"string[\"a\"]", "number[1]", "number[true]", "number[null]"}},
        {"a.yaml", "key: 'v' # c\n", 0, {"attribute[key]", "string['v']", "comment[# c]"}},
        {"a.toml", "[t]\nk = \"v\"\n", 1, {"string[\"v\"]"}},
        {"a.css", "a > .b { color: #fff; }\n", 0, {"attribute[color]", "punctuation[{]"}},
        {"a.scss", "a { color: red; }\n", 0, {"attribute[color]"}},
        {"a.py",
         "def f(x):\n    return None  # c\n",
         1,
         {"keyword[return]", "number[None]", "comment[# c]"}},
        {"a.cs",
         "class A { void M() { var s = \"x\"; } }\n",
         0,
         {"keyword[class]", "function[M]", "string[\"x\"]"}},
        {"a.md", "# Title\n", 0, {"punctuation[#]"}},
        {"a.html",
         "<p class=\"x\">hi<!-- c --></p>\n",
         0,
         {"attribute[p]", "attribute[class]", "comment[<!-- c -->]"}},
        {"a.xml", "<a b=\"c\">d</a>\n", 0, {"attribute[a]", "attribute[b]", "string[c]"}},
        {"a.sh", "echo \"$HOME\" # c\n", 0, {"function[echo]", "comment[# c]"}},
        {"a.rs",
         "fn main() { let s = \"x\"; }\n",
         0,
         {"keyword[fn]", "function[main]", "keyword[let]", "string[\"x\"]"}},
        {"a.go",
         "package main\nfunc f() string { return \"s\" }\n",
         1,
         {"keyword[func]", "type[string]", "string[\"s\"]"}},
        {"a.sql",
         "SELECT a FROM t WHERE b = 1;\n",
         0,
         {"keyword[SELECT]", "keyword[FROM]", "keyword[WHERE]"}},
        {"a.java",
         "class A { int m() { return 1; } }\n",
         0,
         {"keyword[class]", "type[int]", "function[m]", "number[1]"}},
        {"a.c",
         "int main(void) { return 0; }\n",
         0,
         {"type[int]", "function[main]", "keyword[return]"}},
        {"a.cpp",
         "template <class T> T f(T x) { return x; }\n",
         0,
         {"keyword[template]", "type[T]", "function[f]"}},
    };
    // The language comes from the path's extension, the same way a document gets it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto language = vor::core::language::from_path(c.path);
        auto h = SyntaxHighlighter::for_source(language, c.text);
        ASSERT_TRUE(h);
        auto got = styled(*h, c.text, c.line);
        for (const auto& e : c.expected)
            EXPECT_TRUE(contains(got, e)) << e << " not in " << testing::PrintToString(got);
    }
}

TEST(WholeText, PlainTextHasNoHighlighter) {
    EXPECT_FALSE(SyntaxHighlighter::for_source(Language::PlainText, "let x = 1;"));
}

TEST(WholeText, EmptyText) {
    auto h = SyntaxHighlighter::for_source(Language::TypeScript, "");
    ASSERT_TRUE(h);
    // Empty text still has one line, with no ranges. line_spans gives that line as a single empty
    // Plain span, not as an empty list.
    ASSERT_EQ(h->lines().size(), 1u);
    EXPECT_TRUE(h->lines()[0].empty());
    EXPECT_EQ(h->line_spans(0, ""), (std::vector<Span>{{"", StyleRole::Plain}}));
}

TEST(WholeText, BlockCommentOverThreeLinesGivesOneRangePerLine) {
    const std::string text = "/* one\ntwo\nthree */ x;\n";
    auto h = SyntaxHighlighter::for_source(Language::C, text);
    ASSERT_TRUE(h);
    // A text ending in "\n" gets a final empty line, so three rows give four entries.
    ASSERT_EQ(h->lines().size(), 4u); // ends in "\n": one more entry than the rows
    EXPECT_EQ(h->lines()[0], (std::vector<StyleRange>{{0, 6, StyleRole::Comment}}));
    EXPECT_EQ(h->lines()[1], (std::vector<StyleRange>{{0, 3, StyleRole::Comment}}));
    EXPECT_EQ(h->lines()[2].front(), (StyleRange{0, 8, StyleRole::Comment}));
    EXPECT_TRUE(h->lines()[3].empty());
}

// The comment is 7 characters but 13 bytes ("é" is 2 bytes, "€" is 3, "😀" is 4). The expected
// ranges 0..7 and 8..14 therefore show that columns count characters.
TEST(WholeText, ColumnsCountCharactersNotBytes) {
    const std::string text = "/*é€😀*/ return;";
    auto h = SyntaxHighlighter::for_source(Language::JavaScript, text);
    ASSERT_TRUE(h);
    EXPECT_EQ(styled(*h, text, 0),
              (std::vector<std::string>{"comment[/*é€😀*/]", "keyword[return]", "punctuation[;]"}));
    ASSERT_EQ(h->lines()[0].size(), 3u);
    EXPECT_EQ(h->lines()[0][0], (StyleRange{0, 7, StyleRole::Comment}));
    EXPECT_EQ(h->lines()[0][1], (StyleRange{8, 14, StyleRole::Keyword}));
}

// The text is ASCII, so byte lengths equal character counts, and len can bound the character
// columns of each line.
TEST(WholeText, RangesNeverOverlapOrHoldALineBreak) {
    const std::string text = "const s = `a\n${b}\nc`; /* x\n y */ f(\"q\");\n";
    auto h = SyntaxHighlighter::for_source(Language::TypeScript, text);
    ASSERT_TRUE(h);
    auto starts = line_starts(text);
    // Each line's ranges must be non-empty, in order without overlap, not Plain, and inside the
    // line, so no range includes the "\n".
    for (std::size_t i = 0; i < h->lines().size(); ++i) {
        std::uint32_t prev_end = 0;
        for (const auto& r : h->lines()[i]) {
            EXPECT_LT(r.start, r.end);
            EXPECT_GE(r.start, prev_end);
            EXPECT_NE(r.role, StyleRole::Plain);
            prev_end = r.end;
        }
        std::size_t len = (i + 1 < starts.size() ? starts[i + 1] - 1 : text.size()) - starts[i];
        EXPECT_LE(prev_end, len) << "line " << i;
    }
}

// Gaps between ranges become Plain spans, and the spans always join back into the given text.
TEST(LineSpans, JoinToTheGivenTextEvenWhenTheLineModelsDisagree) {
    SyntaxHighlighter h({{{0, 3, StyleRole::Keyword}, {4, 9, StyleRole::String}}, {}});
    struct Case {
        std::uint64_t line;
        std::string text;
        std::vector<Span> expected;
    };
    // The string range 4..9 is counted in characters, so on "let \"héllo\"!" it covers "\"héll"
    // and leaves "o\"!" plain. Ranges past a shorter text are cut at its end. A line beyond the
    // model is all Plain.
    const Case cases[] = {
        {0,
         "let \"héllo\"!",
         {{"let", StyleRole::Keyword},
          {" ", StyleRole::Plain},
          {"\"héll", StyleRole::String},
          {"o\"!", StyleRole::Plain}}},
        {0, "le", {{"le", StyleRole::Keyword}}}, // shorter than the ranges
        {0,
         "let \"h",
         {{"let", StyleRole::Keyword}, {" ", StyleRole::Plain}, {"\"h", StyleRole::String}}},
        {0, "", {{"", StyleRole::Plain}}},
        {1, "no ranges", {{"no ranges", StyleRole::Plain}}},
        {7, "past the end", {{"past the end", StyleRole::Plain}}},
    };
    // The << adds the sample text to the failure message.
    for (const auto& c : cases)
        EXPECT_EQ(h.line_spans(c.line, c.text), c.expected) << c.text;
}

// Runs cut the given text exactly where line_spans cuts it, for every sample and for ranges
// that reach past the text.
TEST(LineSpans, RunsAreTheSpansInBytes) {
    // line_runs fills a list of runs given as byte lengths with roles.
    auto runs_of = [](const SyntaxHighlighter& h, std::uint64_t line, std::string_view text) {
        std::vector<vor::core::render::Run> runs;
        h.line_runs(line, text, runs);
        return runs;
    };
    // Turns spans into byte-length runs, so equal results mean equal cut points in bytes.
    auto as_runs = [](const std::vector<Span>& spans) {
        std::vector<vor::core::render::Run> runs;
        for (const auto& s : spans)
            runs.push_back({static_cast<std::uint32_t>(s.text.size()), s.role});
        return runs;
    };
    SyntaxHighlighter odd({{{0, 3, StyleRole::Keyword}, {4, 9, StyleRole::String}},
                           {{2, 4, StyleRole::Number}, {3, 6, StyleRole::Type}}});
    // "€€€€€€€€€€" is 10 characters of 3 bytes each, so converting characters to bytes is checked
    // on every cut.
    for (const char* text : {"let \"héllo\"!", "le", "", "€€€€€€€€€€", "ab"})
        for (std::uint64_t line : {0, 1, 5})
            EXPECT_EQ(runs_of(odd, line, text), as_runs(odd.line_spans(line, text))) << text;
    // For each sample document, the JSON that append_plan_json writes directly must equal the
    // compact JSON of the RenderPlan built from the same document and highlighter.
    for (const char* name : {"sample.ts", "sample.py", "sample.md", "sample.rs"}) {
        std::ifstream in(std::string(VOR_SYNTAX_TEST_DATA) + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        auto doc = vor::core::document::Document::from_text(name, ss.str());
        auto h = SyntaxHighlighter::for_document(doc);
        ASSERT_TRUE(h) << name;
        std::string direct;
        vor::core::render::append_plan_json(direct, doc, *h);
        EXPECT_EQ(direct, vor::json::write_compact(vor::core::render::to_json(
                              vor::core::render::RenderPlan::highlighted(doc, *h))))
            << name;
    }
}

// The whole-text and incremental paths resolve capture names differently, so "MAX_N" gets no role
// here but Number incrementally.
TEST(WholeText, AConstantIsPlainHereButANumberIncrementally) {
    const std::string text = "MAX_N = 1\n";
    auto whole = SyntaxHighlighter::for_source(Language::Python, text);
    ASSERT_TRUE(whole);
    EXPECT_EQ(styled(*whole, text, 0), (std::vector<std::string>{"punctuation[=]", "number[1]"}));
    // create returns null for a language it cannot analyse; update must parse before highlight can
    // give anything.
    auto a = incremental::IncrementalAnalyzer::create(Language::Python);
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->update(text).parsed);
    // {0, 1} is a window holding only the first line.
    auto h = a->highlight({0, 1});
    ASSERT_TRUE(h);
    EXPECT_EQ(styled(*h, text, 0),
              (std::vector<std::string>{"number[MAX_N]", "punctuation[=]", "number[1]"}));
}

// When one node gets several captures, the last one sets its role.
TEST(WholeText, TheLastCaptureOfANodeDecides) {
    // An identifier is first captured as a variable, then (capitalised) as a constructor.
    const std::string text = "Foo;\n";
    auto h = SyntaxHighlighter::for_source(Language::JavaScript, text);
    ASSERT_TRUE(h);
    // "Foo" ends up Type, which is the role role_for gives the name "constructor".
    EXPECT_EQ(styled(*h, text, 0), (std::vector<std::string>{"type[Foo]", "punctuation[;]"}));
}

} // namespace
