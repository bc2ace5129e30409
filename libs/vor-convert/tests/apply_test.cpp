/*
 * Checks the id dispatch of vor::convert::apply. A table of id, input and expected output is run
 * through apply, and each row must succeed and match exactly. A second test sends ids that differ
 * from a known one by case, surrounding space or a missing suffix, or that name a format pair not
 * offered. Each of these must be refused with a message that repeats the id exactly as sent.
 */
#include "vor_convert/lib.hpp"

#include <gtest/gtest.h>

namespace {

// Every id reaches its own conversion; anything else is refused with the id as sent.
TEST(Apply, EachIdSelectsItsConversion) {
    // Each row's input is small but enough to show which conversion ran; the line ids also show
    // that a final line break is added, e.g. "b\nc\na" sorted gives "a\nb\nc\n".
    struct Case {
        const char* op;
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"case.upper", "aB c", "AB C"},
        {"case.lower", "aB C", "ab c"},
        {"case.title", "aB c", "A B C"},
        {"case.snake", "aB c", "a_b_c"},
        {"case.camel", "aB c", "aBC"},
        {"case.kebab", "aB c", "a-b-c"},
        {"lines.sort", "b\nc\na", "a\nb\nc\n"},
        {"lines.sortdesc", "b\nc\na", "c\nb\na\n"},
        {"lines.dedupe", "b\na\nb", "b\na\n"},
        {"lines.reverse", "b\nc\na", "a\nc\nb\n"},
        {"url.encode", "a b", "a%20b"},
        {"url.decode", "a%20b", "a b"},
        {"hex.encode", "Hi", "4869"},
        {"hex.decode", "4869", "Hi"},
        {"base64.encode", "Hi", "SGk="},
        {"base64.decode", "SGk=", "Hi"},
        {"jwt.decode", "e30.e30", "// header\n{}\n\n// payload\n{}\n"},
        {"hash.md5", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"hash.sha1", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"hash.sha256", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"json.minify", "{ \"a\" : [ 1 , 2 ] }", "{\"a\":[1,2]}"},
        {"json>yaml", "{\"a\":[1,2]}", "a:\n  - 1\n  - 2\n"},
        {"json>toml", "{\"a\":[1,2]}", "a = [\n    1,\n    2,\n]\n"},
        {"yaml>json", "a: [1, 2]", "{\n  \"a\": [\n    1,\n    2\n  ]\n}\n"},
        {"yaml>toml", "a: [1, 2]", "a = [\n    1,\n    2,\n]\n"},
        {"toml>json", "a = [1, 2]", "{\n  \"a\": [\n    1,\n    2\n  ]\n}\n"},
        {"toml>yaml", "a = [1, 2]", "a:\n  - 1\n  - 2\n"},
    };
    for (const auto& c : cases) {
        auto r = vor::convert::apply(c.op, c.text);
        // ASSERT ends the loop at the first failing id, so the dereference on the next line never
        // reads an error result.
        ASSERT_TRUE(r.ok()) << c.op << ": " << r.error();
        EXPECT_EQ(*r, c.result) << c.op;
    }
}

TEST(Apply, UnknownIdsAreRefusedAsSent) {
    // "json>json" is refused here even though formats::convert("json", "json", ...) succeeds in
    // the formats tests, so apply only accepts ids from its own fixed set.
    for (const char* op : {"CASE.UPPER", "case.upper ", " case.upper", "case", "", "json>json",
                           "yaml>yaml", "toml>toml", "json>xml", "hash.sha512"}) {
        auto r = vor::convert::apply(op, "x");
        ASSERT_FALSE(r.ok()) << op;
        EXPECT_EQ(r.error(), std::string("unknown conversion: ") + op);
    }
}

} // namespace
