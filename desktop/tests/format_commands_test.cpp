// The format and lint-settings commands, end to end through vorpane-ipc, with outside formatter
// programs (stubs, and the real ones where installed) found through PATH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "ipc_answer.hpp"
#include "vor/json.hpp"
#include "vor/process.hpp"

namespace fs = std::filesystem;
using vor::json::Json;

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// Runs one command through vorpane-ipc: "ok {compact JSON}" or "err {text}".
std::string call(const std::string& command, const std::string& args, const Env& env = {},
                 const std::vector<std::string>& unset = {}) {
    // The args text is parsed so the request carries it as a JSON value. On a parse failure
    // EXPECT_TRUE fails the test, and an empty object is sent instead, so the answer is still
    // compared.
    auto parsed_args = vor::json::parse(args);
    EXPECT_TRUE(parsed_args.ok()) << args;
    Json request = Json::object();
    vor::json::append_member(request, "id", 1);
    vor::json::append_member(request, "cmd", command);
    vor::json::append_member(request, "args", parsed_args.ok() ? *parsed_args : Json::object());

    // The request is one compact JSON line on stdin, ended by the newline. The 120-second limit
    // leaves room for real formatters.
    vor::process::Options options;
    options.input = vor::json::write_compact(request) + "\n";
    options.env = env;
    options.time_limit = std::chrono::seconds(120);
    std::string program = VORPANE_IPC;
    // Variables are removed by running through env: with unset {"HOME","USERPROFILE"} the program
    // becomes env with args -u HOME -u USERPROFILE and then the vorpane-ipc path.
    if (!unset.empty()) { // env -u NAME ... vorpane-ipc
        for (const auto& name : unset) {
            options.args.push_back("-u");
            options.args.push_back(name);
        }
        options.args.push_back(program);
        program = "env";
    }
    // Only the first answer line counts. A failed start or bad output comes back as text that
    // matches no expected answer.
    auto run = vor::process::run(program, options);
    return first_ipc_answer(run);
}

std::string format_call(const std::string& path, const std::string& text, const Env& env = {}) {
    Json args = Json::object();
    vor::json::append_member(args, "path", path);
    vor::json::append_member(args, "text", text);
    return call("format_document", vor::json::write_compact(args), env);
}

// Builds the expected success answer in the same compact form that first_ipc_answer writes, with
// members in the order text, formatter, changed, so plain string comparison works.
std::string result(const std::string& text, const std::string& formatter, bool changed) {
    Json j = Json::object();
    vor::json::append_member(j, "text", text);
    vor::json::append_member(j, "formatter", formatter);
    vor::json::append_member(j, "changed", changed);
    return "ok " + vor::json::write_compact(j);
}

// Each test gets a fresh folder from mkdtemp under /tmp; it is removed with all its contents
// afterwards, and errors from the removal are ignored.
class Folder : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        char tmpl[] = "/tmp/vor-format-cmd-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A stub program in the folder `bin` below the test folder.
    std::string stub(const std::string& bin, const std::string& name, const std::string& script) {
        fs::create_directories(dir / bin);
        fs::path p = dir / bin / name;
        // The script gets a sh shebang and mode 0755 so a PATH lookup can run it. The returned
        // folder is meant to be the whole PATH, so only the stubs made in it are found.
        std::ofstream(p) << "#!/bin/sh\n" << script << "\n";
        ::chmod(p.c_str(), 0755);
        return (dir / bin).string();
    }
    // Used as the only PATH entry, this folder makes every lookup of an outside formatter fail.
    std::string empty_bin() {
        fs::create_directories(dir / "empty");
        return (dir / "empty").string();
    }
};

} // namespace

// JSON, TOML and Markdown are formatted inside vorpane-ipc, without PATH. "changed" is false when
// the output equals the input, as with the already pretty JSON.
TEST_F(Folder, BuiltInFormatters) {
    const std::string pretty = "{\n  \"a\": [\n    1,\n    2\n  ]\n}\n";
    EXPECT_EQ(format_call("/p/data.json", pretty), result(pretty, "json", false));
    EXPECT_EQ(format_call("/p/data.json", R"({"a":[1,2]})"), result(pretty, "json", true));
    // A syntax error is the answer; nothing is tidied instead.
    EXPECT_EQ(format_call("/p/data.json", "{\"a\": }  \n"),
              "err expected value at line 1 column 7");
    EXPECT_EQ(format_call("Cargo.toml", "a=[1,2]"), result("a = [1, 2]\n", "toml", true));
    EXPECT_EQ(format_call("Cargo.toml", "a = [1,\n"), "err unclosed array (4..5)");
    EXPECT_EQ(format_call("README.md", "* one\n* two\n"),
              result("- one\n- two\n", "markdown", true));
    EXPECT_EQ(format_call("README.md", "- one\n- two\n"),
              result("- one\n- two\n", "markdown", false));
}

