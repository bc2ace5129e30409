// Highlighted plans and the analysis commands, through the dispatcher and through vorpane-ipc.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include "dispatch_wait.hpp"
#include "vor_core/utf8.hpp"
#include "vor_syntax/incremental.hpp"
#include "vor_syntax/limits.hpp"
#include "vorpane_desktop/analyzers.hpp"
#include "vorpane_desktop/commands.hpp"
#include "vorpane_desktop/dispatcher.hpp"
#include "vorpane_desktop/fileops.hpp"
#include "vorpane_desktop/pool.hpp"
#include "vorpane_desktop/records.hpp"

using namespace vor::desktop;
namespace fs = std::filesystem;

namespace {

// The answer of a call as JSON; a rejection fails the test.
Json call(const std::string& command, const Json& args) {
    std::optional<Answer> out = dispatch_and_wait(command, args);
    // On a rejection the caller gets a null Json back, so its later expectations fail as well
    // rather than the test stopping.
    EXPECT_TRUE(out->ok()) << command << ": " << (out->ok() ? "" : out->error());
    if (!out->ok())
        return Json();
    // Read back from the wire text: some answers are written as JSON text directly.
    auto back = vor::json::parse(answer_text(*out));
    EXPECT_TRUE(back.ok()) << command;
    return back.ok() ? *back : Json();
}

// Each call goes to the analyzer held for id, making one when the tab has none; diagnostics are
// asked for by default.
Json analyze(std::uint64_t id, const std::string& path, const std::string& text,
             bool with_diagnostics = true) {
    return call(
        "analyze",
        Json{{"id", id}, {"path", path}, {"text", text}, {"withDiagnostics", with_diagnostics}});
}

// An analysis without its generation, which differs between any two analyses.
Json content(Json analysis) {
    // Generations come from one count over all tabs, so even two equal analyses of two tabs differ
    // only here.
    analysis.erase("generation");
    return analysis;
}

// Asks for rows of lines [first, first + count) only; total_lines still counts the whole text.
// Diagnostics are off by default here.
Json analyze_window(std::uint64_t id, const std::string& path, const std::string& text,
                    std::uint64_t first, std::uint64_t count, bool with_diagnostics = false) {
    return call("analyze", Json{{"id", id},
                                {"path", path},
                                {"text", text},
                                {"withDiagnostics", with_diagnostics},
                                {"first", first},
                                {"count", count}});
}

// Asks for more rows of the text the tab holds at generation; the answer is null when the tab
// holds another generation or none.
Json analyze_rows(std::uint64_t id, std::uint64_t generation, std::uint64_t first,
                  std::uint64_t count) {
    return call("analyze_rows",
                Json{{"id", id}, {"generation", generation}, {"first", first}, {"count", count}});
}

// Rows [first, end) of a plan's rows.
Json rows_between(const Json& plan, std::size_t first, std::size_t end) {
    Json out = Json::array();
    // Clamped to the plan's rows: a window reaching past the text, e.g. 3590 + 50 over 3600 lines,
    // gives ten rows, and one starting past it, e.g. 5000, gives none.
    for (std::size_t i = first; i < end && i < plan["rows"].size(); ++i)
        out.push_back(plan["rows"][i]);
    return out;
}

// TypeScript of `blocks` times nine lines, with a block comment and a template string that run
// across lines.
std::string long_typescript(std::size_t blocks) {
    // Lines of a block: the comment's two, the signature, the template string's two, the line
    // comment, the return, the closing brace and a blank line; so 100 blocks give 900 lines.
    std::string out;
    for (std::size_t i = 0; i < blocks; ++i)
        out += "/* note " + std::to_string(i) +
               "\n   more */\n"
               "export function f" +
               std::to_string(i) +
               "(n: number): string {\n"
               "  const s = `a ${n}\n"
               "  b`;\n"
               "  // é ü\n"
               "  return s + \"x\";\n"
               "}\n"
               "\n";
    return out;
}

// "role[text]" of each span of one row whose role is not plain.
std::vector<std::string> styled(const Json& plan, std::size_t row) {
    // Plain spans, whitespace among them, are left out, so a row with no coloured span gives an
    // empty list.
    std::vector<std::string> out;
    for (const auto& span : plan["rows"][row]["spans"])
        if (span["role"] != "plain")
            out.push_back(span["role"].get<std::string>() + "[" + span["text"].get<std::string>() +
                          "]");
    return out;
}

bool all_plain(const Json& plan) {
    // True also for a plan with no rows.
    for (const auto& row : plan["rows"])
        for (const auto& span : row["spans"])
            if (span["role"] != "plain")
                return false;
    return true;
}

// The language of the tab's analyzer once the analysis worker has run every job sent so far.
std::optional<vor::core::Language> entry_language(std::uint64_t id) {
    // Waiting first means every analyze or drop already dispatched has reached the table before it
    // is read.
    analysis_worker().wait_idle();
    auto& table = analyzers();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(id);
    // No entry: never analysed, dropped, or a plain-text tab, which keeps no analyzer.
    if (it == table.entries.end())
        return std::nullopt;
    return it->second.language;
}

class TempDir : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so the template must be a writable array, not a
        // string literal.
        char tmpl[] = "/tmp/vorpane-analysis-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Written in binary so no line ending is changed; the full path is returned for read_file.
    std::string put(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
};

using ReadFile = TempDir;

TEST_F(ReadFile, AnswersAHighlightedPlanForLanguagesWithAGrammar) {
    // Three CRLF-ended lines: eol says CRLF and the final line ending starts no fourth line.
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

    // A .txt name has no grammar, so the same Rust-like text stays plain.
    auto plain = call("read_file", Json{{"path", put("notes.txt", "fn main() {}\n")}});
    EXPECT_EQ(plain["language"], "Plain Text");
    EXPECT_TRUE(all_plain(plain["plan"]));

    // An empty file still has one line, holding one empty plain span.
    auto empty = call("read_file", Json{{"path", put("empty.py", "")}});
    EXPECT_EQ(vor::json::write_compact(empty["plan"]),
              R"({"total_lines":1,"rows":[{"line":0,"spans":[{"text":"","role":"plain"}]}]})");
}

TEST_F(ReadFile, RehighlightGivesTheSamePlanAsReadFile) {
    const std::string text = "const e = <div className=\"a\">{n}</div>;\n/* é */ export {};\n";
    auto opened = call("read_file", Json{{"path", put("view.tsx", text)}});
    // rehighlight gets only the file name and picks the language from it, yet must match the plan
    // read_file built from the file on disk.
    auto plan = call("rehighlight", Json{{"path", "view.tsx"}, {"text", text}});
    EXPECT_EQ(plan, opened["plan"]);
    EXPECT_FALSE(all_plain(plan));
    // Any path gives a plan, also an empty one.
    EXPECT_TRUE(all_plain(call("rehighlight", Json{{"path", ""}, {"text", "let x = 1;"}})));
}

// read_file answers the rows of the first screen only, as the whole plan has them; past the
// colour limit none, and says so.
TEST_F(ReadFile, AnswersTheRowsOfTheFirstScreen) {
    std::string text = long_typescript(100);
    std::string crlf;
    // Every LF becomes CRLF, so the answered text coming back with LF shows read_file normalises
    // line endings and reports the old ones in eol.
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const Json opened = call("read_file", Json{{"path", put("long.ts", crlf)}});
    EXPECT_EQ(opened["text"], text);
    EXPECT_EQ(opened["eol"], "CRLF");
    EXPECT_EQ(opened["limited"], false);
    // The whole plan, from rehighlight of the normalised text, is the reference the first-screen
    // rows must equal.
    const Json whole = call("rehighlight", Json{{"path", "long.ts"}, {"text", text}});
    EXPECT_EQ(opened["plan"]["total_lines"], 900);
    EXPECT_EQ(opened["plan"]["rows"], rows_between(whole, 0, fileops::first_screen_lines));

    std::string big;
    // Stops once the size exceeds the limit, so big is past it by less than one line; é makes the
    // text multi-byte.
    while (big.size() <= vor::syntax::limits::max_text_bytes)
        big += "let x = \"é\";\n";
    const Json past = call("read_file", Json{{"path", put("big.ts", big)}});
    EXPECT_EQ(past["limited"], true);
    // Past the limit the line count is still exact: every line ends in a newline, so lines equal
    // newlines.
    EXPECT_EQ(past["plan"]["total_lines"], std::count(big.begin(), big.end(), '\n'));
    EXPECT_EQ(past["plan"]["rows"], Json::array());
    // Compared with == inside EXPECT_TRUE, so a failure prints no multi-megabyte text.
    EXPECT_TRUE(past["text"] == big);
}

// One id across three languages: each analyze with another language replaces the tab's analyzer,
// and a plain-text one leaves no entry and no diagnostics, even for broken code.
TEST(Analyze, EntryFollowsTheTabsLanguage) {
    const std::uint64_t id = 9001;
    auto ts = analyze(id, "a.ts", "let x: number = 1;\n");
    EXPECT_EQ(entry_language(id), vor::core::Language::TypeScript);
    EXPECT_EQ(styled(ts["plan"], 0)[0], "keyword[let]");

    auto py = analyze(id, "a.py", "def f():\n    return 1\n");
    EXPECT_EQ(entry_language(id), vor::core::Language::Python);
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
    EXPECT_EQ(content(analyze(9010, "m.c", broken, true)), content(with));
}

// Same text in two tabs gives the same content; dropping one leaves the other's analyzer in place.
TEST(Analyze, TabsAreIndependentAndDropForgetsOne) {
    const std::string text = "x = [1, 2]\n";
    auto a = analyze(9020, "a.py", text);
    auto b = analyze(9021, "b.py", text);
    EXPECT_EQ(content(a), content(b));
    EXPECT_EQ(call("analyze_drop", Json{{"id", 9020}}), Json(nullptr));
    EXPECT_FALSE(entry_language(9020));
    EXPECT_EQ(entry_language(9021), vor::core::Language::Python);
    // Dropping an id that was never analysed answers null and changes nothing.
    EXPECT_EQ(call("analyze_drop", Json{{"id", 123456789}}), Json(nullptr));
    EXPECT_EQ(entry_language(9021), vor::core::Language::Python);
    // After a drop the next analyze starts a new analyzer.
    auto again = analyze(9020, "a.py", text);
    EXPECT_EQ(content(again), content(a));
    EXPECT_EQ(entry_language(9020), vor::core::Language::Python);
    call("analyze_drop", Json{{"id", 9020}});
    call("analyze_drop", Json{{"id", 9021}});
}

TEST(Analyze, EditsAreHighlightedAsAFreshPlanWouldBe) {
    const std::uint64_t id = 9030;
    std::string text = "fn main() {\n    let x = 1;\n}\n";
    analyze(id, "a.rs", text);
    // Each text is also analysed under a fresh id, dropped at once, so the result built on the
    // tab's earlier text is checked against a from-scratch one; the texts open and close a block
    // comment, switch to CRLF with non-ASCII, and empty the text.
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
        EXPECT_EQ(content(answer), content(fresh)) << next;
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
    // Cases: control characters, quotes and backslashes to escape, non-ASCII up to four-byte
    // UTF-8, diagnostics off, a lone CR and a NEL, and empty text.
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
        std::mutex m;
        std::condition_variable cv;
        std::optional<Answer> out;
        // Dispatched by hand with an empty Host and its own wait, so the raw Answer is kept rather
        // than the JSON that call parses back.
        dispatch(Host{}, "analyze",
                 Json{{"id", id},
                      {"path", c.path},
                      {"text", c.text},
                      {"withDiagnostics", c.with_diagnostics}},
                 [&](Answer a) {
                     std::lock_guard lock(m);
                     out = std::move(a);
                     cv.notify_all();
                 });
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return out.has_value(); });
        }
        ASSERT_TRUE(out->ok());
        // The expected record is rebuilt from scratch: the document for language and lines, and a
        // new incremental analyzer for colours and diagnostics.
        auto doc = vor::core::document::Document::from_text(c.path, c.text);
        auto analyzer = vor::syntax::incremental::IncrementalAnalyzer::create(doc.language);
        vor::syntax::incremental::UpdateResult r;
        std::optional<vor::syntax::SyntaxHighlighter> h;
        if (analyzer) {
            r = analyzer->update(c.text);
            // The window runs over every line start, i.e. the whole text.
            h = analyzer->highlight({0, analyzer->starts().size()});
        }
        Analysis want{h ? vor::core::render::RenderPlan::highlighted(doc, *h)
                        : vor::core::render::RenderPlan::from_document(doc),
                      c.with_diagnostics ? r.diagnostics
                                         : std::vector<vor::core::diagnostic::Diagnostic>{}};
        // The generation cannot be foreseen, so it is copied from the answer; everything else must
        // match byte for byte.
        want.generation = (*vor::json::parse(answer_text(*out)))["generation"].get<std::uint64_t>();
        EXPECT_EQ(answer_text(*out), vor::json::write_compact(to_json(want)));
        call("analyze_drop", Json{{"id", id}});
        ++id;
    }
}

