/*
 * Tests LintConfig and the settings file that holds it. from_value reads lineLength, disabled and
 * styleOffLangs from a JSON value and ignores anything of the wrong shape, and suppresses decides
 * from the code at the start of a message. lint_config_value and LintConfig::load read the "lint"
 * member of .vorpane/settings.json in the home folder, and save_lint_config writes that member
 * back while keeping the rest of the file. The SettingsHome fixture points HOME at a fresh
 * temporary folder, so these tests never touch a real settings file.
 */
#include "vor_diag/lint_config.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using vor::diag::LintConfig;
using vor::json::Json;
namespace fs = std::filesystem;

namespace {

// A failed parse counts as a test failure but returns an empty Json, so the test carries on and
// reports every case.
Json parse(const std::string& text) {
    auto v = vor::json::parse(text);
    EXPECT_TRUE(v.ok()) << text;
    return v.ok() ? *v : Json();
}

std::string slurp(const fs::path& p) {
    // The file is read in binary so the saved bytes, line breaks included, are compared exactly.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// HOME points at a fresh folder; USERPROFILE is unset. Both are restored afterwards.
class SettingsHome : public ::testing::Test {
  protected:
    fs::path home;
    fs::path file;
    std::optional<std::string> old_home, old_profile;

    // The old values are kept for TearDown. mkdtemp makes a new folder with a unique name, and
    // USERPROFILE is unset so only HOME can supply the home folder.
    void SetUp() override {
        if (const char* h = std::getenv("HOME"))
            old_home = h;
        if (const char* p = std::getenv("USERPROFILE"))
            old_profile = p;
        char tmpl[] = "/tmp/vor-diag-home-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        home = tmpl;
        file = home / ".vorpane" / "settings.json";
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("USERPROFILE");
    }
    // Each variable is set back, or unset if it was unset before; remove_all takes an error code
    // so a failed cleanup does not throw.
    void TearDown() override {
        if (old_home)
            ::setenv("HOME", old_home->c_str(), 1);
        else
            ::unsetenv("HOME");
        if (old_profile)
            ::setenv("USERPROFILE", old_profile->c_str(), 1);
        else
            ::unsetenv("USERPROFILE");
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    // The folder is created each time and the file overwritten, so each case starts from its own
    // contents.
    void write(const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
};

} // namespace

TEST(LintConfig, FromValue) {
    struct Case {
        const char* lint;
        std::optional<std::uint64_t> line_length;
        std::vector<std::string> disabled;
        std::vector<std::string> style_off;
    };
    // lineLength is clamped to 40..500 when it is an unsigned integer literal: 30 and 0 become 40,
    // while 501 and the largest 64-bit value become 500. One past that, a float, an exponent, a
    // negative number, a string or null leave it unset. Strings in disabled and styleOffLangs are
    // trimmed, wide and no-break spaces included; empty ones and non-strings are dropped, while
    // inner spaces and duplicates stay. A list that is not an array, or a top-level value that is
    // not an object, is ignored.
    const Case cases[] = {
        {R"({"lineLength":30})", 40, {}, {}},
        {R"({"lineLength":501})", 500, {}, {}},
        {R"({"lineLength":40})", 40, {}, {}},
        {R"({"lineLength":500})", 500, {}, {}},
        {R"({"lineLength":0})", 40, {}, {}},
        {R"({"lineLength":18446744073709551615})", 500, {}, {}},
        {R"({"lineLength":18446744073709551616})", std::nullopt, {}, {}},
        {R"({"lineLength":88.0})", std::nullopt, {}, {}},
        {R"({"lineLength":1e2})", std::nullopt, {}, {}},
        {R"({"lineLength":-5})", std::nullopt, {}, {}},
        {R"({"lineLength":"100"})", std::nullopt, {}, {}},
        {R"({"lineLength":null})", std::nullopt, {}, {}},
        {R"({"disabled":[" E501 ","",7,"SC","\u3000\t",null,"E 1"]})",
         std::nullopt,
         {"E501", "SC", "E 1"},
         {}},
        {R"({"disabled":"E501","styleOffLangs":{"a":"Go"}})", std::nullopt, {}, {}},
        {R"({"styleOffLangs":["Go","Go"," C++\u00a0"],"other":1})",
         std::nullopt,
         {},
         {"Go", "Go", "C++"}},
        {R"([{"lineLength":100}])", std::nullopt, {}, {}},
        {R"(null)", std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        LintConfig cfg = LintConfig::from_value(parse(c.lint));
        EXPECT_EQ(cfg.line_length, c.line_length) << c.lint;
        EXPECT_EQ(cfg.disabled, c.disabled) << c.lint;
        EXPECT_EQ(cfg.style_off_langs, c.style_off) << c.lint;
    }
}

TEST(LintConfig, Suppresses) {
    LintConfig cfg;
    // The code is the message up to its first colon, or the whole message; it is suppressed when
    // an entry starts it, case-sensitively. E50 covers E501 and E501x but not the shorter E5 or
    // the dotted E50.1, and an empty code matches nothing.
    cfg.disabled = {"E50", "SC", "undefined", "e9"};
    struct Case {
        const char* message;
        bool suppressed;
    };
    const Case cases[] = {
        {"E501: line too long (90 > 88)", true},
        {"E501x: something", true}, // E50 is a prefix of E501x
        {"E5: short code", false},
        {"SC2086: Double quote to prevent globbing", true},
        {"undefined: x", true},
        {"unused variable: `x` is never read", false},
        {": leading colon", false},
        {"", false},
        {"E501", true}, // no colon: the whole message is the code
        {"E50.1: dotted", false},
        {"E-501: hyphen", false},
        {"Ä501: non-ASCII", false},
        {"E9001: lower-case entries match lower-case codes only", false},
        {"e9: yes", true},
        {"W291: trailing white space", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cfg.suppresses(c.message), c.suppressed) << c.message;
    EXPECT_FALSE(LintConfig{}.suppresses("E501: x"));
    LintConfig longer;
    longer.disabled = {"E501x"};
    // An entry longer than the code does not match it.
    EXPECT_FALSE(longer.suppresses("E501: line too long"));
}

TEST_F(SettingsHome, ReadingGivesTheMemberOrAnEmptyObject) {
    EXPECT_EQ(vor::diag::lint_config_value(), Json::object()); // no file
    struct Case {
        std::string file;
        std::string lint;
    };
    // The lint member is returned whatever its type, and white space after the object is allowed.
    // A missing member, a top-level array, trailing text, invalid UTF-8 or an empty file each give
    // an empty object.
    const Case cases[] = {
        {R"({"lint":{"lineLength":100,"x":1}})", R"({"lineLength":100,"x":1})"},
        {R"({"lint":[1,2]})", "[1,2]"},
        {R"({"lint":null})", "null"},
        {R"({"lint":7} )", "7"},
        {R"({"other":1})", "{}"},
        {R"([{"lint":1}])", "{}"},
        {"{\"lint\":1} x", "{}"},
        {"{\"lint\":\"\xff\"}", "{}"},
        {"", "{}"},
    };
    for (const auto& c : cases) {
        write(c.file);
        EXPECT_EQ(vor::json::write_compact(vor::diag::lint_config_value()), c.lint) << c.file;
    }
    write(R"({"lint":{"lineLength":30,"disabled":["E501"]}})");
    LintConfig cfg = LintConfig::load();
    // load passes the value through from_value, so the saved 30 comes back raised to 40.
    EXPECT_EQ(cfg.line_length, 40u);
    EXPECT_EQ(cfg.disabled, std::vector<std::string>{"E501"});
}

TEST_F(SettingsHome, SaveCreatesTheFolderAndFile) {
    auto r = vor::diag::save_lint_config(
        parse(R"({"lineLength":88,"disabled":["E501"],"styleOffLangs":[]})"));
    ASSERT_TRUE(r.ok()) << r.error();
    // The file is pretty-printed with two-space indents, in a folder the save created.
    EXPECT_EQ(
        slurp(file),
        "{\n  \"lint\": {\n    \"lineLength\": 88,\n    \"disabled\": [\n      \"E501\"\n    ],\n"
        "    \"styleOffLangs\": []\n  }\n}");
    EXPECT_EQ(vor::json::write_compact(vor::diag::lint_config_value()),
              R"({"lineLength":88,"disabled":["E501"],"styleOffLangs":[]})");
    // No temporary file is left beside it.
    int entries = 0;
    for (auto& e : fs::directory_iterator(file.parent_path()))
        (void)e, ++entries;
    // Only settings.json is left in the folder, so no temporary file survives the save.
    EXPECT_EQ(entries, 1);
}

TEST_F(SettingsHome, SaveKeepsOtherMembersInOrder) {
    write(R"({"theme":"dark","lint":{"old":true},"editor":{"tabs":4}})");
    ASSERT_TRUE(vor::diag::save_lint_config(parse(R"({"lineLength":null})")).ok());
    // The lint member is replaced in place, between theme and editor.
    EXPECT_EQ(vor::json::write_compact(parse(slurp(file))),
              R"({"theme":"dark","lint":{"lineLength":null},"editor":{"tabs":4}})");

    write(R"({"b":1,"a":2})");
    ASSERT_TRUE(vor::diag::save_lint_config(Json(nullptr)).ok());
    // When there is no lint member, it is added after the existing members, which keep their
    // order.
    EXPECT_EQ(slurp(file), "{\n  \"b\": 1,\n  \"a\": 2,\n  \"lint\": null\n}");

    write(" \n\t ");
    // A file of only white space counts as empty and becomes an object holding just lint.
    ASSERT_TRUE(vor::diag::save_lint_config(parse("[1]")).ok());
    EXPECT_EQ(vor::json::write_compact(parse(slurp(file))), R"({"lint":[1]})");
}

TEST_F(SettingsHome, SaveRefusesContentThatIsNotAnObject) {
    const std::string contents[] = {"[1,2]",    "null",
                                    "{\"a\":",  "{\"a\":1} trailing",
                                    "\"text\"", std::string("{\"a\":\"\xff\xfe\"}")};
    for (const auto& content : contents) {
        write(content);
        // None of these contents is a single JSON object: an array, null, a cut-off object,
        // trailing text, a string and invalid UTF-8. The save fails with this message and leaves
        // the file byte for byte as it was.
        auto r = vor::diag::save_lint_config(parse(R"({"lineLength":80})"));
        ASSERT_FALSE(r.ok()) << content;
        EXPECT_EQ(r.error(), "settings file is not a JSON object; not saved");
        EXPECT_EQ(slurp(file), content) << "the file was changed";
    }
}

TEST_F(SettingsHome, SaveUpdatesTheTargetOfALink) {
    fs::path real = home / "dotfiles" / "vorpane.json";
    fs::create_directories(real.parent_path());
    std::ofstream(real) << R"({"keep":1})";
    fs::create_directories(file.parent_path());
    fs::create_symlink("../dotfiles/vorpane.json", file);
    // The save writes through the link: the link stays a link, and its target gains lint beside
    // keep.
    ASSERT_TRUE(vor::diag::save_lint_config(parse("{}")).ok());
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(vor::json::write_compact(parse(slurp(real))), R"({"keep":1,"lint":{}})");
}

TEST_F(SettingsHome, HomeFromUserProfileOrNone) {
    ::unsetenv("HOME");
    // With neither HOME nor USERPROFILE set there is no home, so saving fails and reading gives
    // the empty object and the default config.
    auto none = vor::diag::save_lint_config(parse("{}"));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "no home directory");
    EXPECT_EQ(vor::diag::lint_config_value(), Json::object());
    EXPECT_EQ(LintConfig::load().line_length, std::nullopt);

    ::setenv("USERPROFILE", home.c_str(), 1);
    // USERPROFILE alone is enough: the same file path under it is written and read back.
    ASSERT_TRUE(vor::diag::save_lint_config(parse(R"({"lineLength":100})")).ok());
    EXPECT_EQ(LintConfig::load().line_length, 100u);
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(SettingsHome, SaveReportsAFolderThatCannotBeMade) {
    // A file where the folder should be.
    std::ofstream(home / ".vorpane") << "x";
    auto r = vor::diag::save_lint_config(parse("{}"));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
    EXPECT_EQ(slurp(home / ".vorpane"), "x");
}
