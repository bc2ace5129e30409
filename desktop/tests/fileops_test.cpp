#include "vorpane_desktop/fileops.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vor/json.hpp"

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

// Runs `body` in a child process and gives back what it returned, or nothing when the child
// could not set itself up (`setup` returned false) or died.
std::optional<std::string> in_child(const std::function<bool()>& setup,
                                    const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string out = setup() ? "ran " + body() : "skip";
        ssize_t ignored = ::write(fds[1], out.data(), out.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (out.rfind("ran ", 0) != 0)
        return std::nullopt;
    return out.substr(4);
}

// An unprivileged user for permission tests: root ignores file modes, so it drops to nobody.
constexpr uid_t nobody = 65534;
bool become_unprivileged() {
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
}

// Temporary files that saves of `name` may leave in `dir`.
std::vector<std::string> save_temps(const fs::path& dir, const std::string& name) {
    std::vector<std::string> found;
    for (auto& e : fs::directory_iterator(dir)) {
        std::string f = e.path().filename();
        if (f.rfind("." + name + ".vorpane-save-", 0) == 0)
            found.push_back(f);
    }
    return found;
}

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
    EXPECT_EQ(
        vor::json::write_compact(fileops::to_json(*read_file((dir / "e.json").string()))),
        "{\"path\":\"" + (dir / "e.json").string() +
            R"(","text":"","language":"JSON","eol":"LF","encoding":"UTF-8","plan":{"total_lines":1,"rows":[{"line":0,"spans":[{"text":"","role":"plain"}]}]},"limited":false})");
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
    for (auto& e : fs::directory_iterator(dir))
        entries += e.path().filename() != "" ? 1 : 0;
    EXPECT_EQ(entries, 2u);
}

TEST_F(FileOps, FailedWriteLeavesTheOldFileWhole) {
    put("keep.txt", "precious");
    std::string missing_dir = (dir / "nope" / "x.txt").string();
    EXPECT_EQ(write_file(missing_dir, "x", "LF").error(),
              missing_dir + ": No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(dir / "nope"));

    // A folder in the way is refused, and stays a folder.
    fs::create_directory(dir / "sub");
    EXPECT_EQ(write_file((dir / "sub").string(), "x", "LF").error(),
              (dir / "sub").string() + ": Is a directory (os error 21)");
}

TEST_F(FileOps, SavesRespectPermissions) {
    struct Case {
        const char* name;
        mode_t file_mode; // 0: no file beforehand
        mode_t dir_mode;
        const char* answer;  // "null" or the system error after the path
        const char* content; // afterwards; "-" for no file
    };
    const Case cases[] = {
        {"writable file", 0644, 0755, "null", "new"},
        {"read-only file", 0444, 0755, "Permission denied (os error 13)", "old"},
        {"writable file in a read-only folder", 0644, 0555, "null", "new"},
        {"read-only file in a read-only folder", 0444, 0555, "Permission denied (os error 13)",
         "old"},
        {"new file in a read-only folder", 0, 0555, "Permission denied (os error 13)", "-"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        fs::path sub = dir / ("case" + std::to_string(i));
        fs::create_directory(sub);
        if (cases[i].file_mode) {
            std::ofstream(sub / "f.txt") << "old";
            ::chmod((sub / "f.txt").c_str(), cases[i].file_mode);
        }
    }
    if (::geteuid() == 0) { // the unprivileged user owns the test's files
        ASSERT_EQ(::chown(dir.c_str(), nobody, nobody), 0);
        for (auto& e : fs::recursive_directory_iterator(dir))
            ASSERT_EQ(::lchown(e.path().c_str(), nobody, nobody), 0);
    }
    for (size_t i = 0; i < std::size(cases); ++i)
        ::chmod((dir / ("case" + std::to_string(i))).c_str(), cases[i].dir_mode);

    auto answers = in_child(become_unprivileged, [&] {
        std::string out;
        for (size_t i = 0; i < std::size(cases); ++i) {
            std::string path = (dir / ("case" + std::to_string(i)) / "f.txt").string();
            auto r = write_file(path, "new", "LF");
            out += r.ok() ? "null" : r.error().substr(std::min(r.error().size(), path.size() + 2));
            out += '\n';
        }
        return out;
    });
    for (size_t i = 0; i < std::size(cases); ++i)
        ::chmod((dir / ("case" + std::to_string(i))).c_str(), 0755);
    if (!answers)
        GTEST_SKIP() << "cannot run as an unprivileged user here";

    std::istringstream lines(*answers);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string answer;
        std::getline(lines, answer);
        EXPECT_EQ(answer, c.answer);
        fs::path file = dir / ("case" + std::to_string(&c - cases)) / "f.txt";
        EXPECT_EQ(fs::exists(file) ? get(fs::relative(file, dir)) : "-", c.content);
        EXPECT_TRUE(save_temps(file.parent_path(), "f.txt").empty());
        if (c.file_mode) {
            struct stat st;
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.file_mode);
        }
    }
}

