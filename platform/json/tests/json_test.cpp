/*
 * Checks the JSON reader and writers through their public calls only. `parse` returns a result
 * that holds either a value or an error text naming what went wrong and the line and column where
 * it did. `write_compact` and `write_pretty` turn a value back into text. The read tests pin the
 * error texts, the nesting limit, repeated keys, the kinds of numbers and string escapes. The
 * write tests pin both layouts, which characters get escaped, and raw text that is copied into the
 * output as it stands.
 */
#include "vor/json.hpp"

#include <gtest/gtest.h>

using vor::json::Json;

namespace {

// One input that must fail to parse, with the exact error text that parse must give for it.
struct ErrorCase {
    std::string text;
    std::string message;
};

TEST(JsonRead, ErrorMessagesNameWhatAndWhere) {
    // A column counts from 1 at the offending character, so in "{} x" the x is column 4. At end of
    // input the column is the number of characters read on the last line: column 0 for empty text,
    // and column 1 after a newline and one space.
    const ErrorCase cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   \n ", "EOF while parsing a value at line 2 column 1"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"key: value", "expected value at line 1 column 1"},
        {"[1,2", "EOF while parsing a list at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\\qb\"", "invalid escape at line 1 column 4"},
        {"\"a\tb\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"01", "invalid number at line 1 column 2"},
        {"-x", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"1e400", "number out of range at line 1 column 1"},
        {"[\n1,\n]", "trailing comma at line 3 column 1"},
    };
    for (const auto& c : cases) {
        auto r = vor::json::parse(c.text);
        // ASSERT stops at the first input that parses by mistake, because its error() would have
        // no meaning; the streamed text names that input.
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.message) << "input: " << c.text;
    }
}

