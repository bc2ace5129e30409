/*
 * Exercises formats::convert, which reads text as json, yaml or toml and writes it as one of
 * these, and also json_minify. Helpers turn each outcome into one comparable string. run prefixes
 * "ok " or "err ". tree rereads a converted text into compact JSON, so YAML or TOML input can be
 * compared as a tree. sorted rebuilds a JSON value with every object's keys in byte order,
 * matching what a pass through TOML yields. The tests cover round trips of a stress fixture, the
 * writers' layouts, how the YAML reader reads scalars, size bounds on aliases, directives, tags
 * and nesting, and the exact message each refusal carries.
 */
#include "vor_convert/formats.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vor/json.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using vor::convert::formats::convert;
using vor::json::Json;

// Folding the result into one string lets success and failure both be checked with EXPECT_EQ, e.g.
// convert("json", "json", "1.50") gives "ok 1.5\n".
std::string run(std::string_view from, std::string_view to, std::string_view text) {
    auto r = convert(from, to, text);
    return r ? "ok " + *r : "err " + r.error();
}

// The tree a YAML or TOML text reads into, as compact JSON (or "err " and the message).
std::string tree(std::string_view from, std::string_view text) {
    // Reparsing the JSON output and writing it compactly makes the comparison ignore pretty-print
    // layout. The EXPECT_TRUE catches a converter that emits text its own JSON parser rejects, and
    // "bad json" then keeps the result from matching any expected tree.
    auto r = convert(from, "json", text);
    if (!r)
        return "err " + r.error();
    auto j = vor::json::parse(*r);
    EXPECT_TRUE(j.ok()) << *r;
    return j ? vor::json::write_compact(*j) : "bad json";
}

// Arrays are recursed into but keep their element order, since only object members lose their
// order through TOML; scalars come back unchanged.
Json sorted(const Json& v) {
    if (v.is_array()) {
        Json out = Json::array();
        for (const auto& e : v)
            out.push_back(sorted(e));
        return out;
    }
    if (!v.is_object())
        return v;
    std::vector<std::string> keys;
    for (const auto& [k, e] : v.items())
        keys.push_back(k);
    // std::sort on std::string compares bytes, so "B" sorts before "a" and non-ASCII keys sort by
    // their UTF-8 bytes after all ASCII ones.
    std::sort(keys.begin(), keys.end());
    Json out = Json::object();
    for (const auto& k : keys)
        vor::json::append_member(out, k, sorted(v[k]));
    return out;
}

// Strings that look like other types or need quoting, nested collections, non-ASCII text,
// integers past the precision of a double.
const char* const fixture = R"({
  "name": "Vorpane",
  "looks_like": ["123", "true", "yes", "No", "on", "null", "~", "", "1e3", ".inf", "-.5", "0x1F",
                 "0o7", "+1", "1.0", "False", "2024-01-01", "12:30", "1_000", "- a", "-", "a: b",
                 "a:", "#x", "a #b", "a#b", "a:b", "  lead", "trail ", "multi\nline\n", "tab\there",
                 "cr\r", "'q'", "\"dq\"", "[x]", "{y}", "!tag", "&a", "*a", "@at", "`bt", "%p",
                 "|", ">", "?", ":", "---", "...", "<<", "=", ",", "back\\slash",
                 "\u00e9t\u00e9", "\u2028", "\u0085", "\ufeff", "ctl\u0001\u007f\u009f", "\ud83d\ude00"],
  "numbers": [0, -1, 1.5, 9007199254740993, -9223372036854775808, 9223372036854775807, 1e300,
              -0.5, 100.0, 5e-324],
  "nested": {"b": {"z": [1, [2, [3, {"deep": true}]]], "a": []}, "empty": {},
             "list": [{"x": 1}, {"y": {"z": "w"}, "q": [{"r": 1}]}],
             "mixed": [1, {"a": 2}, "s"], "empty_list_of_lists": [[], [[]]]},
  "non_ascii": {"клю́ч": "значение", "日本": "語", "key with spaces": "v", "dotted.key": 1,
                "": "empty key", "quote\"key": "x", "123": "numeric key", "true": "bool key"},
  "bool": false
})";