TEST_F(FileOps, PathsWithANulByteAreRefused) {
    put("a.py", "print(1)\n");
    fs::create_directory(dir / "d");
    const std::string file = (dir / "a.py").string() + std::string(1, '\0') + ".junk";
    const std::string folder = (dir / "d").string() + std::string(1, '\0') + "x";
    const std::string refusal = ": a file path cannot hold a NUL byte";
    EXPECT_EQ(read_file(file).error(), file + refusal);
    EXPECT_EQ(write_file(file, "x", "LF").error(), file + refusal);
    EXPECT_EQ(list_dir(folder).error(), folder + refusal);
    EXPECT_EQ(get("a.py"), "print(1)\n");
    EXPECT_FALSE(fs::exists(file.substr(0, file.find('\0')) + ".junk"));
}

TEST_F(FileOps, LeftoversOfKilledSavesAreRemoved) {
    put("f.txt", "old");
    const std::string stale = ".f.txt.vorpane-save-a1B2c3";
    const std::string live = ".f.txt.vorpane-save-LIVE01";
    const std::string others[] = {".g.txt.vorpane-save-a1B2c3", ".f.txt.vorpane-save-toolong",
                                  "f.txt.vorpane-save-a1B2c3"};
    put(stale, std::string(1 << 16, 'x'));
    put(live, "being written");
    for (const auto& o : others)
        put(o, "not ours to remove");
    // A save in progress holds its lock; a killed one holds none.
    int held = ::open((dir / live).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_TRUE(write_file((dir / "f.txt").string(), "new", "LF").ok());
    EXPECT_EQ(get("f.txt"), "new");
    EXPECT_FALSE(fs::exists(dir / stale));
    EXPECT_TRUE(fs::exists(dir / live));
    for (const auto& o : others)
        EXPECT_TRUE(fs::exists(dir / o)) << o;
    ::close(held);
    ASSERT_TRUE(write_file((dir / "f.txt").string(), "newer", "LF").ok());
    EXPECT_FALSE(fs::exists(dir / live));
}

// A process saving a large file over and over is killed at random moments: the file always
// holds one whole version, and the next save leaves no temporary file behind.
TEST_F(FileOps, SavesSurviveBeingKilled) {
    const std::string path = (dir / "big.txt").string();
    std::string versions[2];
    for (int v = 0; v < 2; ++v) {
        std::string line = "version " + std::to_string(v) + " of a line that fills the file\n";
        while (versions[v].size() < (2u << 20))
            versions[v] += line;
    }
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(write_file(path, versions[0], "LF").ok());
    const auto one_save = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Kills spread over about two saves, once the child is saving.
    std::uniform_int_distribution<long> delay_us(0, 2 * one_save.count() + 1000);
    int interrupted = 0;
    for (int round = 0; round < 12; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            for (int i = 0;; ++i) {
                if (!write_file(path, versions[i % 2 == 0 ? 1 : 0], "LF").ok())
                    ::_exit(1);
                if (i == 0 && ::write(ready[1], "s", 1) != 1)
                    ::_exit(1);
            }
        }
        ::close(ready[1]);
        char byte;
        bool saving = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(delay_us(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(saving && WIFSIGNALED(status)) << "the saving process failed on its own";
        std::string now = get("big.txt");
        ASSERT_TRUE(now == versions[0] || now == versions[1])
            << "round " << round << ": " << now.size() << " bytes, neither version";
        interrupted += save_temps(dir, "big.txt").empty() ? 0 : 1;
    }
    EXPECT_GT(interrupted, 0) << "no kill landed inside a save";
    ASSERT_TRUE(write_file(path, "final", "LF").ok());
    EXPECT_EQ(get("big.txt"), "final");
    EXPECT_TRUE(save_temps(dir, "big.txt").empty());
}

// A save onto a full file system answers the system's error and leaves the old file whole.
// Needs a small file system of its own: a tmpfs mounted in a private mount namespace.
TEST_F(FileOps, SaveOntoAFullFileSystem) {
    const fs::path mnt = dir / "small";
    fs::create_directory(mnt);
    auto mount_small = [&] {
        if (::geteuid() != 0) {
            uid_t uid = ::geteuid();
            gid_t gid = ::getegid();
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return false;
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        } else if (::unshare(CLONE_NEWNS) != 0) {
            return false;
        }
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("vorpane-test", mnt.c_str(), "tmpfs", 0, "size=256k") == 0;
    };
    auto answer = in_child(mount_small, [&] {
        const std::string path = (mnt / "f.txt").string();
        const std::string old(64 << 10, 'o');
        if (!write_file(path, old, "LF").ok())
            return std::string("could not write the old file");
        {
            std::ofstream fill(mnt / "filler", std::ios::binary);
            std::string block(4096, 'f');
            while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) &&
                   fill.flush()) {
            }
        }
        auto r = write_file(path, std::string(128 << 10, 'n'), "LF");
        std::ifstream in(path, std::ios::binary);
        std::string now((std::istreambuf_iterator<char>(in)), {});
        return (r.ok() ? std::string("null") : r.error()) + "\n" +
               (now == old ? "old file whole" : "old file damaged") + "\n" +
               std::to_string(save_temps(mnt, "f.txt").size()) + " temporary files";
    });
    if (!answer)
        GTEST_SKIP() << "cannot mount a small file system here";
    EXPECT_EQ(*answer, (mnt / "f.txt").string() + ": No space left on device (os error 28)\n" +
                           "old file whole\n0 temporary files");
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
    for (const auto& e : *listed)
        names.push_back(e.name + (e.is_dir ? "/" : ""));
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