TEST(Analyze, AWindowAnswersTheRowsOfTheWholePlan) {
    std::string text = long_typescript(400); // 3,600 lines
    const Json whole = analyze(9100, "w.ts", text)["plan"];
    ASSERT_EQ(whole["total_lines"], 3600);
    ASSERT_FALSE(all_plain(whole));
    struct Window {
        std::uint64_t first, count;
    };
    // Windows at the start, the middle, reaching past the end (ten rows), wholly past it (none),
    // of zero count (none) and the last line alone.
    for (const Window w : {Window{0, 50}, Window{1001, 80}, Window{3590, 50}, Window{5000, 10},
                           Window{7, 0}, Window{3599, 1}}) {
        SCOPED_TRACE(std::to_string(w.first) + "+" + std::to_string(w.count));
        const Json a = analyze_window(9101, "w.ts", text, w.first, w.count);
        EXPECT_EQ(a["limited"], false);
        EXPECT_EQ(a["plan"]["total_lines"], 3600);
        EXPECT_EQ(a["diagnostics"], Json::array());
        EXPECT_EQ(a["plan"]["rows"], rows_between(whole, w.first, w.first + w.count));
    }

    // An edit far below the view changes nothing in it.
    const Json before = analyze_window(9101, "w.ts", text, 900, 40)["plan"];
    text.insert(text.rfind("return"), "x");
    EXPECT_EQ(analyze_window(9101, "w.ts", text, 900, 40)["plan"], before);
    // A block comment opened far above the view and closed far below it takes in its rows.
    std::string lets;
    for (int i = 0; i < 2000; ++i)
        lets += "let a" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    lets += "// */\n";
    EXPECT_EQ(styled(analyze_window(9101, "w.ts", lets, 900, 40)["plan"], 0),
              (std::vector<std::string>{"keyword[let]", "punctuation[=]", "number[900]",
                                        "punctuation[;]"}));
    lets.insert(lets.find("let a10 "), "/* ");
    const Json after = analyze_window(9101, "w.ts", lets, 900, 40)["plan"];
    // Compared with a whole analysis under another id.
    EXPECT_EQ(after["rows"], rows_between(analyze(9102, "w.ts", lets)["plan"], 900, 940));
    EXPECT_EQ(styled(after, 0), (std::vector<std::string>{"comment[let a900 = 900;]"}));
    for (std::uint64_t id : {9100, 9101, 9102})
        call("analyze_drop", Json{{"id", id}});
}