TEST(Formats, JsonYamlJsonRoundTripKeepsTheTree) {
    // The fixture's root is an object and it holds no bare null, both of which the TOML target
    // would refuse (see TomlTargetRefusesWhatItCannotHold), so the same text can serve both round
    // trips.
    auto original = vor::json::parse(fixture);
    ASSERT_TRUE(original.ok()) << original.error();
    auto yaml = convert("json", "yaml", fixture);
    ASSERT_TRUE(yaml.ok()) << yaml.error();
    auto back = convert("yaml", "json", *yaml);
    ASSERT_TRUE(back.ok()) << back.error() << "\n" << *yaml;
    auto back_tree = vor::json::parse(*back);
    ASSERT_TRUE(back_tree.ok());
    // write_compact keeps member order, so this checks order as well as every value: the strings a
    // YAML reader could take as booleans, nulls or numbers must have been quoted, and the 64-bit
    // integers must not pass through a double. The YAML text is printed on failure.
    EXPECT_EQ(vor::json::write_compact(*back_tree), vor::json::write_compact(*original)) << *yaml;
}

TEST(Formats, JsonTomlJsonRoundTripGivesTheKeySortedTree) {
    auto original = vor::json::parse(fixture);
    ASSERT_TRUE(original.ok());
    auto toml = convert("json", "toml", fixture);
    ASSERT_TRUE(toml.ok()) << toml.error();
    auto back = convert("toml", "json", *toml);
    ASSERT_TRUE(back.ok()) << back.error() << "\n" << *toml;
    auto back_tree = vor::json::parse(*back);
    ASSERT_TRUE(back_tree.ok());
    // Through TOML the tree keeps every value but not member order: the expected tree is the
    // original with each object's keys sorted at every depth.
    EXPECT_EQ(vor::json::write_compact(*back_tree), vor::json::write_compact(sorted(*original)))
        << *toml;
    // And on through YAML.
    auto yaml = convert("toml", "yaml", *toml);
    ASSERT_TRUE(yaml.ok());
    EXPECT_EQ(tree("yaml", *yaml), vor::json::write_compact(sorted(*original)));
}

TEST(Formats, JsonMinify) {
    EXPECT_EQ(vor::convert::formats::json_minify(
                  "{\n  \"b\": [1, 2.50, \"x y\"],\n  \"a\": {\"c\": null}\n}\n")
                  .value(),
              R"({"b":[1,2.5,"x y"],"a":{"c":null}})");
    EXPECT_EQ(vor::convert::formats::json_minify("\"\\u00e9\\/\"").value(), "\"\u00e9/\"");
    EXPECT_EQ(vor::convert::formats::json_minify("a: 1").error(),
              "expected value at line 1 column 1");
    // Error positions use 1-based lines; an empty input reports column 0 because nothing was read.
    EXPECT_EQ(vor::convert::formats::json_minify("").error(),
              "EOF while parsing a value at line 1 column 0");
    EXPECT_EQ(vor::convert::formats::json_minify("[1] [2]").error(),
              "trailing characters at line 1 column 5");
}

TEST(Formats, JsonTargetIsThePrettyLayoutWithAFinalLineBreak) {
    // JSON output uses two-space indentation, keeps source member order and ends in one line
    // break; an empty TOML text is an empty table and prints as {}.
    EXPECT_EQ(run("yaml", "json", "b: 1\na: [x, {}]\n"),
              "ok {\n  \"b\": 1,\n  \"a\": [\n    \"x\",\n    {}\n  ]\n}\n");
    EXPECT_EQ(run("json", "json", "1.50"), "ok 1.5\n");
    EXPECT_EQ(run("toml", "json", ""), "ok {}\n");
}

