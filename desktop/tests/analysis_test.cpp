// Highlighted plans and the analysis commands, through the dispatcher and through vorpane-ipc.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include "vorpane_desktop/analyzers.hpp"
#include "vorpane_desktop/dispatcher.hpp"
#include "vor_syntax/incremental.hpp"
#include "vorpane_desktop/pool.hpp"
#include "vorpane_desktop/records.hpp"

using namespace vorpane_desktop_lib;
namespace fs = std::filesystem;

namespace {

// The answer of a call as JSON; a rejection fails the test.
Json call(const std::string& command, const Json& args) {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Answer> out;
    Host host;
    host.spawn = [](std::function<void()> job) { blocking_pool().spawn(std::move(job)); };
    dispatch(host, command, args, [&](Answer a) {
        std::lock_guard lock(m);
        out = std::move(a);
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return out.has_value(); });
    EXPECT_TRUE(out->ok()) << command << ": " << (out->ok() ? "" : out->error());
    if (!out->ok())
        return Json();
    // Read back from the wire text: some answers are written as JSON text directly.
    auto back = vor::json::parse(answer_text(*out));
    EXPECT_TRUE(back.ok()) << command;
    return back.ok() ? *back : Json();
}

Json analyze(std::uint64_t id, const std::string& path, const std::string& text,
             bool with_diagnostics = true) {
    return call(
        "analyze",
        Json{{"id", id}, {"path", path}, {"text", text}, {"withDiagnostics", with_diagnostics}});
}

// "role[text]" of each span of one row whose role is not plain.
std::vector<std::string> styled(const Json& plan, std::size_t row) {
    std::vector<std::string> out;
    for (const auto& span : plan["rows"][row]["spans"])
        if (span["role"] != "plain")
            out.push_back(span["role"].get<std::string>() + "[" + span["text"].get<std::string>() +
                          "]");
    return out;
}

bool all_plain(const Json& plan) {
    for (const auto& row : plan["rows"])
        for (const auto& span : row["spans"])
            if (span["role"] != "plain")
                return false;
    return true;
}

std::optional<vor_core::Language> entry_language(std::uint64_t id) {
    auto& table = analyzers();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(id);
    if (it == table.entries.end())
        return std::nullopt;
    return it->second.language;
}

class TempDir : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        char tmpl[] = "/tmp/vorpane-analysis-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string put(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
};

using ReadFile = TempDir;

TEST_F(ReadFile, AnswersAHighlightedPlanForLanguagesWithAGrammar) {
    auto opened =
        call("read_file", Json{{"path", put("main.rs", "fn main() {\r\n    let x = 1;\r\n}\r\n")}});
    EXPECT_EQ(opened["language"], "Rust");
    EXPECT_EQ(opened["eol"], "CRLF");
    EXPECT_EQ(opened["plan"]["total_lines"], 3);
    EXPECT_EQ(styled(opened["plan"], 0),
              (std::vector<std::string>{"keyword[fn]", "function[main]", "punctuation[(]",
                                        "punctuation[)]", "punctuation[{]"}));
    EXPECT_EQ(styled(opened["plan"], 1),
              (std::vector<std::string>{"keyword[let]", "number[1]", "punctuation[;]"}));

    auto plain = call("read_file", Json{{"path", put("notes.txt", "fn main() {}\n")}});
    EXPECT_EQ(plain["language"], "Plain Text");
    EXPECT_TRUE(all_plain(plain["plan"]));

    auto empty = call("read_file", Json{{"path", put("empty.py", "")}});
    EXPECT_EQ(vor::json::write_compact(empty["plan"]),
              R"({"total_lines":1,"rows":[{"line":0,"spans":[{"text":"","role":"plain"}]}]})");
}

TEST_F(ReadFile, RehighlightGivesTheSamePlanAsReadFile) {
    const std::string text = "const e = <div className=\"a\">{n}</div>;\n/* é */ export {};\n";
    auto opened = call("read_file", Json{{"path", put("view.tsx", text)}});
    auto plan = call("rehighlight", Json{{"path", "view.tsx"}, {"text", text}});
    EXPECT_EQ(plan, opened["plan"]);
    EXPECT_FALSE(all_plain(plan));
    // Any path gives a plan, also an empty one.
    EXPECT_TRUE(all_plain(call("rehighlight", Json{{"path", ""}, {"text", "let x = 1;"}})));
}

