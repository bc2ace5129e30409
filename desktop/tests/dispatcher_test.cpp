/*
 * Drives the command dispatcher by name and checks its exact answers: unknown names, argument
 * rejections, commands that ignore their payload, and the shapes of the analyze and core_info
 * answers. Every call goes through dispatch_and_wait with the pooled host, so commands sent to the
 * blocking pool are waited for just as the shell waits. Answers are flattened to "ok " plus
 * compact JSON or "err " plus the message, and each test compares that text or a piece of it.
 */
#include "vorpane_desktop/dispatcher.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "dispatch_wait.hpp"
#include "vorpane_desktop/pool.hpp"

using namespace vor::desktop;

namespace {

// Runs a call to its answer; long commands are waited for.
std::string call(const std::string& command, const std::string& args_json) {
    // The payload is JSON text, so tests can also pass non-objects such as "[]" or "null".
    auto args = vor::json::parse(args_json);
    EXPECT_TRUE(args.ok()) << args_json;
    Answer a = dispatch_and_wait(command, *args);
    // The prefix is always three characters, which later tests rely on with substr(0, 3) and
    // substr(3).
    return (a.ok() ? "ok " : "err ") + (a.ok() ? vor::json::write_compact(a.value()) : a.error());
}

// Names are matched exactly: a case change, a trailing space, an empty name or a missing
// underscore all give "Command <name> not found".
TEST(Dispatcher, RejectsUnknownNamesExactly) {
    for (const char* name : {"Read_file", "read_file ", "", "readfile"})
        EXPECT_EQ(call(name, "{}"), std::string("err Command ") + name + " not found");
}

// Each rejection names the first argument that fails, then the command, then the reader's reason.
TEST(Dispatcher, ArgumentRejections) {
    struct Case {
        const char* command;
        const char* args;
        const char* answer;
    };
    // write_file with a path in a folder that does not exist is refused for its missing eol, so
    // arguments are read before the file is touched. A number past u64 (2^64 here) is read as
    // floating point and so reported as the wrong type, not as out of range. first and count go
    // together in analyze: giving either one alone reports the other missing. An array payload
    // reports the same missing key as an empty object.
    const Case cases[] = {
        {"read_file", "{}",
         "err invalid args `path` for command `read_file`: command read_file missing required key "
         "path"},
        {"read_file", "[]",
         "err invalid args `path` for command `read_file`: command read_file missing required key "
         "path"},
        {"read_file", R"({"path":5})",
         "err invalid args `path` for command `read_file`: invalid type: integer `5`, expected a "
         "string"},
        {"read_file", R"({"path":null})",
         "err invalid args `path` for command `read_file`: invalid type: null, expected a string"},
        {"write_file", R"({"path":"/nonexistent/x","text":"a"})",
         "err invalid args `eol` for command `write_file`: command write_file missing required key "
         "eol"},
        {"analyze", R"({"id":1.5,"path":"a","text":"","withDiagnostics":true})",
         "err invalid args `id` for command `analyze`: invalid type: floating point `1.5`, "
         "expected u64"},
        {"analyze", R"({"id":-1,"path":"a","text":"","withDiagnostics":true})",
         "err invalid args `id` for command `analyze`: invalid value: integer `-1`, expected u64"},
        {"analyze", R"({"id":1,"path":"a","text":"","withDiagnostics":"yes"})",
         "err invalid args `withDiagnostics` for command `analyze`: invalid type: string \"yes\", "
         "expected a boolean"},
        {"analyze", R"({"id":1,"path":"a","text":"","withDiagnostics":true,"first":0})",
         "err invalid args `count` for command `analyze`: command analyze missing required key "
         "count"},
        {"analyze", R"({"id":1,"path":"a","text":"","withDiagnostics":true,"count":3})",
         "err invalid args `first` for command `analyze`: command analyze missing required key "
         "first"},
        {"analyze", R"({"id":1,"path":"a","text":"","withDiagnostics":true,"first":-2,"count":3})",
         "err invalid args `first` for command `analyze`: invalid value: integer `-2`, expected "
         "u64"},
        {"analyze_rows", R"({"id":1,"first":0,"count":3})",
         "err invalid args `generation` for command `analyze_rows`: command analyze_rows missing "
         "required key generation"},
        {"analyze_rows", R"({"id":1,"generation":2,"first":0})",
         "err invalid args `count` for command `analyze_rows`: command analyze_rows missing "
         "required key count"},
        {"rehighlight", R"({"path":"a","text":"","count":"3"})",
         "err invalid args `first` for command `rehighlight`: command rehighlight missing required "
         "key first"},
        {"convert", "{}",
         "err invalid args `op` for command `convert`: command convert missing required key op"},
        {"analyze_drop", R"({"id":18446744073709551616})",
         "err invalid args `id` for command `analyze_drop`: invalid type: floating point "
         "`1.8446744073709552e+19`, expected u64"},
        {"fix_lints", R"({"path":"a.py"})",
         "err invalid args `text` for command `fix_lints`: command fix_lints missing required key "
         "text"},
        {"assist",
         R"({"id":1,"kind":"explain","language":"Go","code":"","context":"","instruction":"","config":{"base_url":"http://127.0.0.1:9","model":"m"}})",
         "err invalid args `onEvent` for command `assist`: command assist missing required key "
         "onEvent"},
    };
    // The command and payload are streamed on failure to tell the cases apart.
    for (const auto& c : cases)
        EXPECT_EQ(call(c.command, c.args), c.answer) << c.command << " " << c.args;
}

// Any payload is accepted, even an array or null; only the "ok " prefix is checked.
TEST(Dispatcher, CommandsThatNeedNoArgumentsIgnoreThePayload) {
    for (const char* payload : {"{}", R"({"x":1})", "[1]", "null"}) {
        EXPECT_EQ(call("core_info", payload).substr(0, 3), "ok ");
        EXPECT_EQ(call("lint_config", payload).substr(0, 3), "ok ");
    }
}

// Id 0 is a valid u64. The generation value is not fixed, so the answer is cut at ","generation":
// and the text before it and the end after it are checked apart.
TEST(Dispatcher, AnalyzeTakesIdZeroAndAnswersAnEmptyDiagnosticList) {
    auto answer = call("analyze", R"({"id":0,"path":"a.txt","text":"x","withDiagnostics":true})");
    // The piece from the generation key to the end of the answer.
    const std::string generation = answer.substr(answer.find(",\"generation\":"));
    EXPECT_EQ(
        answer.substr(0, answer.size() - generation.size()),
        R"(ok {"plan":{"total_lines":1,"rows":[{"line":0,"spans":[{"text":"x","role":"plain"}]}]},"diagnostics":[])");
    // After the generation number only the limited flag, false for a one-line text, is expected.
    EXPECT_TRUE(generation.ends_with(R"(,"limited":false})")) << generation;
}

TEST(Dispatcher, CoreInfoDescribesTheSample) {
    auto answer = call("core_info", "{}");
    // substr(3) drops the "ok " prefix so the rest parses as JSON.
    auto j = vor::json::parse(answer.substr(3));
    ASSERT_TRUE(j.ok());
    EXPECT_EQ((*j)["version"], "0.1.0");
    EXPECT_EQ((*j)["language"], "TypeScript React");
    EXPECT_EQ((*j)["eol"], "LF");
    EXPECT_EQ((*j)["encoding"], "UTF-8");
    EXPECT_EQ((*j)["plan"]["total_lines"], 5);
    // The span texts are joined with a line break after each row, so the length below counts the
    // sample's text across its five rows.
    std::string joined;
    for (const auto& row : (*j)["plan"]["rows"]) {
        for (const auto& span : row["spans"])
            joined += span["text"].get<std::string>();
        joined += "\n";
    }
    EXPECT_EQ(joined.size(), 123u);
}

// ext_diagnostics runs on a worker from the pool and its answer is waited for; for this Markdown
// text it is null.
TEST(Dispatcher, LongCommandsAnswerFromAWorker) {
    EXPECT_EQ(call("ext_diagnostics", R"({"path":"a.md","text":"echo"})"), "ok null");
}

} // namespace