// With no programs on PATH, outside formatters fall back to "tidy": trailing spaces go, CRLF
// becomes LF, and extra blank lines at the end shrink to one newline, so "a: 1 \n\n" becomes "a:
// 1\n".
TEST_F(Folder, TidyWhenNoFormatterServes) {
    Env no_programs{{"PATH", empty_bin()}};
    EXPECT_EQ(format_call("/p/app.ts", "let a = 1;  \n\n\n", no_programs),
              result("let a = 1;\n", "tidy", true));
    EXPECT_EQ(format_call("/p/main.go", "package main\r\n", no_programs),
              result("package main\n", "tidy", true));
    EXPECT_EQ(format_call("/p/conf.yaml", "a: 1\n", no_programs), result("a: 1\n", "tidy", false));
    EXPECT_EQ(format_call("/p/conf.yaml", "a: 1 \n\n", no_programs),
              result("a: 1\n", "tidy", true));
}

TEST_F(Folder, OutsideProgramGetsTheFileName) {
    // The stub answers with its arguments, one a line.
    Env env{{"PATH", stub("echo", "prettier", "/bin/cat >/dev/null; printf '%s\\n' \"$@\"")}};
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"/a/b/App.tsx", "App.tsx"},
        {"C:\\src\\main.ts", "main.ts"},
        {"main.ts", "main.ts"},
        {"/mixed\\dir/x/style.scss", "style.scss"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_call(c.path, "x", env),
                  result(std::string("--stdin-filepath\n") + c.name + "\n", "prettier", true))
            << c.path;
}

// A silent non-zero exit gives a general message. With stderr text, that text follows the program
// name. Output equal to the input is a success with changed false.
TEST_F(Folder, OutsideProgramFailures) {
    Env silent{{"PATH", stub("silent", "rustfmt", "exit 2")}};
    EXPECT_EQ(format_call("src/lib.rs", "fn x(){}", silent),
              "err rustfmt: formatter exited non-zero");
    Env says{{"PATH", stub("says", "ruff", "echo 'error: Failed to parse at 1:5' >&2; exit 2")}};
    EXPECT_EQ(format_call("a.py", "def (", says), "err ruff: error: Failed to parse at 1:5");
    Env same{{"PATH", stub("same", "gofmt", "exec /bin/cat")}};
    EXPECT_EQ(format_call("m.go", "package m\n", same), result("package m\n", "gofmt", false));
}

TEST_F(Folder, OutsideProgramOutputIsAnsweredAsWritten) {
    // The answer's text is written apart from the rest of the record: escapes and text that is
    // not UTF-8 come out as the record writer makes them.
    struct Case {
        const char* bin;
        const char* script;
        std::string text;
    };
    // The first case covers a quote, a backslash, a tab, bytes 0x01 and 0x7f, and é as UTF-8; the
    // second has the byte 0xff, which is not valid UTF-8. The literal is split after "\xff" so the
    // "b" is not read as part of the hex escape.
    const Case cases[] = {
        {"escapes", R"(/bin/cat >/dev/null; printf 'q"\\\t\001\177 \303\251 /end\n')",
         "q\"\\\t\x01\x7f \xc3\xa9 /end\n"},
        {"broken", R"(/bin/cat >/dev/null; printf 'a\377b\n')",
         "a\xff"
         "b\n"},
    };
    for (const auto& c : cases) {
        Env env{{"PATH", stub(c.bin, "gofmt", c.script)}};
        EXPECT_EQ(format_call("m.go", "x", env), result(c.text, "gofmt", true)) << c.bin;
    }
}

