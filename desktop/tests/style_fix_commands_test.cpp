// style_diags, and fix_lints for JavaScript and TypeScript, end to end through vorpane-ipc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "ipc_answer.hpp"
#include "vor/json.hpp"
#include "vor/process.hpp"

namespace fs = std::filesystem;
using vor::json::Json;

namespace {

// Runs one command through vorpane-ipc with PATH holding only `path_dir` (so outside programs
// are found only where a test puts them): "ok {compact JSON}" or "err {text}".
std::string call(const std::string& command, const std::string& path, const std::string& text,
                 const std::string& path_dir) {
    // Builds {"id":1,"cmd":command,"args":{"path":path,"text":text}} as one request line.
    Json args = Json::object();
    vor::json::append_member(args, "path", path);
    vor::json::append_member(args, "text", text);
    Json request = Json::object();
    vor::json::append_member(request, "id", 1);
    vor::json::append_member(request, "cmd", command);
    vor::json::append_member(request, "args", args);

    vor::process::Options options;
    options.input = vor::json::write_compact(request) + "\n";
    options.env = {{"PATH", path_dir}, {"HOME", path_dir}};
    // A hung vorpane-ipc is cut off after two minutes.
    options.time_limit = std::chrono::seconds(120);
    auto run = vor::process::run(VORPANE_IPC, options);
    return first_ipc_answer(run);
}

// Each test gets its own scratch directory, which serves as PATH and HOME, so only programs placed
// there are found.
class StyleFixCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's directories.
        dir_ = fs::temp_directory_path() / ("vorpane-lint-cmd-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    // The fake programs are removed along with the directory.
    void TearDown() override { fs::remove_all(dir_); }
    std::string call(const std::string& command, const std::string& path, const std::string& text) {
        return ::call(command, path, text, dir_.string());
    }
    fs::path dir_;
};

} // namespace

TEST_F(StyleFixCommands, StyleDiagsPerLanguage) {
    // TypeScript without prettier: the engine's findings alone.
    EXPECT_EQ(
        call("style_diags", "/a/b/App.ts", "const a = 1;\nif (a == 2) {}\n"),
        R"(ok [{"line":1,"start_col":6,"end_col":8,"severity":"warning","message":"noDoubleEquals: Use === instead of ==."}])");
    EXPECT_EQ(call("style_diags", "/a/b/App.ts", "const a = 1;\n"), "ok []");
    // JSON and Markdown against the built-in formatters.
    EXPECT_EQ(call("style_diags", "a.json", "{\n  \"a\": 1\n}"), "ok []");
    EXPECT_EQ(
        call("style_diags", "a.json", "{\"a\":1}"),
        "ok "
        "[{\"line\":0,\"start_col\":0,\"end_col\":7,\"severity\":\"warning\",\"message\":\"style: "
        "formatting differs (json formatting \u2014 Format Document fixes it)\"}]");
    // JSON that does not parse gets null instead of marks.
    EXPECT_EQ(call("style_diags", "a.json", "{\"a\":"), "ok null");
    // A "*" list differs from the formatter's "-" style.
    std::string md = call("style_diags", "notes.md", "# Title\n\n* one\n* two\n");
    EXPECT_NE(md.find("markdown formatting"), std::string::npos) << md;
    EXPECT_EQ(call("style_diags", "notes.md", "# Title\n\nText.\n"), "ok []");
    // A file already in the formatter's style gets no marks.
    EXPECT_EQ(call("style_diags", "notes.md", "# T\n\n- a\n- b\n"), "ok []");
    // A file using many Markdown features in the formatter's own style must come out with no marks
    // at all.
    EXPECT_EQ(call("style_diags", "README.md",
                   "# Tool [![ci][badge]][ci]\n\n"
                   "Run it with _care_ and **speed**:\n\n"
                   "1. install\n\n2. run:\n\n   ```sh\n   tool --all\n   ```\n\n"
                   "- [ ] docs\n- [x] tests, see[^1]\n  - nested\n\n"
                   "> Quoted\\\n> text.\n\n"
                   "| a | b |\n| :--- | ---: |\n| 1 | 2 |\n\n"
                   "---\n\n<!-- generated -->\n\n"
                   "[^1]: A note,\n    two lines.\n\n"
                   "[badge]: https://x.y/badge.svg\n[ci]: https://x.y/ci\n"),
              "ok []");
    // Python never gets style marks; CSS without prettier gets none.
    EXPECT_EQ(call("style_diags", "a.py", "x=1\n"), "ok null");
    EXPECT_EQ(call("style_diags", "a.css", "a{color:red}"), "ok null");
}

TEST_F(StyleFixCommands, StyleDiagsHandsTheFileNameToTheFormatter) {
    // A "prettier" that reports the file name it was given as the formatted text.
    auto fake = dir_ / "prettier";
    // The fake prints its second argument, so the "formatted" text is the file name, not the
    // source.
    std::ofstream(fake) << "#!/bin/sh\nprintf '%s\\n' \"$2\"\n";
    // Without execute permission the shell would not run the fake.
    fs::permissions(fake, fs::perms::owner_all);
    std::string out = call("style_diags", "/a/b/App.tsx", "const a = 1;\n");
    // One whole-line mark saying the text came from prettier shows that the fake was found on PATH
    // and that its output was compared with the text.
    EXPECT_EQ(
        out,
        "ok "
        "[{\"line\":0,\"start_col\":0,\"end_col\":12,\"severity\":\"warning\",\"message\":\"style: "
        "formatting differs (prettier formatting \u2014 Format Document fixes it)\"}]");
}

TEST_F(StyleFixCommands, FixLintsPerLanguage) {
    // Both fixes apply: "let" becomes "const" and "!!a" becomes "a", so applied is 2.
    EXPECT_EQ(call("fix_lints", "a.ts", "let a = 1;\nif (!!a) {}\n"),
              R"(ok {"text":"const a = 1;\nif (a) {}\n","applied":2,"syntaxErrorLine":null})");
    EXPECT_EQ(call("fix_lints", "a.jsx", "let e = <b/>;\n"),
              R"(ok {"text":"const e = <b/>;\n","applied":1,"syntaxErrorLine":null})");
    // The same JSX text in a .js file is left as it is, with applied 0, unlike the .jsx case
    // above.
    EXPECT_EQ(call("fix_lints", "a.js", "let e = <b/>;\n"),
              R"(ok {"text":"let e = <b/>;\n","applied":0,"syntaxErrorLine":null})");
    // Python's single fix removes the unused import.
    EXPECT_EQ(call("fix_lints", "a.py", "import os\nx = 1\n"),
              R"(ok {"text":"x = 1\n","applied":1,"syntaxErrorLine":null})");
    // JSON and Markdown have no fixer, so the answer is null.
    EXPECT_EQ(call("fix_lints", "a.json", "{\"a\":1}"), "ok null");
    EXPECT_EQ(call("fix_lints", "a.md", "* a\n"), "ok null");
}
