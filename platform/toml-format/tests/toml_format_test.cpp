#include "vor/toml_format.hpp"

#include <gtest/gtest.h>

using namespace vor::toml_format;

namespace {

std::string fmt(std::string_view text) {
    auto r = format(text);
    EXPECT_TRUE(r.ok()) << text << "\n-> " << (r.ok() ? "" : r.error());
    return r.ok() ? r.value() : "<error: " + r.error() + ">";
}

// The tokens give the text back byte for byte, and every node lies inside its parent.
void expect_lossless(std::string_view text) {
    Parsed p = parse(text);
    std::string joined;
    std::size_t at = 0;
    for (const Token& t : p.tokens) {
        ASSERT_EQ(t.start, at) << text;
        ASSERT_LE(t.start, t.end);
        joined += text.substr(t.start, t.end - t.start);
        at = t.end;
    }
    EXPECT_EQ(joined, text);
    auto check = [&](auto&& self, const Node& n) -> void {
        std::size_t last = n.first_token;
        for (const Node& c : n.children) {
            EXPECT_GE(c.first_token, last) << text;
            EXPECT_LE(c.end_token, n.end_token) << text;
            last = c.end_token;
            self(self, c);
        }
    };
    EXPECT_EQ(p.root.first_token, 0u);
    EXPECT_EQ(p.root.end_token, p.tokens.size());
    check(check, p.root);
}

struct Case {
    const char* name;
    std::string input;
    std::string output;
};

const std::string cargo = R"(# A package manifest
[package]
name    =   "demo"   # the crate
version="0.1.0"
edition = '2021'
authors = [ "Ann <ann@example.org>" ,"Bob <bob@example.org>", ]



[dependencies]
serde = { version = "1.0" , features = ["derive"] }
netio = {version="1", features=["rt","macros","sync","time","io-util","net","fs","process","signal"]}

[[bin]]
name = "one"
path = "src/one.rs"

[[bin]]
name = "two"   # second
path = "src/two.rs"  # its source

[profile.release]
lto = true
opt-level = 3
)";

const std::string cargo_formatted = R"(# A package manifest
[package]
name = "demo" # the crate
version = "0.1.0"
edition = '2021'
authors = ["Ann <ann@example.org>", "Bob <bob@example.org>"]


[dependencies]
serde = { version = "1.0", features = ["derive"] }
netio = { version = "1", features = ["rt", "macros", "sync", "time", "io-util", "net", "fs", "process", "signal"] }

[[bin]]
name = "one"
path = "src/one.rs"

[[bin]]
name = "two"        # second
path = "src/two.rs" # its source

[profile.release]
lto = true
opt-level = 3
)";

} // namespace

