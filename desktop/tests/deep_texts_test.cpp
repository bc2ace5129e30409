// Texts whose syntax trees are deep or large (the ones that used to overflow a thread's stack,
// and deep nesting in every grammar), through every command that highlights, checks, lints,
// marks style, fixes or formats, as the window calls them: each call answers. The long commands
// run on the worker pool; each is asked again after a one-character edit, which takes the
// engines' path from the tree of a recent text. Outside programs are not found (the search path
// is an empty folder): their limits are theirs.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>

#include <unistd.h>

#include "dispatch_wait.hpp"
#include "hostile_texts.hpp"
#include "vorpane_desktop/dispatcher.hpp"
#include "vorpane_desktop/pool.hpp"

using namespace vor::desktop;
namespace fs = std::filesystem;
using vor::test::indented;
using vor::test::nest;
using vor::test::repeat;

namespace {

// One call to its answer (a JSON value read back from its wire text, or an error text), the
// long ones waited for.
Answer call(const std::string& command, const Json& args) {
    return read_back(command, dispatch_and_wait(command, args));
}

struct Case {
    const char* name;
    const char* file; // its extension picks the language
    std::function<std::string()> text;
};

// Parentheses `n` deep around a number, between `before` and `after`.
std::string parens(std::string_view before, std::string_view after, std::size_t n = 50000) {
    return nest(before, "(", "1", ")", n, after);
}

// Parentheses 50,000 deep around a number, one a line.
std::string lines_of_parens() {
    return repeat("(\n", 50000) + "1" + repeat(")\n", 50000);
}

const Case cases[] = {
    // The texts that took the editor down, in each language they were found in.
    {"JavaScript, x=1+1+... of 70,000 terms", "sum.js",
     [] { return "x=1" + repeat("+1", 70000) + "\n"; }},
    {"JavaScript, 50,000 nested parentheses", "parens.js", [] { return parens("x=", "\n"); }},
    {"TypeScript, a.b.b... 100,000 long", "members.ts",
     [] { return "a" + repeat(".b", 100000) + "\n"; }},
    {"JavaScript, 100,000 ! in a row", "nots.js",
     [] { return "x=" + repeat("!", 100000) + "a\n"; }},
    {"Python, x=1+1+... of 70,000 terms", "sum.py",
     [] { return "x=1" + repeat("+1", 70000) + "\n"; }},
    {"Python, 50,000 nested parentheses", "parens.py", [] { return parens("x=", "\n"); }},
    {"Python, a.b.b... 100,000 long", "members.py",
     [] { return "import a\na" + repeat(".b", 100000) + "\n"; }},
    {"Python, 100,000 not in a row", "nots.py",
     [] { return "x=" + repeat("not ", 100000) + "a\n"; }},
    // More deep trees of the two lint engines.
    {"TypeScript, 30,000 nested arrow functions", "arrows.ts",
     [] { return "const f = " + repeat("() => ", 30000) + "1;\n"; }},
    {"TypeScript, 20,000 nested blocks with returns", "blocks.ts",
     [] {
         return "function f() {\n" + repeat("if (a) { return;\n", 20000) + repeat("}", 20000) +
                "\n}\n";
     }},
    {"JavaScript, 30,000 nested destructuring patterns", "pattern.js",
     [] {
         return "let " + repeat("[", 30000) + "a" + repeat("]", 30000) + " = b;\n" +
                repeat("[", 30000) + "a" + repeat("]", 30000) + " = b;\n";
     }},
    {"TSX, 20,000 nested elements", "deep.tsx",
     [] { return "const a = " + repeat("<a>", 20000) + repeat("</a>", 20000) + ";\n"; }},
    {"Python, 30,000 nested calls", "calls.py",
     [] { return "import f\nx = " + repeat("f(", 30000) + "1" + repeat(")", 30000) + "\n"; }},
    {"Python, 30,000 nested lambdas", "lambdas.py",
     [] { return "f = " + repeat("lambda: ", 30000) + "1\n"; }},
    {"Python, 30,000 nested lists and subscripts", "lists.py",
     [] {
         return "a = " + repeat("[", 30000) + "1" + repeat("]", 30000) +
                "\nb = " + repeat("a[", 30000) + "0" + repeat("]", 30000) + "\n";
     }},
    {"Python, a dictionary key of 30,000 nested tuples", "keys.py",
     [] {
         std::string key = repeat("(", 30000) + "1" + repeat(",)", 30000);
         return "d = {" + key + ": 1, " + key + ": 2}\nx = y is " + key + "\n";
     }},
    {"Python, 2,000 nested blocks", "blocks.py",
     [] { return indented("if x:", 2000, 1) + std::string(2000, ' ') + "pass\n"; }},
    // Deep nesting in every other grammar, a level a line (so that no line is too long to be
    // highlighted).
    {"JSON, arrays 50,000 deep", "deep.json",
     [] { return repeat("[\n", 50000) + "1" + repeat("]\n", 50000); }},
    {"YAML, flow sequences 50,000 deep", "deep.yaml",
     [] { return "a: " + repeat("[\n", 50000) + "1" + repeat("]\n", 50000); }},
    {"TOML, arrays 50,000 deep", "deep.toml",
     [] { return "a = " + repeat("[\n", 50000) + "1" + repeat("]\n", 50000); }},
    {"CSS, parentheses 50,000 deep", "deep.css",
     [] { return "a { b: calc" + repeat("(\n", 50000) + "1" + repeat(")\n", 50000) + "; }\n"; }},
    {"SCSS, rules 30,000 deep", "deep.scss",
     [] { return repeat("a {\n", 30000) + repeat("}\n", 30000); }},
    {"C#, parentheses 50,000 deep", "deep.cs",
     [] { return "class A { int f() { return " + lines_of_parens() + "; } }\n"; }},
    {"Markdown, quotes 3,000 deep", "deep.md", [] { return repeat(">", 3000) + " x\n"; }},
    {"HTML, elements 30,000 deep", "deep.html",
     [] { return repeat("<b>\n", 30000) + "x" + repeat("</b>\n", 30000); }},
    {"XML, elements 30,000 deep", "deep.xml",
     [] { return repeat("<a>\n", 30000) + "x" + repeat("</a>\n", 30000); }},
    {"Shell, command substitutions 30,000 deep", "deep.sh",
     [] { return "x=" + repeat("$(\n", 30000) + "a" + repeat(")\n", 30000); }},
    {"Rust, parentheses 50,000 deep", "deep.rs",
     [] { return "fn f() { let x = " + lines_of_parens() + "; }\n"; }},
    {"Go, parentheses 50,000 deep", "deep.go",
     [] { return "package main\n\nvar x = " + lines_of_parens() + "\n"; }},
    {"SQL, parentheses 50,000 deep", "deep.sql",
     [] { return "select " + lines_of_parens() + ";\n"; }},
    {"Java, parentheses 50,000 deep", "deep.java",
     [] { return "class A { int x = " + lines_of_parens() + "; }\n"; }},
    {"C, parentheses 50,000 deep", "deep.c", [] { return "int x = " + lines_of_parens() + ";\n"; }},
    {"C++, parentheses 50,000 deep", "deep.cc",
     [] { return "int x = " + lines_of_parens() + ";\n"; }},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Lint settings and outside programs come from the environment: a home and a search path of
// the test's own, both empty.
class DeepTexts : public testing::TestWithParam<Case> {
  protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/vorpane-deep-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        for (const char* name : {"HOME", "PATH"}) {
            if (const char* old = std::getenv(name))
                saved_.emplace_back(name, old);
            ::setenv(name, dir_.c_str(), 1);
        }
    }
    static void TearDownTestSuite() {
        for (const auto& [name, value] : saved_)
            ::setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(dir_);
    }
    static inline fs::path dir_;
    static inline std::vector<std::pair<std::string, std::string>> saved_;
};

Json args_of(const std::string& path, const std::string& text) {
    Json args = Json::object();
    args["path"] = path;
    args["text"] = text;
    return args;
}

TEST_P(DeepTexts, EveryCommandAnswers) {
    const Case& c = GetParam();
    const std::string text = c.text();
    const std::string edited = "x" + text;
    const std::string path = (dir_ / c.file).string();
    std::ofstream(path, std::ios::binary) << text;

    auto opened = call("read_file", Json{{"path", path}});
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ((*opened)["text"], text);
    ASSERT_TRUE(call("rehighlight", args_of(path, text)).ok());
    auto diags = call("diagnostics", args_of(path, text));
    ASSERT_TRUE(diags.ok()) << diags.error();
    EXPECT_LE(diags->size(), 200u);
    for (const std::string& t : {text, edited}) {
        Json args = args_of(path, t);
        args["id"] = 28;
        args["withDiagnostics"] = true;
        ASSERT_TRUE(call("analyze", args).ok());
    }
    call("analyze_drop", Json{{"id", 28}});

    for (const char* command : {"ext_diagnostics", "style_diags"}) {
        for (const std::string& t : {text, edited}) {
            SCOPED_TRACE(command);
            auto found = call(command, args_of(path, t));
            ASSERT_TRUE(found.ok()) << found.error();
            ASSERT_TRUE(found->is_null() || found->is_array());
            EXPECT_LE(found->is_array() ? found->size() : 0u, 200u);
        }
    }
    for (const std::string& t : {text, edited}) {
        auto fixed = call("fix_lints", args_of(path, t));
        ASSERT_TRUE(fixed.ok()) << fixed.error();
        ASSERT_TRUE(fixed->is_null() || fixed->is_object());
    }
    // A formatter may turn such a text down; it answers all the same.
    call("format_document", args_of(path, text));
}

INSTANTIATE_TEST_SUITE_P(DeepAndLarge, DeepTexts, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                                 else if (*p == '+' || *p == '#')
                                     name += *p == '+' ? "p" : "sharp";
                             return name;
                         });

} // namespace
