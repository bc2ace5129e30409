/*
 * Tests the format entry point and the JSON, Markdown and tidy formatters through tables of input
 * and expected output. Dispatch covers every language: only JSON, TOML and Markdown have a
 * formatter, and a failure passes the formatter's own message on. The JSON tables pin layout,
 * number writing, escaping, error messages with line and column, repeated keys and the nesting
 * limit, and each layout result must format to itself again. The Markdown cases pin the
 * hand-written style and the refusals, and the tidy cases which White_Space is trimmed.
 */
#include "vor_format/format.hpp"

#include <gtest/gtest.h>

#include "vor_format/json.hpp"
#include "vor_format/markdown.hpp"
#include "vor_format/toml.hpp"

using vor::core::Language;
using vor::format::FormatError;

namespace {

// One row of a table; for cases that must fail, output holds the expected error message.
struct Case {
    std::string input;
    std::string output; // for failures: the message
};

} // namespace

TEST(Format, DispatchesByLanguage) {
    for (int i = 0; i < vor::core::language::language_count; ++i) {
        auto language = static_cast<Language>(i);
        // "{}" is tried on every language; for the three with a formatter either outcome counts,
        // but never Unsupported.
        auto r = vor::format::format(language, "{}");
        if (language == Language::Json || language == Language::Toml ||
            language == Language::Markdown) {
            EXPECT_TRUE(r.ok() || r.error().kind == FormatError::Kind::Failed);
        } else {
            ASSERT_FALSE(r.ok()) << i;
            EXPECT_EQ(r.error().kind, FormatError::Kind::Unsupported) << i;
            EXPECT_EQ(r.error().message, "");
        }
    }
    auto json = vor::format::format(Language::Json, "[1]");
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(json->formatter, "json");
    EXPECT_EQ(json->text, "[\n  1\n]\n");

    auto toml = vor::format::format(Language::Toml, "a=1");
    ASSERT_TRUE(toml.ok());
    // The TOML label is checked only against its constant and as different from the other
    // formatters' labels.
    EXPECT_EQ(toml->formatter, vor::format::toml::label);
    EXPECT_NE(toml->formatter, "json");
    EXPECT_NE(toml->formatter, "markdown");
    EXPECT_NE(toml->formatter, "tidy");
    EXPECT_EQ(toml->text, "a = 1\n");

    auto md = vor::format::format(Language::Markdown, "* x\n");
    ASSERT_TRUE(md.ok());
    EXPECT_EQ(md->formatter, "markdown");

    // A failure carries the formatter's message unchanged; nothing else is tried.
    auto bad_json = vor::format::format(Language::Json, "[1,");
    ASSERT_FALSE(bad_json.ok());
    EXPECT_EQ(bad_json.error().kind, FormatError::Kind::Failed);
    // The message equals what json::format itself returns for the same text.
    EXPECT_EQ(bad_json.error().message, vor::format::json::format("[1,").error());
    auto bad_toml = vor::format::format(Language::Toml, "a = [1,\n\nb = 2\n");
    ASSERT_FALSE(bad_toml.ok());
    // The TOML parser's message, range included, reaches the caller unchanged.
    EXPECT_EQ(bad_toml.error().message, "invalid value (9..10)");

    // The text reaches the formatter as received: no line-ending conversion first.
    auto crlf = vor::format::format(Language::Json, "{\r\n\"a\":\"x\\r\"}\r\n");
    ASSERT_TRUE(crlf.ok());
    // CRLF between tokens is just white space to JSON, and the escaped "\r" inside the string
    // stays an escape.
    EXPECT_EQ(crlf->text, "{\n  \"a\": \"x\\r\"\n}\n");
}