TEST(TomlFormat, Layout) {
    const std::string k68(68, 'k');
    const Case cases[] = {
        {"empty", "", "\n"},
        {"only blank lines", "\n \n\t\n", "\n"},
        {"spacing around equals", "a=1", "a = 1\n"},
        {"indented entry and trailing blanks", "   a   =   'x'  # c  \n", "a = 'x' # c\n"},
        {"dotted and quoted keys", "a . \"b c\" .'d'= true\n", "a.\"b c\".'d' = true\n"},
        {"table headers", "[ a . b ]  # t\n[[ x.y ]]\n", "[a.b] # t\n[[x.y]]\n"},
        {"blank lines capped at two, leading and trailing dropped",
         "\n\na = 1\n\n\n\n\nb = 2\n\nc = 3\n\n\n", "a = 1\n\n\nb = 2\n\nc = 3\n"},
        {"comment lines unindented", "  # one\n\t# two   \n", "# one\n# two\n"},
        {"crlf line breaks", "a = 1\r\nb = [\r\n  2,\r\n]\r\n", "a = 1\nb = [2]\n"},
        {"values as they stand",
         "i = 1_000\nh = 0xDEAD_beef\nf = +1.5e-3\nn = -nan\nd = 1979-05-27 07:32:00.999-07:00\n"
         "t = 07:32:00\ns = \"\\u00e9\\t\"\nl = 'C:\\x'\n",
         "i = 1_000\nh = 0xDEAD_beef\nf = +1.5e-3\nn = -nan\nd = 1979-05-27 07:32:00.999-07:00\n"
         "t = 07:32:00\ns = \"\\u00e9\\t\"\nl = 'C:\\x'\n"},
        {"multi-line strings verbatim",
         "s = \"\"\"\nline  \n  two \\\n  three\"\"\"\"\"\nt = '''\r\nx'''\n",
         "s = \"\"\"\nline  \n  two \\\n  three\"\"\"\"\"\nt = '''\nx'''\n"},
        {"array collapsed", "a = [\n  1,\n  2,\n]\n", "a = [1, 2]\n"},
        {"empty arrays and tables", "a = [ ]\nb = [\n\n]\nc = {  }\n", "a = []\nb = []\nc = {}\n"},
        {"array that fits exactly", k68 + " = [1,2,3]\n", k68 + " = [1, 2, 3]\n"},
        {"array one column too wide", k68 + "k = [1,2,3]\n", k68 + "k = [\n  1,\n  2,\n  3,\n]\n"},
        {"nested arrays decide on their own",
         "matrix = [[1, 2, 3, 4, 5, 6, 7, 8, 9, 10], [11, 12, 13, 14, 15, 16, 17, 18, 19, 20], "
         "[21]]\n",
         "matrix = [\n  [1, 2, 3, 4, 5, 6, 7, 8, 9, 10],\n  [11, 12, 13, 14, 15, 16, 17, 18, 19, "
         "20],\n  [21],\n]\n"},
        {"comments inside an array",
         "a = [ # head\n  1, # one\n\n  # lone\n  2 # two\n  , 3\n  # tail\n] # after\n",
         "a = [\n  # head\n  1, # one\n  # lone\n  2, # two\n  3,\n  # tail\n] # after\n"},
        {"a comment in a nested array expands both", "a = [[1, # x\n2]]\n",
         "a = [\n  [\n    1, # x\n    2,\n  ],\n]\n"},
        {"inline tables on one line", "t = {a=1,b=[1,2] , c = { d = 'x' }}\n",
         "t = { a = 1, b = [1, 2], c = { d = 'x' } }\n"},
        {"comment alignment over consecutive entries",
         "a = 1 # one\nlong_key = \"x\" # two\nc = 3\n\nd = 4   # alone\n",
         "a = 1          # one\nlong_key = \"x\" # two\nc = 3\n\nd = 4 # alone\n"},
        {"alignment counts characters", "\"é\" = 1 # a\nabcd = 1 # b\n",
         "\"é\" = 1  # a\nabcd = 1 # b\n"},
        {"comment line breaks the alignment run", "a = 1 # x\n# mid\nlonger = 2 # y\n",
         "a = 1 # x\n# mid\nlonger = 2 # y\n"},
        {"no final line break", "[t]\nx = 1", "[t]\nx = 1\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF a=1\n[ t ]\n",
         "\xEF\xBB\xBF"
         "a = 1\n[t]\n"},
        {"manifest", cargo, cargo_formatted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fmt(c.input), c.output);
        EXPECT_EQ(fmt(c.output), c.output) << "not idempotent";
        expect_lossless(c.input);
    }
}

TEST(TomlFormat, FirstErrorWithByteRange) {
    const std::string deep_ok =
        "a = " + std::string(max_depth, '[') + std::string(max_depth, ']') + "\n";
    const std::string too_deep =
        "a = " + std::string(max_depth + 1, '[') + std::string(max_depth + 1, ']') + "\n";
    std::string deep_tables = "a = ";
    for (int i = 0; i <= max_depth; ++i)
        deep_tables += "{b=";
    struct ErrCase {
        std::string input;
        std::string message;
    };
    const ErrCase cases[] = {
        {"a = \n", "expected a value (4..5)"},
        {"\xEF\xBB\xBF"
         "a = \n",
         "expected a value (7..8)"},
        {"a = 1\n\xEF\xBB\xBF", "expected a key (6..9)"},
        {"a = ", "expected a value (4..4)"},
        {"a 1\n", "expected `=` (2..3)"},
        {"= 1\n", "expected a key (0..1)"},
        {"a = 1 2\n", "expected a line break (6..7)"},
        {"a = \"abc\nb = 1\n", "unterminated string (4..8)"},
        {"a = 'abc", "unterminated string (4..8)"},
        {"a = 12abc\n", "invalid value (4..9)"},
        {"a = 01\n", "invalid value (4..6)"},
        {"a = 1__0\n", "invalid value (4..8)"},
        {"a = 1.\n", "invalid value (4..6)"},
        {"a = \"x\\qy\"\n", "invalid escape sequence (6..8)"},
        {"a = \"\\uD800\"\n", "invalid unicode escape (5..11)"},
        {"[a\n", "expected `]` (2..3)"},
        {"[[a]\n", "expected `]]` (3..4)"},
        {"a = [1, 2\n", "unclosed array (4..5)"},
        {"a = [1 2]\n", "expected `,` or `]` (7..8)"},
        {"a = { b = 1, }\n", "trailing comma in inline table (13..14)"},
        {"a = {b = 1\nc = 2\n", "unclosed inline table (4..5)"},
        {"d = 1979-13-01\n", "invalid date-time (4..14)"},
        {"d = 2023-02-29T00:00:00Z\n", "invalid date-time (4..24)"},
        {"a = 1 # \x01\n", "control character in comment (8..9)"},
        {"a = 1\rb = 2\n", "carriage return without a line feed (5..6)"},
        {"\"\"\"k\"\"\" = 1\n", "a key cannot be a multi-line string (0..3)"},
        {"s = \"\"\"abc\n", "unterminated multi-line string (4..7)"},
        {too_deep, "nesting too deep (" + std::to_string(4 + max_depth) + ".." +
                       std::to_string(5 + max_depth) + ")"},
        {deep_tables, "nesting too deep (" + std::to_string(4 + 3 * max_depth) + ".." +
                          std::to_string(5 + 3 * max_depth) + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto r = format(c.input);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.message);
        expect_lossless(c.input);
    }
    EXPECT_TRUE(format(deep_ok).ok());
}

