/*
 * Checks os_error_text's wording, Stamp's text form, and resolve_links and replace_file on real
 * files in the folder TempDirTest provides. The FileWrite tests look past the content at inode,
 * mode, link count, extended attributes and how many entries the folder holds. Those show whether
 * a write went through a temporary file or in place, and whether a temporary file was left behind.
 */
#include "vor/file_write.hpp"
#include "vor/os_error.hpp"
#include "vor/temp_dir_test.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vor::file::Stamp;

namespace {

class FileWrite : public vor::TempDirTest {
  protected:
    // Counts every entry of the folder, hidden ones too, so a temporary file left beside the
    // target raises the count.
    size_t entries() const {
        size_t n = 0;
        for (auto& e : fs::directory_iterator(dir))
            (void)e, ++n;
        return n;
    }
};

TEST(OsError, TextOfAnErrorNumber) {
    // 2 and 40 are this system's numbers for these two errors; 99999 is one it does not know.
    EXPECT_EQ(vor::os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(vor::os_error_text(ELOOP), "Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(vor::os_error_text(99999), "Unknown error 99999 (os error 99999)");
}

TEST(StampText, RoundTripsAndRefusesOtherTexts) {
    Stamp s{2049, 1234567, 42, 1700000000123456789LL};
    EXPECT_EQ(s.text(), "2049:1234567:42:1700000000123456789");
    EXPECT_EQ(Stamp::parse(s.text()), s);
    // parse wants exactly four colon-separated parts, each made wholly of digits, so every one of
    // these texts fails.
    for (const char* bad : {"", "1:2:3", "1:2:3:4:5", "1:2::4", "a:2:3:4", "1:2:3:4x", " 1:2:3:4"})
        EXPECT_EQ(Stamp::parse(bad), std::nullopt) << bad;
}

TEST_F(FileWrite, ResolveLinksFollowsChainsAndRefusesLoops) {
    put("real.txt", "x");
    fs::create_symlink("real.txt", dir / "one");
    // two names one by full path, and one names real.txt relative to its own folder, so the chain
    // resolves in two steps.
    fs::create_symlink(dir / "one", dir / "two");
    EXPECT_EQ(*vor::file::resolve_links(at("two")), at("real.txt"));
    EXPECT_EQ(*vor::file::resolve_links(at("real.txt")), at("real.txt"));
    EXPECT_EQ(*vor::file::resolve_links(at("missing")), at("missing"));
    // A dangling link names the file a write creates.
    fs::create_symlink("made.txt", dir / "dangling");
    EXPECT_EQ(*vor::file::resolve_links(at("dangling")), at("made.txt"));

    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    // Each link names the other, so no step reaches a file and the count of links runs out.
    auto loop = vor::file::resolve_links(at("loop-a"));
    ASSERT_FALSE(loop.ok());
    EXPECT_EQ(loop.error(), ELOOP);
}

TEST_F(FileWrite, ReplacesThroughATemporaryFile) {
    put("f.txt", "old");
    ::chmod(at("f.txt").c_str(), 0640);
    struct stat before;
    ASSERT_EQ(::stat(at("f.txt").c_str(), &before), 0);
    auto w = vor::file::replace_file(at("f.txt"), "new content");
    ASSERT_TRUE(w.ok()) << vor::os_error_text(w.error());
    EXPECT_FALSE(w->in_place);
    EXPECT_EQ(get("f.txt"), "new content");
    struct stat after;
    ASSERT_EQ(::stat(at("f.txt").c_str(), &after), 0);
    // A new inode shows the content came from the renamed temporary file, and the mode 0640
    // carried over to it.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(w->stamp, Stamp::of(after));
    // Only f.txt is left: the temporary file was renamed onto it, not left beside it.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileWrite, AFileWithTwoNamesIsWrittenInPlace) {
    put("a.txt", "old");
    fs::create_hard_link(dir / "a.txt", dir / "b.txt");
    struct stat before;
    ASSERT_EQ(::stat(at("a.txt").c_str(), &before), 0);
    auto w = vor::file::replace_file(at("a.txt"), "new text, longer than the old");
    ASSERT_TRUE(w.ok()) << vor::os_error_text(w.error());
    EXPECT_TRUE(w->in_place);
    EXPECT_EQ(get("a.txt"), "new text, longer than the old");
    EXPECT_EQ(get("b.txt"), "new text, longer than the old");
    struct stat after;
    ASSERT_EQ(::stat(at("b.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    // Shorter content is cut to its length.
    ASSERT_TRUE(vor::file::replace_file(at("b.txt"), "s").ok());
    EXPECT_EQ(get("a.txt"), "s");
    // The two entries are the two names; an in-place write makes no temporary file.
    EXPECT_EQ(entries(), 2u);
}

TEST_F(FileWrite, ExtendedAttributesAreKept) {
    put("f.txt", "old");
    const char value[] = "kept";
    if (::setxattr(at("f.txt").c_str(), "user.vorpane.test", value, 4, 0) != 0)
        GTEST_SKIP() << "no user attributes here: " << vor::os_error_text(errno);
    auto w = vor::file::replace_file(at("f.txt"), "new");
    ASSERT_TRUE(w.ok()) << vor::os_error_text(w.error());
    EXPECT_FALSE(w->in_place); // the attribute could be given to the new file
    char got[16] = {};
    ASSERT_EQ(::getxattr(at("f.txt").c_str(), "user.vorpane.test", got, sizeof got), 4);
    EXPECT_EQ(std::string(got, 4), "kept");
    EXPECT_EQ(get("f.txt"), "new");
}

TEST_F(FileWrite, TheCheckBeforeTheCommitSeesTheFileAndCanStopTheWrite) {
    put("f.txt", "old");
    struct stat st;
    ASSERT_EQ(::stat(at("f.txt").c_str(), &st), 0);
    std::optional<Stamp> seen;
    vor::file::WriteOptions stop{[&](const std::optional<Stamp>& now) {
        seen = now;
        return false;
    }};
    auto w = vor::file::replace_file(at("f.txt"), "new", stop);
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(w.error(), ECANCELED);
    // The check saw the untouched file's stamp; after the refusal the content is still old and the
    // temporary file is gone.
    EXPECT_EQ(seen, Stamp::of(st));
    EXPECT_EQ(get("f.txt"), "old");
    EXPECT_EQ(entries(), 1u);

    // In place as well, before anything is written.
    fs::create_hard_link(dir / "f.txt", dir / "g.txt");
    // g.txt has two names, so the in-place path runs, and its check comes before any byte is
    // written.
    w = vor::file::replace_file(at("g.txt"), "new", stop);
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(get("f.txt"), "old");

    // A new file: nothing there.
    seen = Stamp{};
    w = vor::file::replace_file(at("new.txt"), "n", stop);
    EXPECT_EQ(seen, std::nullopt);
    EXPECT_FALSE(fs::exists(dir / "new.txt"));
}

TEST_F(FileWrite, FoldersAndOtherFilesAreRefused) {
    fs::create_directory(dir / "sub");
    EXPECT_EQ(vor::file::replace_file(at("sub"), "x").error(), EISDIR);
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    EXPECT_EQ(vor::file::replace_file(at("fifo"), "x").error(), EINVAL);
    // The missing folder makes both the stat and the creation of the temporary file fail with
    // ENOENT.
    EXPECT_EQ(vor::file::replace_file(at("none/x.txt"), "x").error(), ENOENT);
}

} // namespace