TEST(FormatJson, Layout) {
    const Case cases[] = {
        {"[1,2]", "[\n  1,\n  2\n]\n"},
        {"{}", "{}\n"},
        {" [ ] ", "[]\n"},
        {R"({"b":1,"a":{"c":[],"d":{}}})",
         "{\n  \"b\": 1,\n  \"a\": {\n    \"c\": [],\n    \"d\": {}\n  }\n}\n"},
        // The same key in different objects is no repetition.
        {R"([{"a":1},{"a":{"a":2}}])",
         "[\n  {\n    \"a\": 1\n  },\n  {\n    \"a\": {\n      \"a\": 2\n    }\n  }\n]\n"},
        {R"([[1,[true,false,null]],{"k":"v"}])",
         "[\n  [\n    1,\n    [\n      true,\n      false,\n      null\n    ]\n  ],\n  {\n    "
         "\"k\": \"v\"\n  }\n]\n"},
        // Minimal escaping: only '"', '\\' and control characters.
        {R"(["\u00e9\/\u0001\b\f\n\r\t\"\\ \u001F\ud83d\ude00"])",
         "[\n  \"é/\\u0001\\b\\f\\n\\r\\t\\\"\\\\ \\u001f😀\"\n]\n"},
        {"\"caf\xC3\xA9 \xE2\x80\xA8\"", "\"caf\xC3\xA9 \xE2\x80\xA8\"\n"},
        // Numbers from their parsed values.
        {"[1.50, 10, -7, 0.1, 1e2, 2.5E-3, -0.0]",
         "[\n  1.5,\n  10,\n  -7,\n  0.1,\n  100.0,\n  0.0025,\n  -0.0\n]\n"},
        {"[18446744073709551615, -9223372036854775808]",
         "[\n  18446744073709551615,\n  -9223372036854775808\n]\n"},
        // Numbers keep their exact value: digits a double cannot hold stay as written.
        {"[3.141592653589793238462643383279]", "[\n  3.141592653589793238462643383279\n]\n"},
        {"12345678901234567890123", "12345678901234567890123\n"},
        {"[-0, -0.0, -0e3, 0.0]", "[\n  -0,\n  -0.0,\n  -0.0,\n  0.0\n]\n"},
        {"[1e400, -1E+400, 1e-400, 0.1e1, 100e-2]",
         "[\n  1e400,\n  -1E+400,\n  1e-400,\n  1.0,\n  1.0\n]\n"},
        {"[1.5e300, 1e16, 123456789012345.6, 0.00001]",
         "[\n  1.5e+300,\n  1e+16,\n  123456789012345.6,\n  1e-05\n]\n"},
        // A surrogate escape without its partner has no character: the escape stays.
        {R"(["\uD800x", "\udc00", "\ud83d\u0041"])",
         "[\n  \"\\ud800x\",\n  \"\\udc00\",\n  \"\\ud83dA\"\n]\n"},
    };
    // Each result is formatted again and must come back unchanged, so every number form written,
    // such as "100.0" or "1e+16", must read back to itself.
    for (const auto& c : cases) {
        auto r = vor::format::json::format(c.input);
        ASSERT_TRUE(r.ok()) << c.input << ": " << r.error();
        EXPECT_EQ(*r, c.output) << c.input;
        auto again = vor::format::json::format(*r);
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(*again, *r) << "not stable: " << c.input;
    }
}

TEST(FormatJson, Errors) {
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n  ", "EOF while parsing a value at line 2 column 2"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"{} []", "trailing characters at line 1 column 4"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[\n  x\n]", "expected value at line 2 column 3"},
        // A repeated key is never dropped silently: the text is refused, naming key and line.
        {R"({"a":1,"b":2,"a":3})", "duplicate key \"a\" at line 1 column 14"},
        {"{\n \"x\": {\"a\": 1,\n  \"\\u0061\": 2}}", "duplicate key \"a\" at line 3 column 3"},
        {R"({"k\n":1,"k\u000A":2})", "duplicate key \"k\\n\" at line 1 column 10"},
    };
    for (const auto& c : cases) {
        auto r = vor::format::json::format(c.input);
        ASSERT_FALSE(r.ok()) << c.input;
        EXPECT_EQ(r.error(), c.output) << c.input;
    }
}

TEST(FormatJson, RepeatedKeyInALargeObject) {
    std::string big = "{";
    for (int i = 0; i < 1000; ++i)
        big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",\n";
    auto ok = vor::format::json::format(big + "\"last\":0}");
    ASSERT_TRUE(ok.ok()) << ok.error();
    auto repeated = vor::format::json::format(big + "\"k\\u0037\":0}");
    ASSERT_FALSE(repeated.ok());
    EXPECT_EQ(repeated.error(), "duplicate key \"k7\" at line 1001 column 1");
}

TEST(FormatJson, DepthLimit) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // 127 levels pass; 128 fail, reported at column 128, the position of the 128th '['.
    auto ok = vor::format::json::format(nested(127));
    ASSERT_TRUE(ok.ok()) << ok.error();
    // The prefix shows the deepest accepted nesting laid out with two-space indentation rather
    // than refused or flattened.
    EXPECT_EQ(ok->substr(0, 8), "[\n  [\n  ");
    auto deep = vor::format::json::format(nested(128));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 128");
    std::string objects;
    for (int i = 0; i < 128; ++i)
        objects += "{\"a\":";
    auto deep_objects = vor::format::json::format(objects);
    ASSERT_FALSE(deep_objects.ok());
    // Objects reach the same limit; only the start of the message is checked, as this text is also
    // left unclosed.
    EXPECT_EQ(deep_objects.error().rfind("recursion limit exceeded", 0), 0u);
}