TEST(TomlFormat, RecoversAtTheNextLine) {
    const std::string text = "a = \nb = 1\nc = ?\n[t\nd = [1,\n2]\n";
    Parsed p = parse(text);
    ASSERT_EQ(p.errors.size(), 3u);
    EXPECT_EQ(p.errors[0].message, "expected a value");
    EXPECT_EQ(p.errors[0].start, 4u);
    EXPECT_EQ(p.errors[1].start, text.find('?'));
    EXPECT_EQ(p.errors[2].message, "expected `]`");
    EXPECT_EQ(p.errors[2].start, text.find("[t") + 2);
    std::vector<NodeKind> kinds;
    for (const Node& n : p.root.children)
        kinds.push_back(n.kind);
    EXPECT_EQ(kinds, (std::vector<NodeKind>{NodeKind::Error, NodeKind::Entry, NodeKind::Error,
                                            NodeKind::Error, NodeKind::Entry}));
    expect_lossless(text);
}

// With a limit on the errors, the rest of the text after the one that reaches it is one Error
// node, and nothing in it is read (a text of 100,000 broken lines is not parsed line by line).
TEST(TomlFormat, StopsAtTheErrorLimit) {
    const std::string text = "a = \nb = 1\nc = ?\n[t\nd = [1,\n2]\n";
    Parsed p = parse(text, 2);
    ASSERT_EQ(p.errors.size(), 2u);
    EXPECT_EQ(p.errors[1].start, text.find('?'));
    std::vector<NodeKind> kinds;
    for (const Node& n : p.root.children)
        kinds.push_back(n.kind);
    EXPECT_EQ(kinds, (std::vector<NodeKind>{NodeKind::Error, NodeKind::Entry, NodeKind::Error,
                                            NodeKind::Error}));
    std::string joined;
    for (const Token& t : p.tokens)
        joined += text.substr(t.start, t.end - t.start);
    EXPECT_EQ(joined, text);

    std::string broken = "a = " + std::string(50000, '[');
    for (int i = 0; i < 100000; ++i)
        broken += "\n]";
    Parsed first = parse(broken, 1);
    ASSERT_EQ(first.errors.size(), 1u);
    EXPECT_LT(first.root.children.size(), 4u);
    EXPECT_EQ(first.tokens.back().kind, TokenKind::Error);
    EXPECT_EQ(first.tokens.back().end, broken.size());
    EXPECT_FALSE(format(broken).ok());
}

TEST(TomlFormat, IdempotentOverFixtures) {
    const std::string fixtures[] = {
        cargo,
        "[tool.poetry]\nname = \"x\"\n\n[tool.poetry.dependencies]\npython = \"^3.10\"\n"
        "requests = {version = \"^2.31\", optional = true}\n\n[tool.ruff]\nline-length = 100\n"
        "select = [\"E\", \"F\", \"W\", \"I\", \"N\", \"UP\", \"B\", \"A\", \"C4\", \"SIM\", "
        "\"ARG\", \"PTH\", \"ERA\", \"PL\"]\n",
        "a = [\n  # only comments\n]\nb = [ [ ], [ [ 1 ], { x = [ 2, 3 ] } ] ]\n",
        "t = { list = [ # c\n 1, 2 ] }\n",
        "x = [\"" + std::string(90, 'z') + "\", 1]\ny = [[\"" + std::string(75, 'q') + "\"]]\n",
        "[a]\n\n\n\n\n[b]   \n  c = \"\"\"\n\n\n\n\"\"\"   # why\n",
        "k1 = 1 # a\nk2 = [\n 1,\n 2 ] # b\nk3 = 333 # c\n",
    };
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f);
        std::string once = fmt(f);
        EXPECT_EQ(fmt(once), once);
        expect_lossless(f);
    }
}