TEST(Formats, YamlWriterLayout) {
    // The writer's rules as shown: block style indented by two, empty collections as [] and {}, a
    // mapping or sequence inside a sequence item begins on the dash line, -2.0 keeps its decimal
    // point, and the string "yes" and the keys "y" and "n" are double-quoted even though
    // YamlReaderUsesTheCoreSchema reads all three as plain strings.
    EXPECT_EQ(
        run("json", "yaml",
            R"({"b":1,"a":{"x":[1,{"y":2,"z":[]}],"e":{}},"s":"yes","l":[[1,2],[]],"n":null,"f":-2.0})"),
        "ok b: 1\n"
        "a:\n"
        "  x:\n"
        "    - 1\n"
        "    - \"y\": 2\n"
        "      z: []\n"
        "  e: {}\n"
        "s: \"yes\"\n"
        "l:\n"
        "  - - 1\n"
        "    - 2\n"
        "  - []\n"
        "\"n\": null\n"
        "f: -2.0\n");
    // A scalar root is written bare, but "123" is quoted so that it reads back as a string rather
    // than an integer.
    EXPECT_EQ(run("json", "yaml", "\"str\""), "ok str\n");
    EXPECT_EQ(run("json", "yaml", "\"123\""), "ok \"123\"\n");
    // Control characters force double quotes and YAML escapes: a line break becomes \n and U+0001
    // becomes \x01.
    EXPECT_EQ(run("json", "yaml", "\"a\\nb\\u0001\""), "ok \"a\\nb\\x01\"\n");
    EXPECT_EQ(run("json", "yaml", "1"), "ok 1\n");
    EXPECT_EQ(run("json", "yaml", "null"), "ok null\n");
    EXPECT_EQ(run("json", "yaml", "[]"), "ok []\n");
    EXPECT_EQ(run("json", "yaml", "{}"), "ok {}\n");
    EXPECT_EQ(run("json", "yaml", R"([{"a":1,"b":[{"c":2}]}])"), "ok - a: 1\n  b:\n    - c: 2\n");
}

TEST(Formats, YamlWriterSpellsOutLongKeys) {
    // Past 1024 characters a key must be written as an explicit key to be read back.
    Json doc = Json::object();
    // long_quoted is "1" and 600 two-byte characters: 1201 bytes in 601 characters. Its spelling
    // is not pinned; only the reread tree is checked.
    const std::string long_key(3000, 'k');
    std::string long_quoted = "1";
    for (int i = 0; i < 600; ++i)
        long_quoted += "\u00e9";
    vor::json::append_member(doc, long_key, Json::object({{"a", 1}, {"b", Json::array({1, 2})}}));
    vor::json::append_member(doc, long_quoted,
                             Json::array({Json::object({{long_key, "x"}, {"y", 2}})}));
    vor::json::append_member(doc, "short", "v");
    const std::string json = vor::json::write_compact(doc);
    auto yaml = convert("json", "yaml", json);
    ASSERT_TRUE(yaml.ok());
    // Only the 3000-character key's spelling is pinned: "? " and the key on one line, then ": "
    // and its value on the next.
    EXPECT_THAT(*yaml, StartsWith("? " + long_key + "\n: a: 1\n"));
    // The reread tree must equal the input exactly, including member order and the long key nested
    // inside the array element.
    EXPECT_EQ(tree("yaml", *yaml), json);
}