TEST(Analyze, RehighlightOfAWindowGivesTheSameRows) {
    const std::string text = long_typescript(100);
    const Json whole = call("rehighlight", Json{{"path", "r.ts"}, {"text", text}});
    const Json window =
        call("rehighlight", Json{{"path", "r.ts"}, {"text", text}, {"first", 300}, {"count", 30}});
    EXPECT_EQ(window["total_lines"], whole["total_lines"]);
    EXPECT_EQ(window["rows"], rows_between(whole, 300, 330));
    EXPECT_FALSE(all_plain(window));
}

// An analysis asked with `since` (the generation whose rows of the window the caller holds)
// answers only the rows of the window whose colours may have changed, when the tab's analyzer
// still has that generation: those rows laid over the held ones give every row of a fresh
// analysis. Otherwise it answers every row of the window, without `since`.
TEST(Analyze, SinceAnswersOnlyTheRowsThatChanged) {
    std::string base;
    for (int i = 0; i < 100000; ++i)
        base += i == 60000 ? "// */\n"
                           : "let a" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    const std::uint64_t first = 50000, count = 100;
    // The offset of line `line` of the base text.
    auto line_at = [&](std::uint64_t line) {
        std::size_t at = 0;
        for (std::uint64_t i = 0; i < line; ++i)
            at = base.find('\n', at) + 1;
        return at;
    };
    auto edited = [&](std::uint64_t line, const std::string& insert) {
        std::string t = base;
        t.insert(line_at(line) + 4, insert); // after "let "
        return t;
    };
    struct Case {
        const char* name;
        std::string path, text;
        bool known_since;                                // asked since the tab's last generation
        std::optional<std::vector<std::uint64_t>> lines; // the rows answered; none: every row
    };
    std::vector<std::uint64_t> to_end;
    for (std::uint64_t l = 50050; l < first + count; ++l)
        to_end.push_back(l);
    // Typing below the view or sending the same text answers no rows; a new path, d.ts, is another
    // language and answers every row.
    const Case cases[] = {
        {"a character typed in view", "d.js", edited(50050, "x"), true,
         std::vector<std::uint64_t>{50050}},
        {"a character typed below the view", "d.js", edited(70000, "x"), true,
         std::vector<std::uint64_t>{}},
        {"the same text", "d.js", base, true, std::vector<std::uint64_t>{}},
        {"a comment opened in view", "d.js", edited(50050, "/* "), true, to_end},
        {"an unknown generation", "d.js", edited(50050, "x"), false, std::nullopt},
        {"another language", "d.ts", edited(50050, "x"), true, std::nullopt},
    };
    std::uint64_t id = 9120;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json held = analyze_window(id, "d.js", base, first, count);
        const auto generation = held["generation"].get<std::uint64_t>();
        // Each case uses new ids, so the tab holds one generation only and generation - 1 is not
        // one of its own.
        const std::uint64_t since = c.known_since ? generation : generation - 1;
        const Json a = call("analyze", Json{{"id", id},
                                            {"path", c.path},
                                            {"text", c.text},
                                            {"withDiagnostics", false},
                                            {"first", first},
                                            {"count", count},
                                            {"since", since}});
        // The reference: a fresh tab analysing the new text with the same window.
        const Json fresh = analyze_window(id + 1, c.path, c.text, first, count)["plan"];
        EXPECT_EQ(a["plan"]["total_lines"], 100000);
        if (!c.lines) {
            EXPECT_FALSE(a.contains("since"));
            EXPECT_EQ(a["plan"]["rows"], fresh["rows"]);
        } else {
            EXPECT_EQ(a["since"], since);
            std::vector<std::uint64_t> lines;
            for (const auto& row : a["plan"]["rows"])
                lines.push_back(row["line"].get<std::uint64_t>());
            EXPECT_EQ(lines, *c.lines);
            // The held rows with the answered ones in their place are the fresh rows.
            Json merged = held["plan"]["rows"];
            for (const auto& row : a["plan"]["rows"])
                merged[row["line"].get<std::size_t>() - first] = row;
            EXPECT_EQ(merged, fresh["rows"]);
        }
        call("analyze_drop", Json{{"id", id}});
        call("analyze_drop", Json{{"id", id + 1}});
        id += 2;
    }
    // A second edit since the generation before the last one answers every row.
    const Json g1 = analyze_window(id, "d.js", base, first, count);
    analyze_window(id, "d.js", edited(50010, "y"), first, count);
    const Json late = call("analyze", Json{{"id", id},
                                           {"path", "d.js"},
                                           {"text", edited(50020, "y")},
                                           {"withDiagnostics", false},
                                           {"first", first},
                                           {"count", count},
                                           {"since", g1["generation"]}});
    EXPECT_FALSE(late.contains("since"));
    EXPECT_EQ(late["plan"]["rows"].size(), count);
    call("analyze_drop", Json{{"id", id}});
}