// 127 nested levels parse, and the 128th opening bracket is the one reported, at column 128.
TEST(JsonRead, DepthLimitIs127) {
    auto nest = [](int depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    EXPECT_TRUE(vor::json::parse(nest(127, '[', ']')).ok());
    auto deep = vor::json::parse(nest(128, '[', ']'));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 128");

    // Objects count toward the same depth as arrays: 128 levels of {"k": fail just as 128 brackets
    // do.
    std::string objects;
    for (int i = 0; i < 128; ++i)
        objects += "{\"k\":";
    objects += "1";
    for (int i = 0; i < 128; ++i)
        objects += "}";
    auto deep_obj = vor::json::parse(objects);
    ASSERT_FALSE(deep_obj.ok());
    EXPECT_NE(deep_obj.error().find("recursion limit exceeded"), std::string::npos);
    // A huge nesting fails at the limit instead of exhausting the stack.
    EXPECT_FALSE(vor::json::parse(std::string(1000000, '[')).ok());
}

TEST(JsonRead, RepeatedKeyKeepsFirstPositionAndLastValue) {
    // The second "a" replaces the value 1 with 3 but keeps "a" in its first slot, ahead of "b".
    auto r = vor::json::parse(R"({"a":1,"b":2,"a":3})");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(vor::json::write_compact(*r), R"({"a":3,"b":2})");

    // Large objects take the indexed path; the rule is the same.
    std::string big = "{";
    for (int i = 0; i < 100; ++i)
        big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // k5 comes again at the end: the size stays 100, the value becomes "last", and the key stays
    // sixth (begin plus 5).
    big += "\"k5\":\"last\"}";
    auto rb = vor::json::parse(big);
    ASSERT_TRUE(rb.ok());
    EXPECT_EQ(rb->size(), 100u);
    EXPECT_EQ(rb->begin().key(), "k0");
    EXPECT_EQ((*rb)["k5"], "last");
    EXPECT_EQ(std::next(rb->begin(), 5).key(), "k5");
}

TEST(JsonRead, NumbersKeepIntegersAndFallBackToDoubles) {
    struct Case {
        std::string text;
        std::string written;
        bool is_integer;
    };
    // Integers stay integers while they fit in 64 bits, from -9223372036854775808 up to
    // 18446744073709551615; one above that maximum becomes a double. A fraction or exponent always
    // makes a double, written with a point or exponent (1e2 gives 100.0), while -0 stays the
    // integer 0. 1e-400 underflows to 0.0 and parses, unlike 1e400 in the error table.
    const Case cases[] = {
        {"10", "10", true},
        {"-1", "-1", true},
        {"18446744073709551615", "18446744073709551615", true},
        {"-9223372036854775808", "-9223372036854775808", true},
        {"18446744073709551616", "1.8446744073709552e+19", false},
        {"1.50", "1.5", false},
        {"1e2", "100.0", false},
        {"-0", "0", true},
        {"1e-400", "0.0", false},
    };
    for (const auto& c : cases) {
        auto r = vor::json::parse(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
        EXPECT_EQ(vor::json::write_compact(*r), c.written) << c.text;
        EXPECT_EQ(r->is_number_integer(), c.is_integer) << c.text;
    }
}

TEST(JsonRead, EscapesAndSurrogates) {
    struct Case {
        std::string text;
        std::string value;
    };
    // A high and low surrogate pair joins into one four-byte character. A lone high surrogate, a
    // lone low surrogate, or a high surrogate followed by a non-surrogate each become the same
    // three-byte sequence, and the character after it is kept. The expected text is split before
    // "A" so that A is not read as part of the \xBD escape.
    const Case cases[] = {
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\ud83d")", "\xEF\xBF\xBD"},
        {R"("\ude00x")", "\xEF\xBF\xBDx"},
        {R"("\ud83d\u0041")", "\xEF\xBF\xBD"
                              "A"},
        {R"("\/\b\f\n\r\t\"\\")", "/\b\f\n\r\t\"\\"},
    };
    for (const auto& c : cases) {
        auto r = vor::json::parse(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
        EXPECT_EQ(r->get<std::string>(), c.value) << c.text;
    }
}

TEST(JsonWrite, LayoutsAndMinimalEscaping) {
    // Members keep their input order (b before a). Non-ASCII text and '/' are copied as they are,
    // while a control character, a newline, a quote and a backslash are escaped. In the pretty
    // layout, indents are two spaces, a key is followed by ": ", and empty containers stay {} and
    // [].
    auto r = vor::json::parse(R"({"b":[1,2],"a":{},"e":[],"s":"é/\u0001\n\"\\"})");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(vor::json::write_compact(*r),
              "{\"b\":[1,2],\"a\":{},\"e\":[],\"s\":\"é/\\u0001\\n\\\"\\\\\"}");
    EXPECT_EQ(vor::json::write_pretty(*r),
              "{\n  \"b\": [\n    1,\n    2\n  ],\n  \"a\": {},\n  \"e\": [],\n"
              "  \"s\": \"é/\\u0001\\n\\\"\\\\\"\n}");
}

TEST(JsonWrite, RawTextIsCopiedWhereverItSits) {
    using vor::json::Json;
    // raw holds JSON text unparsed; is_raw tells it apart from an ordinary string value such as
    // Json("x").
    const Json raw = vor::json::raw(R"({"rows":[1,"é"]})");
    EXPECT_TRUE(vor::json::is_raw(raw));
    EXPECT_FALSE(vor::json::is_raw(Json("x")));
    EXPECT_EQ(vor::json::write_compact(raw), R"({"rows":[1,"é"]})");
    // Nested in a tree, next to ordinary members, in both layouts.
    Json line = Json::object();
    vor::json::append_member(line, "id", 3);
    vor::json::append_member(line, "ok", raw);
    vor::json::append_member(line, "more", Json::array({Json::object({{"k", "v\n"}}), 2}));
    EXPECT_EQ(vor::json::write_compact(line),
              R"({"id":3,"ok":{"rows":[1,"é"]},"more":[{"k":"v\n"},2]})");
    // The pretty layout indents the ordinary members but copies the raw text unchanged, with no
    // spaces or line breaks added inside it.
    EXPECT_EQ(vor::json::write_pretty(line),
              "{\n  \"id\": 3,\n  \"ok\": {\"rows\":[1,\"é\"]},\n  \"more\": [\n    {\n"
              "      \"k\": \"v\\n\"\n    },\n    2\n  ]\n}");
    // Reading the output back parses the raw text as ordinary JSON, so its members can be reached
    // by key and index.
    auto back = vor::json::parse(vor::json::write_compact(line));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ((*back)["ok"]["rows"][1], "é");
}

} // namespace
