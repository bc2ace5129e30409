#include "vorpane_desktop/fileops.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorpane_desktop_lib;
namespace fs = std::filesystem;

namespace {

class TempDir : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        char tmpl[] = "/tmp/vorpane-fileops-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    void TearDown() override {
        ::chmod(dir.c_str(), 0700);
        fs::remove_all(dir);
    }
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string get(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

using FileOps = TempDir;

TEST_F(FileOps, ReadDecodesAndNormalises) {
    struct Case {
        std::string bytes;
        std::string text;
        std::string eol;
    };
    const Case cases[] = {
        {"", "", "LF"},
        {"a\r\nb\r\n", "a\nb\n", "CRLF"},
        {"f\xFFo", "f\xEF\xBF\xBDo", "LF"},
        {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx", "LF"},
    };
    for (const auto& c : cases) {
        put("f.txt", c.bytes);
        auto o = read_file((dir / "f.txt").string());
        ASSERT_TRUE(o.ok()) << o.error();
        EXPECT_EQ(o->text, c.text);
        EXPECT_EQ(o->eol, c.eol);
        EXPECT_EQ(o->encoding, "UTF-8");
        EXPECT_EQ(o->language, "Plain Text");
    }
    put("e.json", "");
    EXPECT_EQ(vor::json::write_compact(fileops::to_json(*read_file((dir / "e.json").string()))),
              "{\"path\":\"" + (dir / "e.json").string() +
                  R"(","text":"","language":"JSON","eol":"LF","encoding":"UTF-8","plan":{"total_lines":1,"rows":[{"line":0,"spans":[{"text":"","role":"plain"}]}]}})");
}

TEST_F(FileOps, ReadErrorsNameThePathAndTheSystemError) {
    std::string missing = (dir / "missing").string();
    EXPECT_EQ(read_file(missing).error(), missing + ": No such file or directory (os error 2)");
    EXPECT_EQ(read_file(dir.string()).error(), dir.string() + ": Is a directory (os error 21)");
    std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read_file(fifo).error(), fifo + ": not a regular file");

    // Past the size a window can hold (a file without data: nothing is written to the disk).
    std::string past = (dir / "past.txt").string();
    std::ofstream{past};
    ASSERT_EQ(::truncate(past.c_str(), static_cast<off_t>(max_open_bytes) + 1), 0);
    EXPECT_EQ(read_file(past).error(), past + ": too large to open (129 MB, at most 128 MB)");
}

TEST_F(FileOps, WriteAppliesTheLineEndingStyle) {
    const std::pair<const char*, const char*> cases[] = {
        {"CRLF", "a\r\nb\r\n"}, {"crlf", "a\r\nb\r\n"}, {"CrLf", "a\r\nb\r\n"},
        {"LF", "a\nb\n"},       {"", "a\nb\n"},         {"CR LF", "a\nb\n"},
    };
    for (const auto& [eol, bytes] : cases) {
        ASSERT_TRUE(write_file((dir / "out.txt").string(), "a\nb\n", eol).ok());
        EXPECT_EQ(get("out.txt"), bytes) << eol;
    }
}

TEST_F(FileOps, WriteKeepsModeAndWritesThroughLinks) {
    put("target.sh", "old");
    ::chmod((dir / "target.sh").c_str(), 0751);
    fs::create_symlink("target.sh", dir / "link.sh");
    ASSERT_TRUE(write_file((dir / "link.sh").string(), "new", "LF").ok());
    EXPECT_TRUE(fs::is_symlink(dir / "link.sh"));
    EXPECT_EQ(get("target.sh"), "new");
    struct stat st;
    ASSERT_EQ(::stat((dir / "target.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    // No temporary file is left behind.
    size_t entries = 0;
    for (auto& e : fs::directory_iterator(dir)) entries += e.path().filename() != "" ? 1 : 0;
    EXPECT_EQ(entries, 2u);
}

TEST_F(FileOps, FailedWriteLeavesTheOldFileWhole) {
    put("keep.txt", "precious");
    std::string missing_dir = (dir / "nope" / "x.txt").string();
    EXPECT_EQ(write_file(missing_dir, "x", "LF").error(), missing_dir + ": No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(dir / "nope"));

    if (::geteuid() != 0) { // root writes anywhere
        ::chmod(dir.c_str(), 0500);
        auto r = write_file((dir / "keep.txt").string(), "replaced", "LF");
        ::chmod(dir.c_str(), 0700);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(get("keep.txt"), "precious");
    }
    // A folder in the way is refused, and stays a folder.
    fs::create_directory(dir / "sub");
    EXPECT_EQ(write_file((dir / "sub").string(), "x", "LF").error(), (dir / "sub").string() + ": Is a directory (os error 21)");
}

TEST_F(FileOps, ListDirOrder) {
    put("b.txt", "");
    fs::create_directory(dir / "Src");
    put("a.txt", "");
    fs::create_directory(dir / "lib");
    put(".env", "");
    fs::create_directory(dir / ".git");
    fs::create_directory(dir / "real");
    fs::create_symlink(dir / "real", dir / "docs");
    put("\xCE\xA3igma.txt", "");
    put("zeta.txt", "");
    auto listed = list_dir(dir.string());
    ASSERT_TRUE(listed.ok());
    std::vector<std::string> names;
    for (const auto& e : *listed) names.push_back(e.name + (e.is_dir ? "/" : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"lib/", "real/", "Src/", "a.txt", "b.txt", "docs",
                                               "zeta.txt", "\xCE\xA3igma.txt"}));
    auto slashed = list_dir(dir.string() + "/");
    ASSERT_TRUE(slashed.ok());
    EXPECT_EQ((*slashed)[0].path, (dir / "lib").string());
    EXPECT_EQ((*listed)[0].path, (dir / "lib").string());

    put("plain", "");
    std::string file = (dir / "plain").string();
    EXPECT_EQ(list_dir(file).error(), file + ": Not a directory (os error 20)");
}

} // namespace