// Each analysis of a tab gets a larger generation; analyze_rows answers rows of the text of the
// tab's current generation only.
TEST(AnalyzeRows, RowsOfTheCurrentGenerationOnly) {
    const std::uint64_t id = 9110;
    // one has 180 lines; two puts a line in front, so 181 lines, every line of one one lower.
    const std::string one = long_typescript(20), two = "let x = 1;\n" + one;
    const Json a = analyze_window(id, "g.ts", one, 0, 10);
    const auto g1 = a["generation"].get<std::uint64_t>();
    // Rows 100 to 129 of g1 must equal a separate window analysis of the same text.
    const Json rows = analyze_rows(id, g1, 100, 30);
    EXPECT_EQ(rows["generation"], g1);
    EXPECT_EQ(rows["total_lines"], 180);
    EXPECT_EQ(rows["rows"], analyze_window(9111, "g.ts", one, 100, 30)["plan"]["rows"]);

    const Json b = analyze_window(id, "g.ts", two, 0, 10);
    const auto g2 = b["generation"].get<std::uint64_t>();
    EXPECT_GT(g2, g1);
    // After b the tab holds g2, so rows asked at g1 are null.
    EXPECT_EQ(analyze_rows(id, g1, 100, 30), Json(nullptr)); // another generation by now
    const Json now = analyze_rows(id, g2, 101, 30);
    EXPECT_EQ(now["rows"], analyze_window(9111, "g.ts", two, 101, 30)["plan"]["rows"]);
    EXPECT_EQ(now["total_lines"], 181);

    // A tab without colours, a dropped tab, a tab never analysed: null.
    const auto plain = analyze_window(9112, "n.txt", one, 0, 10)["generation"].get<std::uint64_t>();
    EXPECT_EQ(analyze_rows(9112, plain, 0, 10), Json(nullptr));
    call("analyze_drop", Json{{"id", id}});
    EXPECT_EQ(analyze_rows(id, g2, 0, 10), Json(nullptr));
    EXPECT_EQ(analyze_rows(123456789, 1, 0, 10), Json(nullptr));
    call("analyze_drop", Json{{"id", 9111}});
    call("analyze_drop", Json{{"id", 9112}});
}

