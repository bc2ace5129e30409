#include "vor_format/format.hpp"

#include <gtest/gtest.h>

#include "vor_format/json.hpp"
#include "vor_format/markdown.hpp"
#include "vor_format/toml.hpp"

using vor_core::Language;
using vor_format::FormatError;

namespace {

struct Case {
    std::string input;
    std::string output; // for failures: the message
};

} // namespace

TEST(Format, DispatchesByLanguage) {
    for (int i = 0; i < vor_core::language::language_count; ++i) {
        auto language = static_cast<Language>(i);
        auto r = vor_format::format(language, "{}");
        if (language == Language::Json || language == Language::Toml ||
            language == Language::Markdown) {
            EXPECT_TRUE(r.ok() || r.error().kind == FormatError::Kind::Failed);
        } else {
            ASSERT_FALSE(r.ok()) << i;
            EXPECT_EQ(r.error().kind, FormatError::Kind::Unsupported) << i;
            EXPECT_EQ(r.error().message, "");
        }
    }
    auto json = vor_format::format(Language::Json, "[1]");
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(json->formatter, "json");
    EXPECT_EQ(json->text, "[\n  1\n]\n");

    auto toml = vor_format::format(Language::Toml, "a=1");
    ASSERT_TRUE(toml.ok());
    EXPECT_EQ(toml->formatter, vor_format::toml::label);
    EXPECT_NE(toml->formatter, "json");
    EXPECT_NE(toml->formatter, "markdown");
    EXPECT_NE(toml->formatter, "tidy");
    EXPECT_EQ(toml->text, "a = 1\n");

    auto md = vor_format::format(Language::Markdown, "* x\n");
    ASSERT_TRUE(md.ok());
    EXPECT_EQ(md->formatter, "markdown");

    // A failure carries the formatter's message unchanged; nothing else is tried.
    auto bad_json = vor_format::format(Language::Json, "[1,");
    ASSERT_FALSE(bad_json.ok());
    EXPECT_EQ(bad_json.error().kind, FormatError::Kind::Failed);
    EXPECT_EQ(bad_json.error().message, vor_format::json::format("[1,").error());
    auto bad_toml = vor_format::format(Language::Toml, "a = [1,\n\nb = 2\n");
    ASSERT_FALSE(bad_toml.ok());
    EXPECT_EQ(bad_toml.error().message, "invalid value (9..10)");

    // The text reaches the formatter as received: no line-ending conversion first.
    auto crlf = vor_format::format(Language::Json, "{\r\n\"a\":\"x\\r\"}\r\n");
    ASSERT_TRUE(crlf.ok());
    EXPECT_EQ(crlf->text, "{\n  \"a\": \"x\\r\"\n}\n");
}

TEST(FormatJson, Layout) {
    const Case cases[] = {
        {"[1,2]", "[\n  1,\n  2\n]\n"},
        {"{}", "{}\n"},
        {" [ ] ", "[]\n"},
        {R"({"b":1,"a":{"c":[],"d":{}}})",
         "{\n  \"b\": 1,\n  \"a\": {\n    \"c\": [],\n    \"d\": {}\n  }\n}\n"},
        {R"({"a":1,"b":2,"a":3})", "{\n  \"a\": 3,\n  \"b\": 2\n}\n"},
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
        {"[3.141592653589793238462643383279]", "[\n  3.141592653589793\n]\n"},
    };
    for (const auto& c : cases) {
        auto r = vor_format::json::format(c.input);
        ASSERT_TRUE(r.ok()) << c.input << ": " << r.error();
        EXPECT_EQ(*r, c.output) << c.input;
        auto again = vor_format::json::format(*r);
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
    };
    for (const auto& c : cases) {
        auto r = vor_format::json::format(c.input);
        ASSERT_FALSE(r.ok()) << c.input;
        EXPECT_EQ(r.error(), c.output) << c.input;
    }
}

TEST(FormatJson, DepthLimit) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    auto ok = vor_format::json::format(nested(127));
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok->substr(0, 8), "[\n  [\n  ");
    auto deep = vor_format::json::format(nested(128));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 128");
    std::string objects;
    for (int i = 0; i < 128; ++i)
        objects += "{\"a\":";
    auto deep_objects = vor_format::json::format(objects);
    ASSERT_FALSE(deep_objects.ok());
    EXPECT_EQ(deep_objects.error().rfind("recursion limit exceeded", 0), 0u);
}

TEST(FormatMarkdown, RendersCommonMark) {
    const std::string long_line(300, 'w');
    const Case cases[] = {
        {"* a\n* b\n", "  - a\n  - b\n"},
        {"+ one\n", "  - one\n"},
        {"Title\n=====\n\n" + long_line + "\nsoft\n", "# Title\n\n" + long_line + "\nsoft\n"},
        {"### Deep ###\n", "### Deep\n"},
        {"```js\nlet x = 1;\n```\n", "``` js\nlet x = 1;\n```\n"},
        {"1) one\n2) two\n", "1)  one\n2)  two\n"},
        {"- [ ] task\n", "  - \\[ \\] task\n"},
        // No extensions: front matter reads as a thematic break and a setext heading.
        {"---\ntitle: x\n---\n\nbody\n", "-----\n\n## title: x\n\nbody\n"},
        // Tables are paragraph text.
        {"| a | b |\n|---|---|\n", "| a | b |\n|---|---|\n"},
        {"", "\n"},
    };
    for (const auto& c : cases) {
        auto r = vor_format::markdown::format(c.input);
        ASSERT_TRUE(r.ok()) << c.input;
        EXPECT_EQ(*r, c.output) << c.input;
    }
}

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
        EXPECT_EQ(vor_format::tidy(c.input), c.output) << c.input;
}
