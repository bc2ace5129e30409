/*
 * Tests language detection from a path, display names in both directions, and line-end detection.
 * Each case pairs an input with the value it must produce.
 */
#include "vor_core/language.hpp"

#include <gtest/gtest.h>

using vor::core::Eol;
using vor::core::Language;
namespace lang = vor::core::language;

TEST(Language, FromPath) {
    // The extension is taken after the last dot of the final path part, case-insensitively, with
    // either "/" or "\" as the separator. For example, "src.js/file" has no extension and
    // "a/b.c\\d.go" is Go. An empty, unknown or non-ASCII extension gives PlainText.
    const std::pair<const char*, Language> cases[] = {
        {"Makefile", Language::PlainText},
        {"README", Language::PlainText},
        {"LICENSE", Language::PlainText},
        {"main.rs", Language::Rust},
        {"App.TSX", Language::TypeScriptReact},
        {"/src/lib/Util.Hpp", Language::Cpp},
        {"C:\\work\\q.SQL", Language::Sql},
        {".ts", Language::TypeScript},
        {".bashrc", Language::PlainText},
        {"archive.tar.gz", Language::PlainText},
        {"name.", Language::PlainText},
        {"src.js/file", Language::PlainText},
        {"src/", Language::PlainText},
        {"", Language::PlainText},
        {"x.h", Language::C},
        {"x.hh", Language::Cpp},
        {"x.c++", Language::Cpp},
        {"x.MARKDOWN", Language::Markdown},
        {"x.markdowns", Language::PlainText},
        {"x.jsonc", Language::Json},
        {"x.svg", Language::Xml},
        {"x.sass", Language::Scss},
        {"x.yml", Language::Yaml},
        {"x.mts", Language::TypeScript},
        {"x.zsh", Language::Shell},
        {"x.PY\xC3\xA9", Language::PlainText},
        {"a/b.c\\d.go", Language::Go},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(lang::from_path(path), expected) << path;
}

TEST(Language, DisplayNamesRoundTrip) {
    // Index i must name the Language whose enum value is i, so this list follows the enum order.
    const char* names[] = {"TypeScript", "TypeScript React",
                           "JavaScript", "JavaScript React",
                           "JSON",       "YAML",
                           "TOML",       "CSS",
                           "SCSS",       "Python",
                           "C#",         "Markdown",
                           "HTML",       "XML",
                           "Shell",      "Rust",
                           "Go",         "SQL",
                           "Java",       "C",
                           "C++",        "Plain Text"};
    for (int i = 0; i < lang::language_count; ++i) {
        auto l = static_cast<Language>(i);
        EXPECT_EQ(lang::display_name(l), names[i]);
        EXPECT_EQ(lang::from_display_name(names[i]), l);
    }
    // Matching display names is case-sensitive.
    EXPECT_FALSE(lang::from_display_name("python").has_value());
}

TEST(Eol, Detect) {
    // In these cases Crlf wins only when CR LF pairs outnumber bare LFs. For example, one of each
    // gives Lf, and lone CRs count toward neither.
    const std::pair<const char*, Eol> cases[] = {
        {"", Eol::Lf},        {"a\r\nb\n", Eol::Lf},  {"a\r\nb\r\nc\n", Eol::Crlf},
        {"a\r\n", Eol::Crlf}, {"a\rb\rc\r", Eol::Lf}, {"no break", Eol::Lf},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(vor::core::detect_eol(text), expected) << text;
    EXPECT_EQ(vor::core::display_name(Eol::Crlf), "CRLF");
    EXPECT_EQ(vor::core::display_name(vor::core::Encoding::Utf16Be), "UTF-16 BE");
}