TEST(Formats, YamlReaderUsesTheCoreSchema) {
    struct Case {
        const char* yaml;
        const char* json;
    };
    // The rows pin the reading. Null comes only from ~, null, Null, NULL or an empty value. true
    // and false are read in three spellings only, so yes, on, y and the like stay strings.
    // Integers are read in decimal, 0o and 0x, and a sign is allowed only on decimal, so -0x1F is
    // a string. Values past the unsigned 64-bit range, or below the signed one, become doubles.
    // .inf and .nan become null. !!str and !!int apply, while unknown tags and dates give strings.
    const Case cases[] = {
        {"[~, null, Null, NULL, nULL, \"null\", '~']",
         R"([null,null,null,null,"nULL","null","~"])"},
        {"a:\nb: \n", R"({"a":null,"b":null})"},
        {"[true, True, TRUE, false, False, FALSE, tRUE]",
         R"([true,true,true,false,false,false,"tRUE"])"},
        {"[yes, no, on, off, y, n, Yes, OFF]", R"(["yes","no","on","off","y","n","Yes","OFF"])"},
        {"[0, 007, +12, -12, 0o17, 0x1F, 0x1f, -0x1F, 0o, 0x, 0b101, 1_000, 12:30]",
         R"([0,7,12,-12,15,31,31,"-0x1F","0o","0x","0b101","1_000","12:30"])"},
        {"[1.5, 1., .5, 1e3, -1E-3, +2.5e+2, ., 1e, e3]",
         R"([1.5,1.0,0.5,1000.0,-0.001,250.0,".","1e","e3"])"},
        {"[.inf, -.Inf, +.INF, .nan, .NaN, .NAN, .Nan, inf]",
         R"([null,null,null,null,null,null,".Nan","inf"])"},
        {"[18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809]",
         R"([18446744073709551615,1.8446744073709552e+19,-9223372036854775808,-9.223372036854776e+18])"},
        {"[0xFFFFFFFFFFFFFFFF, 0x10000000000000000]",
         R"([18446744073709551615,1.8446744073709552e+19])"},
        {"['123', \"true\", !!str 12, !!int 12, !!float 1, !custom 5, 2024-01-01]",
         R"(["123","true","12",12,1,"5","2024-01-01"])"},
        {"a: |\n  line\n  7\nb: >-\n  folded\n  12\n", R"({"a":"line\n7\n","b":"folded 12"})"},
        {"b: 1\na: 2\nb: 3\n", R"({"b":3,"a":2})"},
        {"1: one\ntrue: t\n~: n\n1.50: f\n", R"({"1":"one","true":"t","null":"n","1.50":"f"})"},
        {"base: &b {x: 1, y: [1, 2]}\nuse: *b\n",
         R"({"base":{"x":1,"y":[1,2]},"use":{"x":1,"y":[1,2]}})"},
        {"k: &k name\n*k : v\n", R"({"k":"name","name":"v"})"},
        {"base: &b {x: 1}\nm:\n  <<: *b\n  y: 2\n", R"({"base":{"x":1},"m":{"<<":{"x":1},"y":2}})"},
        {"--- 5\n...\n", "5"},
        {"---\n", "null"},
        {"\"\\u00e9\\x41\"", "\"\u00e9A\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tree("yaml", c.yaml), c.json) << c.yaml;
}

TEST(Formats, YamlDocumentsAndErrors) {
    // An empty or comment-only text is refused, unlike "---\n", which the core-schema rows read as
    // null.
    EXPECT_EQ(run("yaml", "json", ""), "err EOF while parsing a value");
    EXPECT_EQ(run("yaml", "json", "# only a comment\n\n"), "err EOF while parsing a value");
    // More than one document is refused whatever the target.
    EXPECT_EQ(run("yaml", "json", "a: 1\n---\nb: 2\n"),
              "err deserializing from YAML containing more than one document is not supported");
    EXPECT_EQ(run("yaml", "toml", "--- 1\n--- 2\n"),
              "err deserializing from YAML containing more than one document is not supported");
    EXPECT_EQ(run("yaml", "json", "a: b: c"),
              "err invalid nested block mapping on the same line at line 1 column 5");
    EXPECT_EQ(run("yaml", "json", "a: *nope"),
              "err the referenced anchor is not defined at line 1 column 4");
    EXPECT_EQ(run("yaml", "json", "a: &x [1, *x]"),
              "err alias refers to a node that contains it at line 1 column 11");
    EXPECT_EQ(
        run("yaml", "json", "? [1]\n: 2\n"),
        "err a sequence or mapping used as a mapping key cannot be converted at line 1 column 3");
    // 200 nested flow sequences are over the depth bound. With 100000 unclosed brackets the same
    // error comes back, so the depth is checked before the missing closers are found.
    EXPECT_THAT(run("yaml", "json", std::string(200, '[') + std::string(200, ']')),
                StartsWith("err recursion limit exceeded at line 1 column "));
    EXPECT_THAT(run("yaml", "json", std::string(100000, '[')),
                StartsWith("err recursion limit exceeded at line 1 column "));
    // 127 levels are within the bound: the reread tree is the 254-character input itself.
    EXPECT_EQ(tree("yaml", std::string(127, '[') + std::string(127, ']')).size(), 254u);
    // Bytes that are not UTF-8: refused at once (the parser used to loop for ever in a
    // directive, and to read a plain scalar of them as null).
    EXPECT_EQ(run("yaml", "json", "%\xff\n"), "err invalid utf-8 sequence of 1 bytes from index 1");
    EXPECT_EQ(run("yaml", "toml", "%YAM\xf7 1.2\n---\na: 1\n"),
              "err invalid utf-8 sequence of 1 bytes from index 4");
    EXPECT_EQ(run("yaml", "json", "a: \xff\n"),
              "err invalid utf-8 sequence of 1 bytes from index 3");
}

// Documents that YAML 1.2 reads one way, whatever a lax reader would make of them.
TEST(Formats, YamlReaderConformsToYaml12) {
    struct Case {
        const char* yaml;
        const char* result; // the tree as compact JSON, or "err " and the message
    };
    const Case cases[] = {
        // Valid: a flow mapping whose entries span lines.
        {"{a\n  : 1}", R"({"a":1})"},
        {"{\"a\"\n  : 1, b: [x,\n   y]}", R"({"a":1,"b":["x","y"]})"},
        // Valid: a kept block scalar keeps its trailing line breaks.
        {"a: >+\n  x\n\nb: 1\n", R"({"a":"x\n\n","b":1})"},
        {"a: |+\n  x\n\n", R"({"a":"x\n\n"})"},
        // Valid: a tab on a line of its own is white space, not indentation.
        {"a: 1\n\t\n", R"({"a":1})"},
        // Invalid: flow content less indented than its block parent.
        {"a: {b: 1,\nc: 2}", "err wrongly indented flow mapping at line 2 column 1"},
        // Invalid: content after a finished node is never dropped silently.
        {"- a\nb: c\n", "err invalid scalar at the end of block sequence at line 2 column 1"},
        {"a: b\nc\n", "err invalid value after mapping at line 2 column 1"},
        // Invalid: tabs as indentation.
        {"a:\n\tb: 1\n", "err tab character may not be used as indentation at line 2 column 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tree("yaml", c.yaml), c.result) << c.yaml;
}

// Directive lines and percent escapes in tags cost the reader time with the square of their
// size: past a bound they are refused before reading, with their place.
TEST(Formats, YamlCostlyDirectivesAndTagsAreRefused) {
    // directive(n) builds a line of exactly n bytes, since "%FOO " is 5 bytes followed by n - 5
    // 'd's; directive(1024) sits on the bound and directive(1025) is one past it.
    auto directive = [](std::size_t bytes) { return "%FOO " + std::string(bytes - 5, 'd'); };
    // escapes(n) is n copies of "%41", each one percent escape of three bytes.
    auto escapes = [](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += "%41";
        return s;
    };
    struct Case {
        const char* name;
        std::string yaml;
        std::string result;
    };
    const Case cases[] = {
        {"directive of 1 KiB", directive(1024) + "\n---\na: 1\n", R"({"a":1})"},
        {"directive past 1 KiB", directive(1025) + "\n---\na: 1\n",
         "err directive longer than 1 KiB at line 1 column 1"},
        {"directive of 24 KB", "%" + std::string(24 << 10, 'd') + "\n---\na: 1\n",
         "err directive longer than 1 KiB at line 1 column 1"},
        {"directive line inside the document", "a: 1\r\nb: 2\n" + directive(2000),
         "err directive longer than 1 KiB at line 3 column 1"},
        {"verbatim tag, 64 escapes", "a: !<" + escapes(64) + "> 1\n", R"({"a":"1"})"},
        {"verbatim tag, 65 escapes", "é: !<" + escapes(65) + "> 1\n",
         "err tag with more than 64 percent escapes at line 1 column 4"},
        {"verbatim tag, commas between escapes",
         "- x\n- [!<" + escapes(40) + "," + escapes(40) + "> 1]\n",
         "err tag with more than 64 percent escapes at line 2 column 4"},
        {"shorthand tag, 65 escapes", "%TAG !e! tag:x,\n---\n- !e!" + escapes(65) + " 1\n",
         "err tag with more than 64 percent escapes at line 3 column 3"},
        {"tags in flow, each within", "[!e!" + escapes(40) + ",!e!" + escapes(40) + "]\n",
         "err undefined tag prefix at line 1 column 2"},
        {"a ! inside a plain scalar", "a: hi !" + escapes(65) + "\n",
         "err tag with more than 64 percent escapes at line 1 column 7"},
        {"a ! inside a word", "a: hi!" + escapes(65) + "\n",
         R"({"a":"hi!)" + escapes(65) + R"("})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tree("yaml", c.yaml), c.result);
    }
}

TEST(Formats, YamlAliasBombIsRefused) {
    // Anchor a holds 9 scalars, and each of b to j holds 9 aliases of the previous anchor, so j
    // alone would expand to 9^10 = 3486784401 leaf scalars. The refusal must come for both targets
    // and must name a line.
    std::string text = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
    for (char c = 'b'; c <= 'j'; ++c) {
        text += std::string(1, c) + ": &" + c + " [";
        for (int i = 0; i < 9; ++i)
            text += std::string(i ? ", *" : "*") + char(c - 1);
        text += "]\n";
    }
    EXPECT_THAT(run("yaml", "json", text), StartsWith("err aliases expand to more than "));
    EXPECT_THAT(run("yaml", "toml", text), HasSubstr(" nodes at line "));
    // Aliases used within bounds still expand.
    std::string modest = "a: &a [1, 2, 3]\nb: [*a, *a, *a, *a]\n";
    // Here b expands to 4 × 3 = 12 scalars, within the bound, and each alias yields a full copy.
    EXPECT_EQ(tree("yaml", modest), R"({"a":[1,2,3],"b":[[1,2,3],[1,2,3],[1,2,3],[1,2,3]]})");
}

TEST(Formats, MemberOrder) {
    // JSON and YAML keep source member order in both directions; TOML input comes out key-sorted
    // at every depth, including inline tables inside arrays, and toml to yaml writes that sorted
    // order.
    EXPECT_EQ(run("json", "yaml", R"({"b":1,"a":{"d":1,"c":2}})"), "ok b: 1\na:\n  d: 1\n  c: 2\n");
    EXPECT_EQ(tree("yaml", "b: 1\na: {d: 1, c: 2}"), R"({"b":1,"a":{"d":1,"c":2}})");
    EXPECT_EQ(tree("toml", "b = 1\na = 2\n[t]\nz = 1\ny = { d = 1, c = [{ f = 1, e = 2 }] }\n"),
              R"({"a":2,"b":1,"t":{"y":{"c":[{"e":2,"f":1}],"d":1},"z":1}})");
    EXPECT_EQ(run("toml", "yaml", "b = 1\na = 2\n"), "ok a: 2\nb: 1\n");
}

TEST(Formats, TomlValues) {
    // inf and nan have no JSON number, so they become null; 1.0 keeps its decimal point.
    EXPECT_EQ(tree("toml", "x = inf\ny = -inf\nz = nan\nw = 1.0\n"),
              R"({"w":1.0,"x":null,"y":null,"z":null})");
    // TOML dates and times become strings holding their source text, offset and fraction included.
    EXPECT_EQ(
        tree("toml", "d = 1979-05-27T07:32:00Z\nl = 1979-05-27\nt = 07:32:00\no = "
                     "1979-05-27T00:32:00.5-07:00\n"),
        R"({"d":"1979-05-27T07:32:00Z","l":"1979-05-27","o":"1979-05-27T00:32:00.5-07:00","t":"07:32:00"})");
    // The lowest signed 64-bit integer survives exactly. The line break right after the opening
    // ''' of a literal string is dropped, and the backslash is kept as written.
    EXPECT_EQ(tree("toml", "i = -9223372036854775808\nj = 0x10\ns = '''\nraw\\n'''\n"),
              R"({"i":-9223372036854775808,"j":16,"s":"raw\\n"})");
    EXPECT_EQ(run("toml", "yaml", "x = inf\n"), "ok x: null\n");
}

TEST(Formats, TomlNestingIsBounded) {
    auto dotted = [](int n, const char* sep) {
        std::string s = "a";
        for (int i = 0; i < n; ++i)
            s += std::string(sep) + "a";
        return s;
    };
    // Dotted keys and headers deep enough to exhaust the stack are refused before reading.
    for (const std::string& text :
         {dotted(100000, ".") + " = 1", "[" + dotted(100000, " . ") + "]",
          "x = { " + dotted(5000, ".\"a\".") + " = 1 }", dotted(200, ".") + " = 1"})
        EXPECT_EQ(run("toml", "json", text), "err recursion limit exceeded") << text.substr(0, 40);
    // Nested arrays are not caught by that pre-check: they reach the TOML parser and fail with its
    // own positioned report.
    EXPECT_EQ(
        run("toml", "json", "x = " + std::string(300, '[') + std::string(300, ']')).substr(0, 30),
        "err TOML parse error at line 1");
    // Dots inside strings, comments, numbers and dates do not count.
    const std::string dots(500, '.');
    std::string nested;
    for (int i = 0; i < 61; ++i)
        nested += "{\"a\":";
    nested += "1" + std::string(61, '}');
    // 61 key parts are within the bound, giving 61 nested objects.
    EXPECT_EQ(tree("toml", dotted(60, ".") + " = 1"), nested);
    // Runs of 500 dots inside a basic string, a comment, a multi-line literal string and float
    // values must not count as key separators; the expected tree is also key-sorted.
    EXPECT_EQ(tree("toml", "s = \"" + dots + "\"\n# " + dots + "\nm = '''\n" + dots +
                               "\n'''\nf = [1.5, 2.5, 3.5]\n"),
              "{\"f\":[1.5,2.5,3.5],\"m\":\"" + dots + "\\n\",\"s\":\"" + dots + "\"}");
}

TEST(Formats, TomlParseErrorReport) {
    auto out = run("toml", "json", "a = 1\nb = \"open\nc = 3\n");
    // The report gives a line and column header, then a gutter of "  |", the numbered source line
    // and a caret line under the column.
    EXPECT_THAT(out, StartsWith("err TOML parse error at line 2, column "));
    EXPECT_THAT(out, HasSubstr("\n  |\n2 | b = \"open\n  | "));
    EXPECT_THAT(out, HasSubstr("^\n"));
    EXPECT_THAT(run("toml", "yaml", "= 1"),
                StartsWith("err TOML parse error at line 1, column 1\n  |\n1 | = 1\n  | ^\n"));
    // A repeated key is reported at the line of the second definition.
    EXPECT_THAT(run("toml", "json", "a = 1\na = 2\n"),
                StartsWith("err TOML parse error at line 2, column "));
}

TEST(Formats, TomlWriterLayout) {
    EXPECT_EQ(
        run("json", "toml",
            R"({"title":"x","owner":{"name":"n","dob":"d"},"arr":[1,[2,3],{"k":"v"}],"servers":[{"ip":"1"},{"ip":"2","port":{"n":8}}],"n":{"m":{"k":1}},"e":{},"z":[],"key.dot":"\t\"q\"\u0001"})"),
        "ok title = \"x\"\n"
        "arr = [\n"
        "    1,\n"
        "    [2, 3],\n"
        "    { k = \"v\" },\n"
        "]\n"
        "z = []\n"
        "\"key.dot\" = \"\\t\\\"q\\\"\\u0001\"\n"
        "\n"
        "[owner]\n"
        "name = \"n\"\n"
        "dob = \"d\"\n"
        "\n"
        "[[servers]]\n"
        "ip = \"1\"\n"
        "\n"
        "[[servers]]\n"
        "ip = \"2\"\n"
        "\n"
        "[servers.port]\n"
        "n = 8\n"
        "\n"
        "[n.m]\n"
        "k = 1\n"
        "\n"
        "[e]\n");
    // An empty root table writes a single line break.
    EXPECT_EQ(run("json", "toml", "{}"), "ok \n");
    EXPECT_EQ(run("json", "toml", R"({"a":1})"), "ok a = 1\n");
}

TEST(Formats, TomlTargetRefusesWhatItCannotHold) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {"[]", "unsupported array type"},
        {"[{\"a\":1}]", "unsupported array type"},
        {"\"s\"", "unsupported str type"},
        {"1", "unsupported u64 type"},
        {"0", "unsupported u64 type"},
        {"-1", "unsupported i64 type"},
        {"1.5", "unsupported f64 type"},
        {"true", "unsupported bool type"},
        {"null", "unsupported unit type"},
        {R"({"a":null})", "unsupported unit type"},
        {R"({"a":1,"b":[1,null]})", "unsupported unit type"},
        {R"({"a":{"b":{"c":null}}})", "unsupported unit type"},
        {R"({"a":[{"b":null}]})", "unsupported unit type"},
        {R"({"a":18446744073709551615})", "integer out of range for TOML: 18446744073709551615"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run("json", "toml", c.json), std::string("err ") + c.message) << c.json;
    // The same data converts to JSON and YAML.
    EXPECT_EQ(run("yaml", "toml", "a:\n"), "err unsupported unit type");
    EXPECT_EQ(run("yaml", "toml", "a: .inf\n"), "err unsupported unit type");
    EXPECT_EQ(run("yaml", "yaml", "a:\n"), "ok a: null\n");
}

TEST(Formats, UnknownFormatNames) {
    // Format names match case-sensitively.
    EXPECT_EQ(run("xml", "json", "{}"), "err unknown format: xml");
    EXPECT_EQ(run("json", "JSON", "{}"), "err unknown format: JSON");
    // A wrong target is reported only for a readable text.
    EXPECT_EQ(run("json", "xml", "{"), "err EOF while parsing an object at line 1 column 1");
}

} // namespace
