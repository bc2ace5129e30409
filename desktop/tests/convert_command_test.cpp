// The convert command through the dispatcher and through the vorpane-ipc tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

#include "vorpane_desktop/dispatcher.hpp"

using namespace vor::desktop;

namespace {

// "ok " and the answer's compact JSON, or "err " and the error text.
std::string call(const Json& args) {
    // out stays empty unless the callback has run by the time dispatch returns, so a late or
    // missing answer shows as the EXPECT below failing and an empty string being compared, not as
    // a throw from value().
    std::optional<std::string> out;
    // A default Host is passed, so nothing here waits for a later answer; convert must call back
    // within dispatch itself.
    dispatch(Host{}, "convert", args, [&](Answer a) {
        // Ok results are written as compact JSON, so a string result comes back quoted with its
        // newlines escaped: sorting "b\na" gives the ten characters ok "a\nb\n" with backslashes,
        // a trailing newline added by the sort.
        out = a.ok() ? "ok " + vor::json::write_compact(a.value()) : "err " + a.error();
    });
    EXPECT_TRUE(out.has_value()) << "convert answers before returning";
    return out.value_or("");
}

// Both members are always strings; tests of wrong types build their JSON by hand instead.
Json args(const std::string& op, const std::string& text) {
    Json j = Json::object();
    vor::json::append_member(j, "op", op);
    vor::json::append_member(j, "text", text);
    return j;
}

TEST(ConvertCommand, AnswersTheTextAsAJsonStringOrTheMessage) {
    struct Case {
        const char* op;
        const char* text;
        const char* answer;
    };
    // Ops match exactly: a different case, a trailing space or an empty op each echo the op as
    // given after "unknown conversion: ".
    const Case cases[] = {
        {"case.upper", "stra\u00DFe", "ok \"STRASSE\""},
        {"case.snake", "helloWorld foo-bar", "ok \"hello_world_foo_bar\""},
        {"lines.sort", "b\na", "ok \"a\\nb\\n\""},
        {"hash.sha256", "abc",
         "ok \"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\""},
        {"yaml>json", "b: 1\na: [x]",
         "ok \"{\\n  \\\"b\\\": 1,\\n  \\\"a\\\": [\\n    \\\"x\\\"\\n  ]\\n}\\n\""},
        {"json>toml", "{}", "ok \"\\n\""},
        {"hex.decode", "abc", "err odd number of hex digits"},
        {"url.decode", "%C3", "err incomplete utf-8 byte sequence from index 0"},
        {"json.minify", "a: 1", "err expected value at line 1 column 1"},
        {"json>toml", "[1]", "err unsupported array type"},
        {"toml>json", "= 1", "err TOML parse error at line 1, column 1\n  |\n1 | = 1\n  | ^\n"},
        {"CASE.UPPER", "x", "err unknown conversion: CASE.UPPER"},
        {"case.upper ", "x", "err unknown conversion: case.upper "},
        {"", "x", "err unknown conversion: "},
    };
    // Each case is one convert call with a fresh argument object, so cases do not depend on one
    // another.
    for (const auto& c : cases) {
        // c.op and c.text are C strings turned into std::string here; the answer is compared as
        // plain text.
        const std::string answer = call(args(c.op, c.text));
        // The TOML report goes on with the reader's description.
        if (std::string(c.op) == "toml>json")
            EXPECT_EQ(answer.substr(0, std::string(c.answer).size()), c.answer);
        else
            EXPECT_EQ(answer, c.answer) << c.op;
    }
}

// Argument reading fails before any conversion runs; the message names the key and the command,
// then the reader's reason.
TEST(ConvertCommand, ArgumentRejections) {
    EXPECT_EQ(
        call(vor::json::parse(R"({"op":"case.upper"})").value()),
        "err invalid args `text` for command `convert`: command convert missing required key text");
    // A number where the op string belongs is a type error on op, reported even though text is
    // present.
    EXPECT_EQ(call(vor::json::parse(R"({"op":1,"text":"x"})").value()),
              "err invalid args `op` for command `convert`: invalid type: integer `1`, expected a "
              "string");
}

// The same command through the separate tool: JSON requests one per line on standard input, one
// answer line per request in the same order, each keeping its id and holding either ok or err.
TEST(ConvertCommand, ThroughVorpaneIpc) {
    // The process id in the folder name keeps simultaneous runs of the suite from sharing a
    // request file.
    const auto dir =
        std::filesystem::temp_directory_path() / ("vorpane-convert-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto requests = dir / "requests.jsonl";
    {
        // The inner scope closes the stream, flushing the file before the tool reads it.
        std::ofstream out(requests);
        out << R"({"id":1,"cmd":"convert","args":{"op":"case.title","text":"hello WORLD"}})"
            << "\n"
            << R"({"id":2,"cmd":"convert","args":{"op":"jwt.decode","text":"e30.W10"}})"
            << "\n"
            << R"({"id":3,"cmd":"convert","args":{"op":"base64.decode","text":"Zm9v\nYmFy"}})"
            << "\n"
            << R"({"id":4,"cmd":"convert","args":{"op":"json>yaml","text":"{\"s\":\"yes\",\"n\":[1,\"2\"]}"}})"
            << "\n"
            << R"({"id":5,"cmd":"convert","args":{"op":"nope","text":""}})"
            << "\n";
    }
    // VORPANE_IPC names the tool's path; the shell redirect feeds it the request file.
    const std::string command = std::string(VORPANE_IPC) + " < " + requests.string();
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[4096];
    // fread returns 0 at the end of the tool's output, ending the loop.
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe))
        output.append(buf, n);
    // Exit status 0 even though two requests answered err: errors are carried per request, not by
    // the tool's status.
    EXPECT_EQ(::pclose(pipe), 0);
    std::filesystem::remove_all(dir);
    // Request 3 fails on the newline at offset 4 (byte 10), which the base64 reader does not skip;
    // in request 4 the YAML writer quotes "yes" and "n" so that they stay strings.
    EXPECT_EQ(output, R"({"id":1,"ok":"Hello World"})"
                      "\n"
                      R"({"id":2,"ok":"// header\n{}\n\n// payload\n[]\n"})"
                      "\n"
                      R"({"id":3,"err":"invalid base64: Invalid symbol 10, offset 4."})"
                      "\n"
                      R"({"id":4,"ok":"s: \"yes\"\n\"n\":\n  - 1\n  - \"2\"\n"})"
                      "\n"
                      R"({"id":5,"err":"unknown conversion: nope"})"
                      "\n");
}

} // namespace
