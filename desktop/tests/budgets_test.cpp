// Texts that used to crash the editor or hold its main thread for minutes, through every command
// that highlights or checks: each answers, with a plan of the whole text (read_file: of its first
// screen); those past the budgets answer a plain plan without syntax errors. analyze runs on the
// analysis worker, whose budget is far longer: texts past the main thread's budget only may get
// colours there.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>

#include <unistd.h>

#include "dispatch_wait.hpp"
#include "hostile_texts.hpp"
#include "vor_syntax/limits.hpp"
#include "vorpane_desktop/dispatcher.hpp"
#include "vorpane_desktop/records.hpp"

using namespace vor::desktop;
namespace fs = std::filesystem;
using vor::test::indented;
using vor::test::repeat;

namespace {

// The answer of a command, read back from its wire text (plans are written as JSON text
// directly); the analysis commands are waited for.
Answer call(const std::string& command, const Json& args) {
    return read_back(command, dispatch_and_wait(command, args, Host{}));
}

enum class Past : std::uint8_t {
    Nothing,
    MainThreadBudget, // plain on the main thread; the analysis worker may colour it
    SizeLimits,       // plain everywhere
};

struct Case {
    const char* name;
    const char* file;
    std::function<std::string()> text;
    Past past; // what the text is past: no syntax marks, no syntax errors there
};

const Case cases[] = {
    {"Markdown, 255 nested quotes", "quotes.md", [] { return repeat(">", 255) + " x\n"; },
     Past::Nothing},
    {"Markdown, 300 nested list items", "list.md", [] { return indented("- a", 300, 2); },
     Past::Nothing},
    {"YAML, 300 nested sequences", "seq.yaml", [] { return repeat("- ", 300) + "x\n"; },
     Past::Nothing},
    {"YAML, 260 nested mappings", "map.yaml", [] { return indented("a:", 260, 1) + "b: 1\n"; },
     Past::Nothing},
    {"Python, 600 nested blocks with a string", "deep.py",
     [] { return indented("if 1:", 600, 1) + std::string(600, ' ') + "x = 'y'\n"; }, Past::Nothing},
    {"TOML, a key of 100,000 dotted parts", "keys.toml",
     [] { return repeat("a.", 99999) + "a = 1\n"; }, Past::SizeLimits},
    // Parsing it whole takes seconds on any machine, so the time budget always ends it.
    {"TypeScript, 20,000 lines of `let = ;`", "errors.ts",
     [] { return repeat("let = ;\n", 20000); }, Past::MainThreadBudget},
    {"JSON, objects 60,000 deep", "deep.json",
     [] { return repeat(repeat("{\"a\":", 10) + "\n", 6000) + "1" + repeat("}}}}}}}}}}\n", 6000); },
     Past::Nothing},
    {"a text past the size limit", "big.ts",
     [] {
         const std::string line = "let a = \"" + std::string(1000, 'x') + "\";\n";
         return repeat(line, vor::syntax::limits::max_text_bytes / line.size() + 1);
     },
     Past::SizeLimits},
    {"a line past the line limit", "line.js",
     [] { return repeat("a+", vor::syntax::limits::max_line_bytes) + "a\n"; }, Past::SizeLimits},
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

// The plan counts every line of `text` and holds the rows of its first `rows` lines (every line
// when none is given), each joining to its line; without marks when `plain`.
void check_plan(const Json& plan, const std::string& text, bool plain, const char* command,
                std::optional<std::size_t> rows = std::nullopt) {
    SCOPED_TRACE(command);
    std::vector<std::string_view> lines;
    for (std::size_t at = 0;;) {
        const std::size_t nl = text.find('\n', at);
        lines.push_back(std::string_view(text).substr(at, nl == std::string::npos ? nl : nl - at));
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    if (text.ends_with('\n'))
        lines.pop_back(); // a plan counts no line after the last line break
    ASSERT_EQ(plan["total_lines"], lines.size());
    const std::size_t want = std::min(rows.value_or(lines.size()), lines.size());
    ASSERT_EQ(plan["rows"].size(), want);
    bool marked = false;
    for (std::size_t i = 0; i < want; ++i) {
        const auto& row = plan["rows"][i];
        ASSERT_EQ(row["line"], i);
        std::string joined;
        for (const auto& span : row["spans"]) {
            joined += span["text"].get<std::string>();
            marked = marked || span["role"] != "plain";
        }
        ASSERT_EQ(joined, lines[i]) << "line " << i;
    }
    if (plain) {
        EXPECT_FALSE(marked);
    }
}

TEST_P(Budgets, EveryCommandAnswers) {
    const Case& c = GetParam();
    const std::string text = c.text();
    const std::string path = (dir / c.file).string();
    std::ofstream(path, std::ios::binary) << text;
    const bool plain_here = c.past != Past::Nothing;     // on the main thread
    const bool plain_there = c.past == Past::SizeLimits; // on the analysis worker

    auto opened = call("read_file", Json{{"path", path}});
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ((*opened)["text"], text);
    EXPECT_EQ((*opened)["limited"], c.past == Past::SizeLimits);
    check_plan((*opened)["plan"], text, plain_here, "read_file",
               plain_there ? 0 : fileops::first_screen_lines);

    auto plan = call("rehighlight", Json{{"path", path}, {"text", text}});
    ASSERT_TRUE(plan.ok()) << plan.error();
    check_plan(*plan, text, plain_here, "rehighlight");

    auto diags = call("diagnostics", Json{{"path", path}, {"text", text}});
    ASSERT_TRUE(diags.ok()) << diags.error();
    EXPECT_LE(diags->size(), 200u);
    if (plain_here) {
        EXPECT_TRUE(diags->empty());
    }

    for (const std::string& t : {text, "x" + text}) {
        auto analysis = call(
            "analyze", Json{{"id", 19}, {"path", path}, {"text", t}, {"withDiagnostics", true}});
        ASSERT_TRUE(analysis.ok()) << analysis.error();
        check_plan((*analysis)["plan"], t, plain_there, "analyze");
        EXPECT_EQ((*analysis)["limited"], c.past == Past::SizeLimits);
        EXPECT_LE((*analysis)["diagnostics"].size(), 200u);
        if (plain_there) {
            EXPECT_TRUE((*analysis)["diagnostics"].empty());
        }
        // The rows of a window only.
        auto window = call("analyze", Json{{"id", 19},
                                           {"path", path},
                                           {"text", t},
                                           {"withDiagnostics", false},
                                           {"first", 0},
                                           {"count", 50}});
        ASSERT_TRUE(window.ok()) << window.error();
        check_plan((*window)["plan"], t, plain_there, "analyze, a window", plain_there ? 0 : 50);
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
