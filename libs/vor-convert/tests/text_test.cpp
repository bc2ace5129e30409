/*
 * Checks the text conversions reached through vor::convert::apply, and the word splitter
 * text::words directly. run folds a result into an "ok " or "err " string, and check runs a table
 * of Case rows, printing the id and input on a mismatch. The tables cover case mapping with full
 * Unicode rules and no locale, line operations, percent, hex and base64 coding, JWT decoding and
 * digests. Several decoders require the decoded bytes to be UTF-8 and report any fault by byte
 * index.
 */
#include "vor_convert/text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unicode/locid.h>

#include "vor_convert/lib.hpp"

namespace {

// "ok " and the text, or "err " and the message.
std::string run(std::string_view op, std::string_view text) {
    auto r = vor::convert::apply(op, text);
    return r ? "ok " + *r : "err " + r.error();
}

struct Case {
    const char* op;
    std::string text;
    std::string expected; // "ok ..." or "err ..."
};

// Each row is compared on its own with EXPECT_EQ, so one bad row does not hide the rows after it.
void check(const std::vector<Case>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(run(c.op, c.text), c.expected) << c.op << " of [" << c.text << "]";
}

TEST(Words, SplitsAtSeparatorsAndLowerToUpperSteps) {
    using vor::convert::text::words;
    using V = std::vector<std::string>;
    // Words split at white space, '-' and '_', and before a capital that follows a lower-case
    // letter. A run of capitals stays whole, as in "XMLParser", and digits, dots and apostrophes
    // stay inside their word; empty pieces from separator runs are dropped.
    EXPECT_EQ(words("helloWorld"), (V{"hello", "World"}));
    EXPECT_EQ(words("XMLParser"), (V{"XMLParser"}));
    EXPECT_EQ(words("parseXMLResponse"), (V{"parse", "XMLResponse"}));
    EXPECT_EQ(words("version2Update"), (V{"version2", "Update"}));
    EXPECT_EQ(words("foo.bar"), (V{"foo.bar"}));
    EXPECT_EQ(words("--a__b--"), (V{"a", "b"}));
    EXPECT_EQ(words(" \t\n "), V{});
    EXPECT_EQ(words(""), V{});
    // Non-ASCII white space separates; a non-ASCII digit does not start a new word before a
    // capital, a non-ASCII lower-case letter does.
    EXPECT_EQ(words("a\u00A0b\u3000c"), (V{"a", "b", "c"}));
    EXPECT_EQ(words("x\u0663Y"), (V{"x\u0663Y"}));
    EXPECT_EQ(words("\u00E9T\u00E9"), (V{"\u00E9", "T\u00E9"}));
    EXPECT_EQ(words("it's-a_don't"), (V{"it's", "a", "don't"}));
}

TEST(Case, WholeTextAndWordConversions) {
    check({
        {"case.upper", "stra\u00DFe\nx", "ok STRASSE\nX"},
        {"case.lower", "\u039F\u0394\u039F\u03A3 \u03A3\u0391\u03A3.",
         "ok \u03BF\u03B4\u03BF\u03C2 \u03C3\u03B1\u03C2."},
        {"case.lower", "HeLLo\r\nWORLD", "ok hello\r\nworld"},
        {"case.upper", "", "ok "},
        {"case.snake", "helloWorld foo-bar", "ok hello_world_foo_bar"},
        {"case.camel", "helloWorld foo-bar", "ok helloWorldFooBar"},
        {"case.kebab", "XMLParser", "ok xmlparser"},
        {"case.title", "hello WORLD", "ok Hello World"},
        {"case.title", "\u00DFtra\u00DFe", "ok SStra\u00DFe"},
        // The rest of a word takes the final sigma rule.
        {"case.title", "\u039F\u0394\u039F\u03A3", "ok \u039F\u03B4\u03BF\u03C2"},
        {"case.camel", "hello \u00DFig", "ok helloSSig"},
        {"case.snake", "one\ntwo\r\nthree", "ok one_two_three"},
        {"case.title", "one\ntwo\nthree", "ok One Two Three"},
        {"case.kebab", "  --__  ", "ok "},
        {"case.camel", "", "ok "},
        {"case.snake", "foo.bar baz!Qux", "ok foo.bar_baz!qux"},
        {"case.snake", "version2Update", "ok version2_update"},
    });
}

TEST(Case, IgnoresTheDefaultLocale) {
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    // The default locale is switched to Turkish, and the conversions must give the root-locale
    // results regardless.
    icu::Locale::setDefault(icu::Locale("tr"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    // Turkish rules would give a dotted capital I and a dotless small i.
    EXPECT_EQ(run("case.upper", "i"), "ok I");
    EXPECT_EQ(run("case.lower", "I"), "ok i");
    EXPECT_EQ(run("case.title", "istanbul"), "ok Istanbul");
    icu::Locale::setDefault(saved, status);
}

TEST(Lines, SortDedupeReverse) {
    // Output always ends in a line break, even for empty input, which counts as one empty line.
    // Sorting is by bytes: "10" before "9", "A" before "b", and é after z. A final line break adds
    // no empty line, but an inner empty line sorts first. Dedupe keeps each line's first position,
    // and "a\r" differs from "a".
    check({
        {"lines.sort", "b\na\nc\n", "ok a\nb\nc\n"},
        {"lines.sort", "b\na\nc", "ok a\nb\nc\n"},
        {"lines.sort", "10\n9", "ok 10\n9\n"},
        {"lines.sort", "b\nA", "ok A\nb\n"},
        {"lines.sort", "ab\na", "ok a\nab\n"},
        {"lines.sort", "b\n\na\n", "ok \na\nb\n"},
        {"lines.sort", "", "ok \n"},
        {"lines.sort", "\n", "ok \n"},
        {"lines.sort", "\u00E9\nz", "ok z\n\u00E9\n"},
        {"lines.sortdesc", "b\na\nc", "ok c\nb\na\n"},
        {"lines.sortdesc", "", "ok \n"},
        // A carriage return stays part of its line.
        {"lines.sort", "b\r\na\r\n", "ok a\r\nb\r\n"},
        {"lines.dedupe", "a\nb\na\nb\n", "ok a\nb\n"},
        {"lines.dedupe", "x\n\n\ny\n\nx", "ok x\n\ny\n"},
        {"lines.dedupe", "a\r\na\n", "ok a\r\na\n"},
        {"lines.dedupe", "", "ok \n"},
        {"lines.reverse", "1\n2\n3", "ok 3\n2\n1\n"},
        {"lines.reverse", "1\n\n2\n", "ok 2\n\n1\n"},
        {"lines.reverse", "", "ok \n"},
    });
}

TEST(Url, EncodeAndDecode) {
    // Encoding escapes every byte except ASCII letters and digits, even '-', '.', '_' and '~',
    // using upper-case hex. Decoding leaves '+' and malformed escapes as they are and decodes only
    // once, so "%25%32%30" gives "%20". The result must be UTF-8, with index counting bytes of the
    // decoded output: "ab%E2%82" fails at index 2.
    check({
        {"url.encode", "a b", "ok a%20b"},
        {"url.encode", "\u00E9", "ok %C3%A9"},
        {"url.encode", "a-b", "ok a%2Db"},
        {"url.encode", "AZaz09._~+/", "ok AZaz09%2E%5F%7E%2B%2F"},
        {"url.encode", "", "ok "},
        {"url.decode", "a+b", "ok a+b"},
        {"url.decode", "100%", "ok 100%"},
        {"url.decode", "%zz", "ok %zz"},
        {"url.decode", "%4", "ok %4"},
        {"url.decode", "%4a%4A%20%c3%a9", "ok JJ \u00E9"},
        {"url.decode", "%25%32%30", "ok %20"},
        {"url.decode", "%C3", "err incomplete utf-8 byte sequence from index 0"},
        {"url.decode", "ab%E2%82", "err incomplete utf-8 byte sequence from index 2"},
        {"url.decode", "%ff", "err invalid utf-8 sequence of 1 bytes from index 0"},
        {"url.decode", "x%C0%80", "err invalid utf-8 sequence of 1 bytes from index 1"},
        {"url.decode", "%ED%A0%80", "err invalid utf-8 sequence of 1 bytes from index 0"},
        {"url.decode", "%E2%82x", "err invalid utf-8 sequence of 2 bytes from index 0"},
        {"url.decode", "%F0%9F%98x", "err invalid utf-8 sequence of 3 bytes from index 0"},
        {"url.decode", "%F0%9F%98%80", "ok \U0001F600"},
    });
}

TEST(Hex, EncodeAndDecode) {
    // Encoding writes two lower-case digits per byte. Decoding drops any white space, including
    // U+00A0, accepts either case, and refuses signs and a 0x prefix. An odd digit count is
    // reported before any invalid digit, and the decoded bytes must be UTF-8: "41c3" fails at
    // index 1.
    check({
        {"hex.encode", "He\u00E9\n", "ok 4865c3a90a"},
        {"hex.encode", "", "ok "},
        {"hex.decode", "4865", "ok He"},
        {"hex.decode", "48 65", "ok He"},
        {"hex.decode", "48\n65\n", "ok He"},
        {"hex.decode", " 4 8\t6\u00A05 ", "ok He"},
        {"hex.decode", "4A4a", "ok JJ"},
        {"hex.decode", "", "ok "},
        {"hex.decode", "abc", "err odd number of hex digits"},
        {"hex.decode", "zz", "err invalid hex: invalid digit found in string"},
        {"hex.decode", "+a", "err invalid hex: invalid digit found in string"},
        {"hex.decode", "0x41", "err invalid hex: invalid digit found in string"},
        // A two-byte character is an even count of bytes but no pair of digits.
        {"hex.decode", "4\u00E95", "err invalid hex: invalid digit found in string"},
        {"hex.decode", "ff", "err invalid utf-8 sequence of 1 bytes from index 0"},
        {"hex.decode", "41c3", "err incomplete utf-8 byte sequence from index 1"},
    });
}

TEST(Base64, Rfc4648VectorsAndErrors) {
    // The standard alphabet is used with padding required. White space around the text, non-ASCII
    // included, is trimmed, but inside it is refused with its byte value and offset, e.g. symbol
    // 10 at offset 4. A length with remainder 1 is a length error, while remainders 2 and 3
    // without full '=' padding are padding errors. A '=' followed by more data is an invalid
    // symbol, and the URL-safe '-' is refused.
    check({
        {"base64.encode", "", "ok "},
        {"base64.encode", "f", "ok Zg=="},
        {"base64.encode", "fo", "ok Zm8="},
        {"base64.encode", "foo", "ok Zm9v"},
        {"base64.encode", "foob", "ok Zm9vYg=="},
        {"base64.encode", "fooba", "ok Zm9vYmE="},
        {"base64.encode", "foobar", "ok Zm9vYmFy"},
        {"base64.encode", "\u00FF\u00FE?>", "ok w7/Dvj8+"},
        {"base64.decode", "", "ok "},
        {"base64.decode", "Zg==", "ok f"},
        {"base64.decode", "Zm8=", "ok fo"},
        {"base64.decode", "Zm9vYmFy", "ok foobar"},
        {"base64.decode", "w7/Dvj8+", "ok \u00FF\u00FE?>"},
        {"base64.decode", " \n Zm9vYmE=\r\n\t", "ok fooba"},
        {"base64.decode", "\u3000\u00A0Zg==\u2029\u0085", "ok f"},
        {"base64.decode", "Zm9v\nYmFy", "err invalid base64: Invalid symbol 10, offset 4."},
        {"base64.decode", "Zm9v YmFy", "err invalid base64: Invalid symbol 32, offset 4."},
        {"base64.decode", "Zm9vYmE", "err invalid base64: Invalid padding"},
        {"base64.decode", "Zm8", "err invalid base64: Invalid padding"},
        {"base64.decode", "Zg=", "err invalid base64: Invalid padding"},
        {"base64.decode", "Zg", "err invalid base64: Invalid padding"},
        {"base64.decode", "Z", "err invalid base64: Invalid input length: 1"},
        {"base64.decode", "Zm9vY", "err invalid base64: Invalid input length: 5"},
        {"base64.decode", "Zm9v!", "err invalid base64: Invalid symbol 33, offset 4."},
        {"base64.decode", "Zg==Zg==", "err invalid base64: Invalid symbol 61, offset 2."},
        {"base64.decode", "Z===", "err invalid base64: Invalid symbol 61, offset 1."},
        {"base64.decode", "Zg=a", "err invalid base64: Invalid symbol 61, offset 2."},
        {"base64.decode", "Zm9v-_8=", "err invalid base64: Invalid symbol 45, offset 4."},
        {"base64.decode", "/w==", "err invalid utf-8 sequence of 1 bytes from index 0"},
    });
    // Non-zero bits past the data in the last symbol.
    for (const char* text : {"Zh==", "Zm9=", "Zm9vYh=="}) {
        auto out = run("base64.decode", text);
        EXPECT_THAT(out, ::testing::StartsWith("err invalid base64: Invalid last symbol ")) << text;
    }
    EXPECT_THAT(run("base64.decode", "Zh=="), ::testing::HasSubstr("104, offset 1"));
    EXPECT_THAT(run("base64.decode", "Zm9vYh=="), ::testing::HasSubstr("104, offset 5"));
}

// Three dot-separated base64url pieces; rfc7519_decoded is what its first two pieces decode to in
// the pretty layout.
const std::string rfc7519_token = "eyJ0eXAiOiJKV1QiLA0KICJhbGciOiJIUzI1NiJ9."
                                  "eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFt"
                                  "cGxlLmNvbS9pc19yb290Ijp0cnVlfQ."
                                  "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";

const std::string rfc7519_decoded = "// header\n"
                                    "{\n  \"typ\": \"JWT\",\n  \"alg\": \"HS256\"\n}\n"
                                    "\n"
                                    "// payload\n"
                                    "{\n  \"iss\": \"joe\",\n  \"exp\": 1300819380,\n"
                                    "  \"http://example.com/is_root\": true\n}\n";

TEST(Jwt, DecodesHeaderAndPayload) {
    // Trailing white space is trimmed. The signature is never checked: it may be missing, empty or
    // not base64url, and text after a third dot is ignored too.
    const std::string two_pieces = rfc7519_token.substr(0, rfc7519_token.rfind('.'));
    check({
        {"jwt.decode", rfc7519_token, "ok " + rfc7519_decoded},
        {"jwt.decode", "\n  " + rfc7519_token + " \n", "ok " + rfc7519_decoded},
        {"jwt.decode", two_pieces, "ok " + rfc7519_decoded},
        {"jwt.decode", two_pieces + ".", "ok " + rfc7519_decoded},
        {"jwt.decode", two_pieces + ".bad!.more", "ok " + rfc7519_decoded},
        // Any JSON value, written in the pretty layout; "-" and "_" are the URL-safe symbols.
        {"jwt.decode", "WzEsMl0.Ij8_PiI",
         "ok // header\n[\n  1,\n  2\n]\n\n// payload\n\"?\?>\"\n"},
        {"jwt.decode", "e30.W10", "ok // header\n{}\n\n// payload\n[]\n"},
    });
}

TEST(Jwt, Failures) {
    check({
        {"jwt.decode", "abc", "err not a JWT (expected header.payload.signature)"},
        {"jwt.decode", "", "err not a JWT (expected header.payload.signature)"},
        {"jwt.decode", "eyJhIjoxfQ==.e30", "err invalid base64url: Invalid padding"},
        {"jwt.decode", "eyJhIjoxfQ=.e30", "err invalid base64url: Invalid padding"},
        {"jwt.decode", "e30=.e30", "err invalid base64url: Invalid padding"},
        {"jwt.decode", "e3+.e30", "err invalid base64url: Invalid symbol 43, offset 2."},
        {"jwt.decode", "e30.e", "err invalid base64url: Invalid input length: 1"},
        // The header's fault wins over the payload's.
        {"jwt.decode", "e.e", "err invalid base64url: Invalid input length: 1"},
        {"jwt.decode", "e30.", "err EOF while parsing a value at line 1 column 0"},
        {"jwt.decode", ".e30", "err EOF while parsing a value at line 1 column 0"},
        {"jwt.decode", "YWJj.e30", "err expected value at line 1 column 1"},
        {"jwt.decode", "e30.e31",
         "err invalid base64url: Invalid last symbol 49, offset 2: it decodes to 53, which sets "
         "bits past the end of the data."},
    });
}

TEST(Hash, DigestsOfTheExactBytes) {
    // two_blocks is 56 bytes; with the 0x80 byte and 8-byte length that padding adds, it needs two
    // 64-byte blocks.
    const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    check({
        {"hash.md5", "", "ok d41d8cd98f00b204e9800998ecf8427e"},
        {"hash.md5", "abc", "ok 900150983cd24fb0d6963f7d28e17f72"},
        {"hash.md5", two_blocks, "ok 8215ef0796a20bcaaae116d3876c664a"},
        {"hash.sha1", "", "ok da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"hash.sha1", "abc", "ok a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"hash.sha1", two_blocks, "ok 84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"hash.sha256", "", "ok e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"hash.sha256", "abc",
         "ok ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"hash.sha256", two_blocks,
         "ok 248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"hash.sha256", "a\nb\n",
         "ok 911169ddaaf146aff539f58c26c489af3b892dff0fe283c1c264c65ae5aa59a2"},
        {"hash.sha256", "a\r\nb\r\n",
         "ok 58055bdcc73787eb88c78d36f0b4939e9c5dc1c3ad17e25cc85a6833cf1a0cab"},
    });
}

} // namespace
