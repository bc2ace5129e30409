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
#include <sys/xattr.h>
#include <unistd.h>

#include "vor/file_write.hpp"
#include "vor/json.hpp"
#include "vor/temp_dir_test.hpp"
#include "vorpane_desktop/commands.hpp"

using namespace vor::desktop;
namespace fs = std::filesystem;

namespace {

using FileOps = vor::TempDirTest;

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
            R"(","text":"","exact":true,"readOnly":null,"language":"JSON","eol":"LF","encoding":"UTF-8","plan":{"total_lines":1,"rows":[{"line":0,"spans":[{"text":"","role":"plain"}]}]},"limited":false})");
}

// Whether the text is exactly the file's bytes, and which files open read-only.
TEST_F(FileOps, ReadSaysWhetherTheTextIsTheFile) {
    struct Case {
        const char* name;
        std::string bytes;
        bool exact;
        const char* read_only; // "" for none
    };
    const std::string png_head("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20);
    const Case cases[] = {
        {"UTF-8", "caf\xC3\xA9\n", true, ""},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFx\n", true, ""},
        {"UTF-8 with NUL bytes", std::string("a\0b\n", 4), true, ""},
        {"CRLF", "a\r\nb\r\n", true, ""},
        {"mixed line endings", "a\r\nb\nc\r\n", false, ""},
        {"no final line break", "a\nb", true, ""},
        {"Latin-1", "caf\xE9 cr\xE8me\n", false, "notUtf8"},
        {"UTF-16 LE", std::string("\xFF\xFEh\0i\0", 6), false, "binary"},
        {"UTF-16 BE", std::string("\xFE\xFF\0h\0i", 6), false, "binary"},
        {"PNG", png_head, false, "binary"},
        {"NUL past 8 KiB", std::string(8192, 'a') + std::string("\0\xFF", 2), false, "notUtf8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put("f.bin", c.bytes);
        auto o = read_file((dir / "f.bin").string());
        ASSERT_TRUE(o.ok()) << o.error();
        EXPECT_EQ(o->exact, c.exact);
        EXPECT_EQ(o->read_only, c.read_only);
        EXPECT_EQ(o->encoding, "UTF-8");
        // Read back from the wire text: the answer is written as JSON text directly.
        auto json = vor::json::parse(vor::json::write_compact(fileops::to_json(*o)));
        ASSERT_TRUE(json.ok()) << json.error();
        EXPECT_EQ((*json)["readOnly"],
                  *c.read_only ? vor::json::Json(c.read_only) : vor::json::Json(nullptr));
    }
}

struct stat stat_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st;
}

// The stamp of the file at a path as it is now, to agree to write over it.
std::string stamp_now(const std::string& path) {
    return vor::file::Stamp::of(stat_of(path)).text();
}

// Changes a file as another program would: new content, and a modification time of its own
// (a change within the file system's clock tick would otherwise keep the old one).
void change_behind(const fs::path& p, const std::string& bytes, long seconds_later) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    struct stat st = stat_of(p);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += seconds_later;
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
}