TEST(AnalysisQueue, AnAnalyzeMakesTheTabsWaitingJobsStale) {
    using Kind = AnalysisJob::Kind;
    struct Push {
        Kind kind;
        std::uint64_t tab;
        std::string label;
        std::vector<std::string> made_stale;
    };
    struct Case {
        std::vector<Push> pushes;
        std::vector<std::string> left; // in order
    };
    // First case: a2 makes a1 and r1 stale and is queued after b1, which belongs to tab 2; r2
    // comes later and stays.
    const Case cases[] = {
        {{{Kind::Analyze, 1, "a1", {}},
          {Kind::Rows, 1, "r1", {}},
          {Kind::Analyze, 2, "b1", {}},
          {Kind::Analyze, 1, "a2", {"a1", "r1"}},
          {Kind::Rows, 1, "r2", {}}},
         {"b1", "a2", "r2"}},
        // A drop keeps its place after the tab's jobs that came before it, and is never stale.
        {{{Kind::Analyze, 1, "a1", {}},
          {Kind::Drop, 1, "d1", {}},
          {Kind::Rows, 1, "r1", {}},
          {Kind::Analyze, 1, "a2", {"a1", "r1"}}},
         {"d1", "a2"}},
        // Rows and drops make nothing stale.
        {{{Kind::Rows, 3, "r1", {}}, {Kind::Rows, 3, "r2", {}}, {Kind::Drop, 4, "d", {}}},
         {"r1", "r2", "d"}},
    };
    for (const auto& c : cases) {
        AnalysisQueue queue;
        std::vector<std::string> ran, stale;
        for (const auto& p : c.pushes) {
            SCOPED_TRACE(p.label);
            stale.clear();
            // push hands back the jobs it removed as stale; calling their stale handler records
            // their labels.
            for (auto& job :
                 queue.push(AnalysisJob{p.kind, p.tab, [&ran, l = p.label] { ran.push_back(l); },
                                        [&stale, l = p.label] { stale.push_back(l); }}))
                job.stale();
            EXPECT_EQ(stale, p.made_stale);
        }
        // Runs what is left in queue order.
        while (auto job = queue.pop())
            job->run();
        EXPECT_TRUE(queue.empty());
        EXPECT_EQ(ran, c.left);
    }
}