TEST(FormatMarkdown, WritesTheStyleOfHandWrittenMarkdown) {
    // A 300-character line comes through whole: paragraphs are not wrapped, and the soft break
    // after it stays.
    const std::string long_line(300, 'w');
    const Case cases[] = {
        {"* a\n* b\n", "- a\n- b\n"},
        {"+ one\n", "- one\n"},
        {"Title\n=====\n\n" + long_line + "\nsoft\n", "# Title\n\n" + long_line + "\nsoft\n"},
        {"### Deep ###\n", "### Deep\n"},
        {"```js\nlet x = 1;\n```\n", "```js\nlet x = 1;\n```\n"},
        {"1) one\n2) two\n", "1) one\n2) two\n"},
        // GitHub-flavoured extensions survive: task lists, tables, footnotes, strikethrough,
        // autolinks.
        {"- [ ] task\n- [x] done\n", "- [ ] task\n- [x] done\n"},
        {"| a | b |\n|---|---|\n| 1 | 2 |\n", "| a | b |\n| --- | --- |\n| 1 | 2 |\n"},
        {"Text[^1].\n\n[^1]: The note.\n", "Text[^1].\n\n[^1]: The note.\n"},
        {"~~gone~~ see https://x.y/z\n", "~~gone~~ see https://x.y/z\n"},
        // Front matter stays byte for byte; the rest is formatted.
        {"---\ntitle: x\n---\n\nbody\n", "---\ntitle: x\n---\n\nbody\n"},
        {"+++\r\ntitle = 'x'  \r\n+++\r\n* a\n", "+++\r\ntitle = 'x'  \r\n+++\r\n- a\n"},
        {"---\na: 1\n---", "---\na: 1\n---"},
        // Without a closing line it is no front matter.
        {"---\n\nbody\n", "---\n\nbody\n"},
        // Line ends: one final "\n", whatever the source had.
        {"", "\n"},
        {"\n\n", "\n"},
        {"no final break", "no final break\n"},
        {"* a\r\n* b\r\n\r\n```\r\nx\r\n```\r\n", "- a\n- b\n\n```\nx\n```\n"},
        {"lone\rreturns\r", "lone\nreturns\n"},
    };
    // Only the output is compared here; formatting the output again is checked by the fixture
    // tests.
    for (const auto& c : cases) {
        auto r = vor::format::markdown::format(c.input);
        ASSERT_TRUE(r.ok()) << c.input;
        EXPECT_EQ(*r, c.output) << c.input;
    }
}

// A text whose formatted form would mean something else is left alone.
TEST(FormatMarkdown, RefusesWhatWouldChangeTheRenderedDocument) {
    // Both texts end a line with two blanks where they are no hard break; trimming them would
    // change what renders, so the formatter refuses with a fixed message.
    for (const char* text : {
             // blanks at a line end inside an HTML attribute, not a line break
             "<span title=\"a  \nb\">x</span>\n",
             "`a  \nb`\n", // blanks at a line end inside code, not a line break
         }) {
        auto r = vor::format::markdown::format(text);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error(), "formatting would change this document; not formatted");
    }
}

// The rows show that a CR before a line break counts as white space but a lone CR does not end a
// line, that leading blank lines and leading white space stay, and that Unicode White_Space beyond
// ASCII is trimmed too.
TEST(Tidy, Cases) {
    const Case cases[] = {
        {"", "\n"},
        {" \t\n\n  \n\t", "\n"},
        {"a  \nb\t\nc\r\n", "a\nb\nc\n"},
        {"a\n\n\n\n", "a\n"},
        {"\n\na\n\n b \n", "\n\na\n\n b\n"},
        {"a\rb\n", "a\rb\n"},
        {"x\xE3\x80\x80\ny\xC2\xA0", "x\ny\n"},
        {"z\xE2\x80\xA8\xC2\x85\x0B\x0C \n", "z\n"},
        {"\xE2\x80\x83lead stays\n", "\xE2\x80\x83lead stays\n"},
        {"keep\xE2\x80\x8B\n", "keep\xE2\x80\x8B\n"}, // zero-width space is not White_Space
        {"no final break", "no final break\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vor::format::tidy(c.input), c.output) << c.input;
}