TEST_F(FileOps, AFileChangedOnDiskIsNotWrittenOverWithoutConsent) {
    const std::string path = (dir / "f.txt").string();
    put("f.txt", "mine\n");
    ASSERT_TRUE(read_file(path).ok());
    change_behind(dir / "f.txt", "theirs\n", 5);

    auto first = write_file(path, "my edit\n", "LF");
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(first->changed_on_disk.has_value()) << "written over another program's change";
    EXPECT_EQ(get("f.txt"), "theirs\n");
    EXPECT_EQ(*first->changed_on_disk, vor::file::Stamp::of(stat_of(dir / "f.txt")).text());
    EXPECT_EQ(vor::json::write_compact(*commands::write_file(path, "x", "LF")),
              R"({"changedOnDisk":true,"stamp":")" + *first->changed_on_disk + "\"}");

    // Changed again after the user agreed: asked again, with the new state.
    change_behind(dir / "f.txt", "theirs, again\n", 9);
    auto second = write_file(path, "my edit\n", "LF", first->changed_on_disk);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(second->changed_on_disk.has_value());
    EXPECT_NE(*second->changed_on_disk, *first->changed_on_disk);
    EXPECT_EQ(get("f.txt"), "theirs, again\n");

    // Agreed to the state it is in: written, and what was written is the new record.
    auto third = write_file(path, "my edit\n", "LF", second->changed_on_disk);
    ASSERT_TRUE(third.ok());
    EXPECT_FALSE(third->changed_on_disk.has_value());
    EXPECT_EQ(get("f.txt"), "my edit\n");
    auto fourth = write_file(path, "my second edit\n", "LF");
    ASSERT_TRUE(fourth.ok());
    EXPECT_FALSE(fourth->changed_on_disk.has_value());
    EXPECT_EQ(get("f.txt"), "my second edit\n");

    // Replaced by a rename (as git checkout does): another file, asked about as well.
    put("f.txt.new", "replaced\n");
    fs::rename(dir / "f.txt.new", dir / "f.txt");
    auto fifth = write_file(path, "x\n", "LF");
    ASSERT_TRUE(fifth.ok());
    EXPECT_TRUE(fifth->changed_on_disk.has_value());
    EXPECT_EQ(get("f.txt"), "replaced\n");
    // An agreement that does not parse is no agreement.
    EXPECT_TRUE(write_file(path, "x\n", "LF", std::string("junk"))->changed_on_disk.has_value());
}

TEST_F(FileOps, AFileDeletedOnDiskOrNeverReadIsWrittenWithoutAQuestion) {
    const std::string path = (dir / "f.txt").string();
    put("f.txt", "mine\n");
    ASSERT_TRUE(read_file(path).ok());
    fs::remove(dir / "f.txt");
    auto w = write_file(path, "again\n", "LF");
    ASSERT_TRUE(w.ok());
    EXPECT_FALSE(w->changed_on_disk.has_value());
    EXPECT_EQ(get("f.txt"), "again\n");

    // Save As over a file this back end knows nothing of: the save dialog asked.
    put("other.txt", "other\n");
    w = write_file((dir / "other.txt").string(), "mine\n", "LF");
    ASSERT_TRUE(w.ok());
    EXPECT_FALSE(w->changed_on_disk.has_value());
    EXPECT_EQ(get("other.txt"), "mine\n");
}

TEST_F(FileOps, AFileOpenedReadOnlyIsNeverWrittenOver) {
    const std::string bytes = "caf\xE9\n";
    put("latin1.txt", bytes);
    fs::create_symlink("latin1.txt", dir / "link.txt");
    const std::string path = (dir / "latin1.txt").string();
    auto o = read_file(path);
    ASSERT_TRUE(o.ok());
    ASSERT_EQ(o->read_only, "notUtf8");
    EXPECT_EQ(write_file(path, o->text, o->eol).error(),
              path + ": not UTF-8, opened read-only; not written over");
    // Under another name as well.
    const std::string link = (dir / "link.txt").string();
    EXPECT_EQ(write_file(link, o->text, o->eol).error(),
              link + ": not UTF-8, opened read-only; not written over");
    EXPECT_EQ(get("latin1.txt"), bytes);
    // Save As to a new path writes the text as shown.
    ASSERT_TRUE(write_file((dir / "copy.txt").string(), o->text, o->eol).ok());
    EXPECT_EQ(get("copy.txt"), "caf\xEF\xBF\xBD\n");

    put("b.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\r", 12));
    ASSERT_EQ(read_file((dir / "b.png").string())->read_only, "binary");
    EXPECT_EQ(write_file((dir / "b.png").string(), "x", "LF").error(),
              (dir / "b.png").string() + ": binary, opened read-only; not written over");
}