// The worker is held busy while a tab's analyses queue up: the older one is answered null at
// once, without running, and takes no generation.
TEST(Analyze, AnAnalyzeMadeStaleBeforeItRanAnswersNull) {
    const auto before = analyze(9120, "s.py", "x = 0\n")["generation"].get<std::uint64_t>();
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::map<std::string, Answer> answers;
    auto answer_to = [&](std::string label) {
        return [&, label](Answer a) {
            std::lock_guard lock(m);
            answers.emplace(label, std::move(a));
            cv.notify_all();
        };
    };
    // A rows job for tab 0 that blocks until release holds the worker, so the jobs dispatched next
    // only queue.
    analysis_worker().post(AnalysisJob{AnalysisJob::Kind::Rows,
                                       0,
                                       [&] {
                                           std::unique_lock lock(m);
                                           cv.wait(lock, [&] { return release; });
                                       },
                                       {}});
    auto args = [](const char* text) {
        return Json{{"id", 9120}, {"path", "s.py"}, {"text", text}, {"withDiagnostics", true}};
    };
    dispatch(Host{}, "analyze", args("x = 1\n"), answer_to("first"));
    dispatch(Host{}, "analyze_rows",
             Json{{"id", 9120}, {"generation", before}, {"first", 0}, {"count", 1}},
             answer_to("rows"));
    // This second analyze of 9120 makes the first and the rows request stale; 9121 is another tab
    // and stays queued.
    dispatch(Host{}, "analyze", args("x = 2\n"), answer_to("second"));
    dispatch(Host{}, "analyze",
             Json{{"id", 9121}, {"path", "t.py"}, {"text", "y = 3\n"}, {"withDiagnostics", true}},
             answer_to("other tab"));
    {
        std::unique_lock lock(m);
        ASSERT_EQ(answers.size(), 2u); // answered while the worker is still busy
        EXPECT_EQ(answers.at("first").value(), Json(nullptr));
        EXPECT_EQ(answers.at("rows").value(), Json(nullptr));
        release = true;
        cv.notify_all();
        cv.wait(lock, [&] { return answers.size() == 4; });
    }
    auto read = [&](const char* label) {
        return *vor::json::parse(answer_text(answers.at(label)));
    };
    // The stale analyze took no generation, so the second takes before + 1 and the other tab, run
    // after it, before + 2.
    EXPECT_EQ(read("second")["generation"], before + 1);
    EXPECT_EQ(read("other tab")["generation"], before + 2);
    EXPECT_EQ(styled(read("second")["plan"], 0),
              (std::vector<std::string>{"punctuation[=]", "number[2]"}));
    call("analyze_drop", Json{{"id", 9120}});
    call("analyze_drop", Json{{"id", 9121}});
}

// analyze's text given as one replacement, in UTF-16 code units, of the text of the tab's last
// analysis.
Json edit_args(std::uint64_t id, const std::string& path, std::uint64_t base, std::uint64_t from,
               std::uint64_t to, const std::string& insert, std::uint64_t length) {
    // length is the UTF-16 length the text must have after the edit: 27 units with nothing
    // changed, 32 after inserting "// a\n" at 0.
    return Json{{"id", id},         {"path", path},
                {"base", base},     {"edit", Json{{"from", from}, {"to", to}, {"insert", insert}}},
                {"length", length}, {"withDiagnostics", true}};
}

// UTF-16 offsets: c0 ... é6 ... "10 😀11-12 "13 ;14 \n15 l16 ... ;25 \n26, 27 units in all.
const std::string edited_base = "const é = \"😀\";\nlet x = 1;\n";

// The edit form answers what the whole edited text answers, and the tab then holds that text.
TEST(Analyze, AnEditOfTheHeldTextAnswersAsTheWholeText) {
    struct Case {
        const char* name;
        std::uint64_t from, to;
        std::string insert;
        std::string want;
    };
    // 😀 fills units 11 and 12, so 11 to 13 replaces it whole and 13 to 14 replaces the closing
    // quote just after it; 16 to 27 is the second line.
    const Case cases[] = {
        {"insert at the start", 0, 0, "// a\n", "// a\n" + edited_base},
        {"insert at the end", 27, 27, "f(\n", edited_base + "f(\n"},
        {"delete after multi-byte characters", 16, 27, "", "const é = \"😀\";\n"},
        {"replace right after a surrogate pair", 13, 14, "'", "const é = \"😀';\nlet x = 1;\n"},
        {"replace a surrogate pair", 11, 13, "ü", "const é = \"ü\";\nlet x = 1;\n"},
        {"insert a surrogate pair after é", 7, 7, "😀", "const é😀 = \"😀\";\nlet x = 1;\n"},
        {"delete everything", 0, 27, "", ""},
    };
    const std::uint64_t id = 9140;
    for (const Case& c : cases) {
        const auto base = analyze(id, "e.js", edited_base)["generation"].get<std::uint64_t>();
        // value() unwraps the count: every wanted text here is valid UTF-8.
        const auto length = vor::core::utf8::utf16_count(c.want).value();
        const Json answer =
            call("analyze", edit_args(id, "e.js", base, c.from, c.to, c.insert, length));
        const Json fresh = analyze(id + 1, "e.js", c.want);
        EXPECT_EQ(content(answer), content(fresh)) << c.name;
        // The tab now holds exactly the edited text under the answer's generation.
        EXPECT_EQ(commands::analysed_text(id, answer["generation"].get<std::uint64_t>()), c.want)
            << c.name;
    }
    call("analyze_drop", Json{{"id", id}});
    call("analyze_drop", Json{{"id", id + 1}});
}