TEST(Analyze, EntryFollowsTheTabsLanguage) {
    const std::uint64_t id = 9001;
    auto ts = analyze(id, "a.ts", "let x: number = 1;\n");
    EXPECT_EQ(entry_language(id), vor_core::Language::TypeScript);
    EXPECT_EQ(styled(ts["plan"], 0)[0], "keyword[let]");

    auto py = analyze(id, "a.py", "def f():\n    return 1\n");
    EXPECT_EQ(entry_language(id), vor_core::Language::Python);
    EXPECT_EQ(styled(py["plan"], 0)[0], "keyword[def]");

    auto txt = analyze(id, "a.txt", "def f(:\n");
    EXPECT_FALSE(entry_language(id));
    EXPECT_TRUE(all_plain(txt["plan"]));
    EXPECT_EQ(txt["diagnostics"], Json::array());
}

TEST(Analyze, DiagnosticsOnlyWhenAsked) {
    const std::string broken = "int main() {\n  int x = 1\n  return x;\n}\n";
    auto without = analyze(9010, "m.c", broken, false);
    EXPECT_EQ(without["diagnostics"], Json::array());
    auto with = analyze(9010, "m.c", broken, true);
    EXPECT_EQ(
        vor::json::write_compact(with["diagnostics"]),
        R"([{"line":1,"start_col":11,"end_col":12,"severity":"error","message":"missing `;`"}])");
    // The same text again: the same plan and diagnostics.
    EXPECT_EQ(analyze(9010, "m.c", broken, true), with);
}

TEST(Analyze, TabsAreIndependentAndDropForgetsOne) {
    const std::string text = "x = [1, 2]\n";
    auto a = analyze(9020, "a.py", text);
    auto b = analyze(9021, "b.py", text);
    EXPECT_EQ(a, b);
    EXPECT_EQ(call("analyze_drop", Json{{"id", 9020}}), Json(nullptr));
    EXPECT_FALSE(entry_language(9020));
    EXPECT_EQ(entry_language(9021), vor_core::Language::Python);
    // Dropping an id that was never analysed answers null and changes nothing.
    EXPECT_EQ(call("analyze_drop", Json{{"id", 123456789}}), Json(nullptr));
    EXPECT_EQ(entry_language(9021), vor_core::Language::Python);
    // After a drop the next analyze starts a new analyzer.
    auto again = analyze(9020, "a.py", text);
    EXPECT_EQ(again, a);
    EXPECT_EQ(entry_language(9020), vor_core::Language::Python);
    call("analyze_drop", Json{{"id", 9020}});
    call("analyze_drop", Json{{"id", 9021}});
}

TEST(Analyze, EditsAreHighlightedAsAFreshPlanWouldBe) {
    const std::uint64_t id = 9030;
    std::string text = "fn main() {\n    let x = 1;\n}\n";
    analyze(id, "a.rs", text);
    for (const std::string& next : {
             std::string("fn main() {\n    let x = 12;\n}\n"),
             std::string("fn main() {\n    let x = 12;\n    /* open\n}\n"),
             std::string("fn main() {\n    let x = 12;\n    /* open */\n}\n"),
             std::string("fn main() {\r\n    let é = \"ü\";\r\n}\r\n"),
             std::string(""),
         }) {
        auto answer = analyze(id, "a.rs", next);
        auto fresh = analyze(id + 1, "a.rs", next);
        call("analyze_drop", Json{{"id", id + 1}});
        EXPECT_EQ(answer, fresh) << next;
    }
    call("analyze_drop", Json{{"id", id}});
}

// The answer is written as JSON text directly; it must be the record's own JSON writer's text.
TEST(Analyze, AnswerTextIsTheAnalysisRecordsJson) {
    struct Case {
        const char* path;
        std::string text;
        bool with_diagnostics;
    };
    const Case cases[] = {
        {"a.txt", "plain \"quoted\" \\ text\twith\x01 controls\r\nand crlf\n", true},
        {"a.py", "def f(:\n    return 'é€😀'\n", true},
        {"a.py", "def f(:\n    return 1\n", false},
        {"m.c", "int main() { return 0 }\rlone cr\xC2\x85nel\n", true},
        {"e.ts", "", true},
    };
    std::uint64_t id = 9040;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + std::string(" ") + c.text);
        std::optional<Answer> out;
        dispatch(Host{}, "analyze",
                 Json{{"id", id}, {"path", c.path}, {"text", c.text}, {"withDiagnostics", c.with_diagnostics}},
                 [&](Answer a) { out = std::move(a); });
        ASSERT_TRUE(out && out->ok());
        auto doc = vor_core::document::Document::from_text(c.path, c.text);
        auto analyzer = vor_syntax::incremental::IncrementalAnalyzer::create(doc.language);
        vor_syntax::incremental::UpdateResult r;
        if (analyzer)
            r = analyzer->update(c.text);
        Analysis want{r.highlighter ? vor_core::render::RenderPlan::highlighted(doc, *r.highlighter)
                                    : vor_core::render::RenderPlan::from_document(doc),
                      c.with_diagnostics ? r.diagnostics : std::vector<vor_core::diagnostic::Diagnostic>{}};
        want.generation = (*vor::json::parse(answer_text(*out)))["generation"].get<std::uint64_t>();
        EXPECT_EQ(answer_text(*out), vor::json::write_compact(to_json(want)));
        call("analyze_drop", Json{{"id", id}});
        ++id;
    }
}