// The save path (write_file) with a file of two names, extended attributes and a loop of links.
TEST_F(FileOps, HardLinksKeepOneFile) {
    put("a.txt", "old\n");
    fs::create_hard_link(dir / "a.txt", dir / "b.txt");
    const std::string path = (dir / "a.txt").string();
    ASSERT_TRUE(read_file(path).ok());
    const ino_t inode = stat_of(dir / "a.txt").st_ino;
    auto w = write_file(path, "new\ntext\n", "CRLF");
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_FALSE(w->changed_on_disk.has_value());
    EXPECT_EQ(get("a.txt"), "new\r\ntext\r\n");
    EXPECT_EQ(get("b.txt"), "new\r\ntext\r\n");
    EXPECT_EQ(stat_of(dir / "a.txt").st_nlink, 2u);
    EXPECT_EQ(stat_of(dir / "a.txt").st_ino, inode);
    EXPECT_TRUE(save_temps(dir, "a.txt").empty());
    // A second save knows the file as written.
    ASSERT_TRUE(write_file(path, "x", "LF").ok());
    EXPECT_FALSE(write_file(path, "y", "LF")->changed_on_disk.has_value());
    EXPECT_EQ(get("b.txt"), "y");
}

TEST_F(FileOps, ExtendedAttributesAreKept) {
    put("f.txt", "old\n");
    const std::string path = (dir / "f.txt").string();
    if (::setxattr(path.c_str(), "user.origin", "vorpane", 7, 0) != 0)
        GTEST_SKIP() << "no user attributes here";
    ASSERT_TRUE(read_file(path).ok());
    ASSERT_TRUE(write_file(path, "new\n", "LF").ok());
    char value[16] = {};
    ASSERT_EQ(::getxattr(path.c_str(), "user.origin", value, sizeof value), 7);
    EXPECT_EQ(std::string(value, 7), "vorpane");
    EXPECT_EQ(get("f.txt"), "new\n");
}

// A new file made by someone else cannot take the owner of the file it replaces: the file is
// written in place instead, and keeps its owner and group.
TEST_F(FileOps, AFileOfAnotherOwnerKeepsItsOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    constexpr uid_t owner = 4321;
    put("theirs.txt", "old\n");
    const std::string path = at("theirs.txt");
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0); // the writer may make its temporary file here
    const ino_t inode = stat_of(path).st_ino;

    auto answer = in_child(become_unprivileged, [&] {
        auto w = write_file(path, "new\n", "LF");
        return w.ok() ? std::string("written") : w.error();
    });
    if (!answer)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(*answer, "written");
    EXPECT_EQ(get("theirs.txt"), "new\n");
    const struct stat st = stat_of(path);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, owner);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_TRUE(save_temps(dir, "theirs.txt").empty());
}

TEST_F(FileOps, ALoopOfLinksIsRefusedAndLeftAsItIs) {
    fs::create_symlink("b.txt", dir / "a.txt");
    fs::create_symlink("a.txt", dir / "b.txt");
    const std::string path = (dir / "a.txt").string();
    EXPECT_EQ(write_file(path, "x", "LF").error(),
              path + ": Too many levels of symbolic links (os error 40)");
    EXPECT_TRUE(fs::is_symlink(dir / "a.txt"));
    EXPECT_TRUE(fs::is_symlink(dir / "b.txt"));
    EXPECT_EQ(fs::read_symlink(dir / "a.txt"), "b.txt");
    EXPECT_EQ(fs::read_symlink(dir / "b.txt"), "a.txt");
    // A dangling link still creates the file it names.
    fs::create_symlink("made.txt", dir / "dangling.txt");
    ASSERT_TRUE(write_file((dir / "dangling.txt").string(), "made", "LF").ok());
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.txt"));
    EXPECT_EQ(get("made.txt"), "made");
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
    // Twelve rounds at least, and on until some kill has landed inside a save (where the kill
    // lands is chance; a loaded machine may spend most of the child's time outside its saves).
    int interrupted = 0;
    for (int round = 0; round < 12 || (interrupted == 0 && round < 500); ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            // Each save agrees to write over the file as it finds it (the last child changed it).
            for (int i = 0;; ++i) {
                if (!write_file(path, versions[i % 2 == 0 ? 1 : 0], "LF", stamp_now(path)).ok())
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
    ASSERT_TRUE(write_file(path, "final", "LF", stamp_now(path)).ok());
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