// An edit the back end cannot apply is rejected with its reason and changes nothing: the tab
// still holds the text of its last analysis, and the next analysis takes the next generation.
TEST(Analyze, AnEditThatDoesNotFitIsRejected) {
    struct Case {
        const char* name;
        bool other_tab, unknown_generation;
        std::uint64_t from, to, length;
        const char* reason;
    };
    // Offset 12 falls between the halves of 😀, so it is no edge; 28 is past the 27 units; 20 to 40
    // with length 7 fails only on to.
    const Case cases[] = {
        {"an unknown generation", false, true, 0, 0, 27, "no analysed text of generation"},
        {"another tab's generation", true, false, 0, 0, 27, "no analysed text of generation"},
        {"a length that does not match", false, false, 0, 0, 28, "not 28"},
        {"from past the end", false, false, 28, 28, 27, "`from` 28 is past the end"},
        {"to past the end", false, false, 20, 40, 7, "`to` 40 is past the end"},
        {"from inside a surrogate pair", false, false, 12, 13, 26, "`from` 12"},
        {"to inside a surrogate pair", false, false, 11, 12, 26, "`to` 12"},
        {"from after to", false, false, 5, 3, 27, "`from` 5 is after `to` 3"},
    };
    const std::uint64_t id = 9150, other = 9151;
    for (const Case& c : cases) {
        // Both tabs are analysed again for each case, so each case starts from fresh bases.
        const auto base = analyze(id, "r.js", edited_base)["generation"].get<std::uint64_t>();
        const auto other_base =
            analyze(other, "r.js", "let y;\n")["generation"].get<std::uint64_t>();
        const std::uint64_t asked_id = c.other_tab ? other : id;
        const std::uint64_t asked_base = c.unknown_generation ? base + 1000 : base;
        Answer out = dispatch_and_wait(
            "analyze", edit_args(asked_id, "r.js", asked_base, c.from, c.to, "", c.length));
        ASSERT_FALSE(out.ok()) << c.name;
        EXPECT_NE(out.error().find(c.reason), std::string::npos) << c.name << ": " << out.error();
        EXPECT_EQ(commands::analysed_text(id, base), edited_base) << c.name;
        EXPECT_EQ(commands::analysed_text(other, other_base), "let y;\n") << c.name;
        // A rejected edit takes no generation: the next analyze of id gets other_base + 1, right
        // after the other tab's.
        EXPECT_EQ(analyze(id, "r.js", edited_base)["generation"], other_base + 1) << c.name;
    }
    call("analyze_drop", Json{{"id", id}});
    call("analyze_drop", Json{{"id", other}});
}

// Past the colour limit the answer says so and holds no rows and no syntax marks; just below it
// the text is coloured.
TEST(Analyze, TextsPastTheColourLimitAreLimited) {
    // Each line is 1005 bytes: "# ", 1000 c's, " (" and a newline; as a Python comment its open
    // parenthesis is no error.
    const std::string line = "# " + std::string(1000, 'c') + " (\n";
    std::string text;
    // Only whole lines that fit are added, so text stays at or below max_text_bytes.
    while (text.size() + line.size() <= vor::syntax::limits::max_text_bytes)
        text += line;
    // Exact because every line has the same length.
    const std::size_t lines = text.size() / line.size();
    const Json within = analyze_window(9130, "big.py", text, 10, 5, true);
    EXPECT_EQ(within["limited"], false);
    EXPECT_EQ(within["plan"]["total_lines"], lines);
    EXPECT_EQ(styled(within["plan"], 0),
              (std::vector<std::string>{"comment[" + line.substr(0, line.size() - 1) + "]"}));

    // The broken def would give a diagnostic below the limit; past it the diagnostics stay empty.
    text += "def f(:\n" + line; // one line more than fits
    const Json past = analyze_window(9130, "big.py", text, 10, 5, true);
    EXPECT_EQ(past["limited"], true);
    EXPECT_EQ(past["plan"]["total_lines"], lines + 2);
    EXPECT_EQ(past["plan"]["rows"], Json::array());
    EXPECT_EQ(past["diagnostics"], Json::array());
    // A text past the limit is not held, so no rows can be asked of it.
    EXPECT_EQ(analyze_rows(9130, past["generation"].get<std::uint64_t>(), 0, 5), Json(nullptr));
    // A text past the limit is not held, so an edit of it is rejected.
    Answer edited = dispatch_and_wait(
        "analyze", edit_args(9130, "big.py", past["generation"].get<std::uint64_t>(), 0, 0, "",
                             vor::core::utf8::utf16_count(text).value()));
    ASSERT_FALSE(edited.ok());
    EXPECT_NE(edited.error().find("no analysed text"), std::string::npos) << edited.error();
    call("analyze_drop", Json{{"id", 9130}});
}