namespace {

// Random documents made of every construct the formatter treats differently.
class Generator {
  public:
    explicit Generator(unsigned seed) : state_(seed) {}

    std::string document() {
        std::string s;
        int lines = pick(40) + 1;
        for (int i = 0; i < lines; ++i) {
            s += blanks();
            switch (pick(10)) {
            case 0:
                s += "# note " + std::to_string(i);
                break;
            case 1:
                s += pick(2) ? "[" + blanks() + key() + blanks() + "]"
                             : "[[" + blanks() + key() + blanks() + "]]";
                break;
            case 2:
                break;
            default:
                s += key() + blanks() + "=" + blanks() + value(0, false);
            }
            s += blanks();
            if (pick(4) == 0)
                s += "# tail";
            s += pick(5) == 0 ? "\r\n" : "\n";
        }
        return s;
    }

  private:
    unsigned state_;

    int pick(int n) {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int>((state_ >> 16) % static_cast<unsigned>(n));
    }
    std::string blanks() {
        return std::string(static_cast<std::size_t>(pick(3) == 0 ? pick(4) : 0),
                           pick(2) ? ' ' : '\t');
    }
    std::string key() {
        static const char* parts[] = {
            "a", "name", "x-y_z", "\"quoted key\"", "'lit'", "123", "long_key_name_here"};
        std::string k = parts[pick(7)];
        if (pick(4) == 0)
            k += blanks() + "." + blanks() + parts[pick(7)];
        return k;
    }
    std::string scalar() {
        static const std::string values[] = {"1",
                                             "-0",
                                             "0x1F",
                                             "3.5e-2",
                                             "inf",
                                             "true",
                                             "\"s\"",
                                             "'lit \\ eral'",
                                             "\"\\u00e9\"",
                                             "1979-05-27T07:32:00Z",
                                             "07:32:00",
                                             "\"\"\"multi\nline\"\"\"",
                                             "\"" + std::string(30, 'w') + "\""};
        return values[pick(13)];
    }
    std::string value(int depth, bool in_inline) {
        int kind = depth > 4 ? 0 : pick(6);
        if (kind == 4) { // inline table: one line, no comments
            std::string s = "{" + blanks();
            int n = pick(4);
            for (int i = 0; i < n; ++i) {
                if (i)
                    s += blanks() + "," + blanks();
                s += key() + blanks() + "=" + blanks() + value(depth + 1, true);
            }
            return s + blanks() + "}";
        }
        if (kind == 5) { // array, possibly spread over lines with comments
            std::string s = "[";
            int n = pick(6);
            for (int i = 0; i < n; ++i) {
                s += gap(in_inline);
                s += value(depth + 1, in_inline);
                s += gap(in_inline);
                if (i + 1 < n || pick(2))
                    s += ",";
            }
            return s + gap(in_inline) + "]";
        }
        return scalar();
    }
    std::string gap(bool in_inline) {
        std::string s = blanks();
        // Line breaks and comments inside arrays are allowed within inline tables too.
        (void)in_inline;
        int r = pick(6);
        if (r == 0)
            s += "\n";
        if (r == 1)
            s += "# c\n";
        return s;
    }
};

// The tokens that carry content, in order: what formatting must never change.
std::vector<std::string> content(std::string_view text) {
    Parsed p = parse(text);
    std::vector<std::string> out;
    for (const Token& t : p.tokens) {
        switch (t.kind) {
        case TokenKind::Whitespace:
        case TokenKind::Newline:
        case TokenKind::Comma:
            break;
        case TokenKind::Comment: {
            std::string_view c = text.substr(t.start, t.end - t.start);
            while (!c.empty() && (c.back() == ' ' || c.back() == '\t'))
                c.remove_suffix(1);
            out.emplace_back(c);
            break;
        }
        default:
            out.emplace_back(text.substr(t.start, t.end - t.start));
        }
    }
    return out;
}

} // namespace

TEST(TomlFormat, GeneratedDocumentsKeepTheirContent) {
    for (unsigned seed = 1; seed <= 400; ++seed) {
        std::string doc = Generator(seed).document();
        SCOPED_TRACE(doc);
        Parsed p = parse(doc);
        ASSERT_TRUE(p.errors.empty())
            << p.errors.front().message << " at " << p.errors.front().start;
        std::string once = fmt(doc);
        EXPECT_EQ(fmt(once), once) << "not idempotent";
        // Multi-line strings lose "\r" before their line breaks; nothing else changes.
        std::vector<std::string> before = content(doc), after = content(once);
        for (auto& t : before)
            std::erase(t, '\r');
        EXPECT_EQ(before, after);
        expect_lossless(doc);
    }
}
