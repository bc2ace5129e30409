// Texts that used to crash the editor or hold its main thread for minutes, through every command
// that highlights or checks on the main thread: each answers, with a plan of the whole text;
// those past the budgets answer a plain plan without syntax errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <unistd.h>

#include "hostile_texts.hpp"
#include "vor_syntax/limits.hpp"
#include "vorpane_desktop/dispatcher.hpp"

using namespace vorpane_desktop_lib;
namespace fs = std::filesystem;
using vor_test::indented;
using vor_test::repeat;

namespace {

// The answer of a synchronous command, read back from its wire text (plans are written as
// JSON text directly).
Answer call(const std::string& command, const Json& args) {
    std::optional<Answer> out;
    dispatch(Host{}, command, args, [&](Answer a) { out = std::move(a); });
    if (!out)
        return vor::err(std::string("no answer"));
    if (!out->ok())
        return std::move(*out);
    auto back = vor::json::parse(answer_text(*out));
    if (!back.ok())
        return vor::err(command + ": answer is not JSON: " + back.error());
    return std::move(*back);
}

struct Case {
    const char* name;
    const char* file;
    std::function<std::string()> text;
    bool plain; // past a budget: no syntax marks, no syntax errors
};

const Case cases[] = {
    {"Markdown, 255 nested quotes", "quotes.md", [] { return repeat(">", 255) + " x\n"; }, false},
    {"Markdown, 300 nested list items", "list.md", [] { return indented("- a", 300, 2); }, false},
    {"YAML, 300 nested sequences", "seq.yaml", [] { return repeat("- ", 300) + "x\n"; }, false},
    {"YAML, 260 nested mappings", "map.yaml", [] { return indented("a:", 260, 1) + "b: 1\n"; },
     false},
    {"Python, 600 nested blocks with a string", "deep.py",
     [] { return indented("if 1:", 600, 1) + std::string(600, ' ') + "x = 'y'\n"; }, false},
    {"TOML, a key of 100,000 dotted parts", "keys.toml",
     [] { return repeat("a.", 99999) + "a = 1\n"; }, true},
    // Parsing it whole takes seconds on any machine, so the time budget always ends it.
    {"TypeScript, 20,000 lines of `let = ;`", "errors.ts",
     [] { return repeat("let = ;\n", 20000); }, true},
    {"JSON, objects 60,000 deep", "deep.json",
     [] { return repeat(repeat("{\"a\":", 10) + "\n", 6000) + "1" + repeat("}}}}}}}}}}\n", 6000); },
     false},
    {"a text past the size limit", "big.ts",
     [] {
         const std::string line = "let a = \"" + std::string(1000, 'x') + "\";\n";
         return repeat(line, vor_syntax::limits::max_text_bytes / line.size() + 1);
     },
     true},
    {"a line past the line limit", "line.js",
     [] { return repeat("a+", vor_syntax::limits::max_line_bytes) + "a\n"; }, true},
};

class Budgets : public testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vorpane-budgets-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The plan covers every line of `text`; without marks when `plain`.
void check_plan(const Json& plan, const std::string& text, bool plain, const char* command) {
    SCOPED_TRACE(command);
    std::size_t lines = 1;
    for (char ch : text)
        lines += ch == '\n';
    lines -= !text.empty() && text.back() == '\n';
    ASSERT_EQ(plan["total_lines"], lines);
    ASSERT_EQ(plan["rows"].size(), lines);
    std::string joined;
    bool marked = false;
    for (const auto& row : plan["rows"]) {
        for (const auto& span : row["spans"]) {
            joined += span["text"].get<std::string>();
            marked = marked || span["role"] != "plain";
        }
        joined += "\n";
    }
    EXPECT_EQ(joined.size(), text.size() + (text.back() == '\n' ? 0 : 1));
    if (plain) {
        EXPECT_FALSE(marked);
    }
}

TEST_P(Budgets, EveryCommandAnswers) {
    const Case& c = GetParam();
    const std::string text = c.text();
    const std::string path = (dir / c.file).string();
    std::ofstream(path, std::ios::binary) << text;

    auto opened = call("read_file", Json{{"path", path}});
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ((*opened)["text"], text);
    check_plan((*opened)["plan"], text, c.plain, "read_file");

    auto plan = call("rehighlight", Json{{"path", path}, {"text", text}});
    ASSERT_TRUE(plan.ok()) << plan.error();
    check_plan(*plan, text, c.plain, "rehighlight");

    auto diags = call("diagnostics", Json{{"path", path}, {"text", text}});
    ASSERT_TRUE(diags.ok()) << diags.error();
    EXPECT_LE(diags->size(), 200u);
    if (c.plain) {
        EXPECT_TRUE(diags->empty());
    }

    for (const std::string& t : {text, "x" + text}) {
        auto analysis = call(
            "analyze", Json{{"id", 19}, {"path", path}, {"text", t}, {"withDiagnostics", true}});
        ASSERT_TRUE(analysis.ok()) << analysis.error();
        check_plan((*analysis)["plan"], t, c.plain, "analyze");
        EXPECT_LE((*analysis)["diagnostics"].size(), 200u);
        if (c.plain) {
            EXPECT_TRUE((*analysis)["diagnostics"].empty());
        }
    }
    call("analyze_drop", Json{{"id", 19}});
}

INSTANTIATE_TEST_SUITE_P(HostileTexts, Budgets, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

} // namespace