TEST(Diagnostics, FreshParseOfTheNormalisedText) {
    // The CRLF is normalised first; the @ sits at column 8 of {"a": 1 @}.
    EXPECT_EQ(
        vor::json::write_compact(
            call("diagnostics", Json{{"path", "x.json"}, {"text", "{\"a\": 1 @}\r\n"}})),
        R"([{"line":0,"start_col":8,"end_col":9,"severity":"error","message":"syntax error"}])");
    EXPECT_EQ(call("diagnostics", Json{{"path", "x.json"}, {"text", "{\"a\": 1}"}}), Json::array());
    // Plain text gets no diagnostics even for an unclosed brace.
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

// vorpane-ipc answers commands that come after an analyze while the analysis worker still
// parses a long text: their answers come out first.
TEST(Ipc, AnalyzeIsAnsweredBesideTheOtherCommands) {
    char tmpl[] = "/tmp/vorpane-ipc-XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    {
        // Three requests in order: an analyze of 540,000 lines, 60,000 blocks of nine, then two
        // quick commands.
        std::ofstream in(dir / "in.jsonl");
        in << vor::json::write_compact(Json{{"id", 1},
                                            {"cmd", "analyze"},
                                            {"args",
                                             {{"id", 7},
                                              {"path", "long.ts"},
                                              {"text", long_typescript(60000)},
                                              {"withDiagnostics", true},
                                              {"first", 0},
                                              {"count", 60}}}})
           << "\n";
        in << R"({"id":2,"cmd":"core_info","args":{}})"
           << "\n";
        in << vor::json::write_compact(
                  Json{{"id", 3}, {"cmd", "list_dir"}, {"args", {{"path", dir.string()}}}})
           << "\n";
    }
    // VORPANE_IPC names the tool's executable; requests go to its standard input and answers come
    // back one JSON object a line.
    const std::string cmd = std::string(VORPANE_IPC) + " < " + (dir / "in.jsonl").string();
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string all;
    char buf[1 << 16];
    std::size_t n;
    // Reads until the tool closes its output at the end of input.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        all.append(buf, n);
    ::pclose(p);
    fs::remove_all(dir);
    std::vector<int> order;
    std::istringstream lines(all);
    Json analysis;
    for (std::string line; std::getline(lines, line);) {
        auto j = vor::json::parse(line);
        ASSERT_TRUE(j.ok()) << line;
        order.push_back((*j)["id"].get<int>());
        if (order.back() == 1)
            analysis = (*j)["ok"];
    }
    // The analyze answer comes last: the tool answers the other two while the worker parses.
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(analysis["plan"]["total_lines"], 540000);
    EXPECT_EQ(analysis["plan"]["rows"].size(), 60u);
    // Only the asked window of 60 rows comes back, and it is coloured.
    EXPECT_FALSE(all_plain(analysis["plan"]));
}

// The same commands through the vorpane-ipc tool, one JSON request a line.
TEST(Ipc, AnalysisCommandsThroughTheTool) {
    char tmpl[] = "/tmp/vorpane-ipc-XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    // A Go file on disk, so read_file colours it by its name.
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
        // Keyed by request id, since answers may come out in any order.
        answers[(*j)["id"].get<int>()] = *j;
    }
    // One answer per request.
    ASSERT_EQ(answers.size(), 5u) << all;
    EXPECT_EQ(styled(answers[1]["ok"]["plan"], 0), (std::vector<std::string>{"keyword[package]"}));
    // In "def f(:" the colon is at column 6, where the missing ) is marked.
    EXPECT_EQ(
        vor::json::write_compact(answers[2]["ok"]["diagnostics"]),
        R"([{"line":0,"start_col":6,"end_col":7,"severity":"error","message":"missing `)`"}])");
    EXPECT_EQ(answers[3]["ok"], Json(nullptr));
    // "int x = 1" ends at column 8, so the missing ; is marked at 9, just past it.
    EXPECT_EQ(
        vor::json::write_compact(answers[4]["ok"]),
        R"([{"line":0,"start_col":9,"end_col":10,"severity":"error","message":"missing `;`"}])");
    // In JSON the brackets stay plain and true takes the number role.
    EXPECT_EQ(
        vor::json::write_compact(answers[5]["ok"]),
        R"({"total_lines":1,"rows":[{"line":0,"spans":[{"text":"[","role":"plain"},{"text":"true","role":"number"},{"text":"]","role":"plain"}]}]})");
}

} // namespace