// Runs only when prettier exists in VOR_FORMATTERS_BIN. That folder comes before the inherited
// PATH, or before /usr/bin:/bin when PATH is unset.
TEST_F(Folder, RealPrettier) {
    std::string bin = VOR_FORMATTERS_BIN;
    if (!fs::exists(fs::path(bin) / "prettier"))
        GTEST_SKIP() << "prettier is not installed in " << bin;
    std::string path = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    Env env{{"PATH", path}};
    EXPECT_EQ(format_call("/w/src/x.ts", "const a = {b:1}", env),
              result("const a = { b: 1 };\n", "prettier", true));
    EXPECT_EQ(format_call("/w/a.css", "a{color:red}", env),
              result("a {\n  color: red;\n}\n", "prettier", true));
    EXPECT_EQ(format_call("/w/ok.js", "let x = 1;\n", env),
              result("let x = 1;\n", "prettier", false));
    std::string broken = format_call("/w/bad.ts", "const = ;", env);
    // rfind with position 0 checks that the answer starts with the prefix, leaving the rest of
    // prettier's message unchecked.
    EXPECT_EQ(broken.rfind("err prettier: ", 0), 0u) << broken;
}

// rustfmt is looked for with the test's own environment. The format call passes no env, so
// vorpane-ipc searches the same PATH.
TEST_F(Folder, RealRustfmt) {
    vor::process::Options probe;
    probe.args = {"--version"};
    auto version = vor::process::run("rustfmt", probe);
    if (!version.ok() || !version->success())
        GTEST_SKIP() << "rustfmt is not installed";
    EXPECT_EQ(format_call("/w/src/main.rs", "fn main(){let x=1;}"),
              result("fn main() {\n    let x = 1;\n}\n", "rustfmt", true));
}

TEST(ConvertCommand, AnswersThroughIpc) {
    // convert answers with a bare JSON string, and case.upper also changes non-ASCII letters, é to
    // É.
    EXPECT_EQ(call("convert", R"({"op":"case.upper","text":"abc é"})"), "ok \"ABC É\"");
    EXPECT_EQ(call("convert", R"({"op":"no.such.op","text":"x"})"),
              "err unknown conversion: no.such.op");
    EXPECT_EQ(
        call("convert", R"({"text":"x"})"),
        "err invalid args `op` for command `convert`: command convert missing required key op");
}

TEST_F(Folder, LintSettingsCommands) {
    // With HOME set to the test folder, settings go to dir/.vorpane/settings.json. Before any save
    // lint_config answers {}, even for args that are not an object, such as [1]. Saving cfg null
    // stores null, and lint_config then answers null, not {}.
    Env home{{"HOME", dir.string()}};
    EXPECT_EQ(call("lint_config", "{}", home), "ok {}");
    EXPECT_EQ(call("lint_config", "[1]", home), "ok {}");
    EXPECT_EQ(call("set_lint_config", R"({"cfg":{"lineLength":100,"disabled":["E501"]}})", home),
              "ok null");
    EXPECT_EQ(call("lint_config", "{}", home), R"(ok {"lineLength":100,"disabled":["E501"]})");
    EXPECT_EQ(call("set_lint_config", R"({"cfg":null})", home), "ok null");
    EXPECT_EQ(call("lint_config", "{}", home), "ok null");
    EXPECT_EQ(call("set_lint_config", "{}", home),
              "err invalid args `cfg` for command `set_lint_config`: command set_lint_config "
              "missing required key cfg");

    // The file exists from the saves above. Writing an array over it makes the next save refuse,
    // and reading it back shows it was left as it was.
    fs::path file = dir / ".vorpane" / "settings.json";
    std::ofstream(file) << "[\"not an object\"]";
    EXPECT_EQ(call("set_lint_config", R"({"cfg":{}})", home),
              "err settings file is not a JSON object; not saved");
    std::stringstream kept;
    kept << std::ifstream(file).rdbuf();
    EXPECT_EQ(kept.str(), "[\"not an object\"]");

    // With HOME and USERPROFILE both removed, saving fails, but reading answers {}, the same as
    // when nothing has been saved.
    EXPECT_EQ(call("set_lint_config", R"({"cfg":{}})", {}, {"HOME", "USERPROFILE"}),
              "err no home directory");
    EXPECT_EQ(call("lint_config", "{}", {}, {"HOME", "USERPROFILE"}), "ok {}");
}