TEST(Diagnostics, FreshParseOfTheNormalisedText) {
    EXPECT_EQ(
        vor::json::write_compact(
            call("diagnostics", Json{{"path", "x.json"}, {"text", "{\"a\": 1 @}\r\n"}})),
        R"([{"line":0,"start_col":8,"end_col":9,"severity":"error","message":"syntax error"}])");
    EXPECT_EQ(call("diagnostics", Json{{"path", "x.json"}, {"text", "{\"a\": 1}"}}), Json::array());
    EXPECT_EQ(call("diagnostics", Json{{"path", "x.txt"}, {"text", "{"}}), Json::array());
}

TEST(CoreInfo, TheSampleIsHighlighted) {
    auto info = call("core_info", Json::object());
    EXPECT_EQ(info["language"], "TypeScript React");
    const auto& plan = info["plan"];
    EXPECT_EQ(plan["total_lines"], 5);
    EXPECT_EQ(styled(plan, 0),
              (std::vector<std::string>{"keyword[import]", "punctuation[{]", "punctuation[}]",
                                        "keyword[from]", "string[\"react\"]", "punctuation[;]"}));
    EXPECT_EQ(styled(plan, 2)[0], "keyword[export]");
}

// The same commands through the vorpane-ipc tool, one JSON request a line.
TEST(Ipc, AnalysisCommandsThroughTheTool) {
    char tmpl[] = "/tmp/vorpane-ipc-XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    std::ofstream(dir / "a.go", std::ios::binary) << "package main\n\nfunc main() {}\n";
    {
        std::ofstream in(dir / "in.jsonl");
        in << vor::json::write_compact(Json{
                  {"id", 1}, {"cmd", "read_file"}, {"args", {{"path", (dir / "a.go").string()}}}})
           << "\n";
        in << R"({"id":2,"cmd":"analyze","args":{"id":7,"path":"a.py","text":"def f(:\n","withDiagnostics":true}})"
           << "\n";
        in << R"({"id":3,"cmd":"analyze_drop","args":{"id":7}})"
           << "\n";
        in << R"({"id":4,"cmd":"diagnostics","args":{"path":"a.c","text":"int x = 1"}})"
           << "\n";
        in << R"({"id":5,"cmd":"rehighlight","args":{"path":"a.json","text":"[true]"}})"
           << "\n";
    }
    const std::string cmd = std::string(VORPANE_IPC) + " < " + (dir / "in.jsonl").string();
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::map<int, Json> answers;
    char buf[1 << 16];
    std::string all;
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        all.append(buf, n);
    ::pclose(p);
    fs::remove_all(dir);
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
        auto j = vor::json::parse(line);
        ASSERT_TRUE(j.ok()) << line;
        answers[(*j)["id"].get<int>()] = *j;
    }
    ASSERT_EQ(answers.size(), 5u) << all;
    EXPECT_EQ(styled(answers[1]["ok"]["plan"], 0), (std::vector<std::string>{"keyword[package]"}));
    EXPECT_EQ(
        vor::json::write_compact(answers[2]["ok"]["diagnostics"]),
        R"([{"line":0,"start_col":6,"end_col":7,"severity":"error","message":"missing `)`"}])");
    EXPECT_EQ(answers[3]["ok"], Json(nullptr));
    EXPECT_EQ(
        vor::json::write_compact(answers[4]["ok"]),
        R"([{"line":0,"start_col":9,"end_col":10,"severity":"error","message":"missing `;`"}])");
    EXPECT_EQ(
        vor::json::write_compact(answers[5]["ok"]),
        R"({"total_lines":1,"rows":[{"line":0,"spans":[{"text":"[","role":"plain"},{"text":"true","role":"number"},{"text":"]","role":"plain"}]}]})");
}

} // namespace
