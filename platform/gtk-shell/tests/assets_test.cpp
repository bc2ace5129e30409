/*
 * Tests the asset table built from the fixture folder: its contents, inline script hashes, the
 * page fallback in serve, refusal of damaged bytes, content types by extension, and the token
 * format. It also checks how page_policy merges tokens into a policy. Every case shares the one
 * table returned by fixture_assets.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asset_checks.hpp"
#include "vor/assets.hpp"
#include "vor/gtk_shell.hpp"

const vor::gtk_shell::AssetTable& fixture_assets();

namespace vor::gtk_shell {
namespace {

TEST(AssetTable, HoldsEveryFileOfTheFolder) {
    testing::expect_table_matches_folder(fixture_assets(), FIXTURE_DIR);
}

TEST(AssetTable, InlineScriptsOfThePageAreHashed) {
    const auto& table = fixture_assets();
    // The page's inline tokens come back in the order the scripts appear in it.
    auto hashes = table.inline_hashes_of("/index.html");
    std::vector<std::string> got(hashes.begin(), hashes.end());
    // The module script with a src attribute has no token; the two inline ones do.
    std::vector<std::string> want = {sha256_token("window.x = 1;"),
                                     sha256_token("\nlet y = \"\xc3\xa9\";")};
    EXPECT_EQ(got, want);
    // A script file is not a page, so it has no inline hashes.
    EXPECT_TRUE(table.inline_hashes_of("/assets/app.js").empty());
}

TEST(AssetTable, ServesThePageForRootAndUnknownPaths) {
    const auto& table = fixture_assets();
    const Asset* page = table.find("/index.html");
    ASSERT_NE(page, nullptr);
    struct Case {
        const char* request;
        const char* served;
    };
    // Exact paths are served as they are. Any other request falls back to the page: a missing
    // file, a directory, a path in the wrong case (so matching is case-sensitive), and the empty
    // path.
    for (const Case& c : std::vector<Case>{{"/", "/index.html"},
                                           {"/index.html", "/index.html"},
                                           {"/assets/app.js", "/assets/app.js"},
                                           {"/assets/missing.js", "/index.html"},
                                           {"/assets", "/index.html"},
                                           {"/ASSETS/APP.JS", "/index.html"},
                                           {"", "/index.html"}}) {
        const Asset* got = table.serve(c.request);
        ASSERT_NE(got, nullptr) << c.request;
        EXPECT_EQ(got->path, c.served) << c.request;
    }
}

TEST(AssetTable, DamagedBytesAreRefused) {
    const Asset* js = fixture_assets().find("/assets/app.js");
    ASSERT_NE(js, nullptr);
    // Cutting the compressed bytes, or claiming a raw size one byte off in either direction, each
    // makes decompress return nothing.
    Asset truncated = *js;
    truncated.size -= 3;
    EXPECT_FALSE(decompress(truncated).has_value());
    Asset longer_than_said = *js;
    longer_than_said.raw_size -= 1;
    EXPECT_FALSE(decompress(longer_than_said).has_value());
    Asset shorter_than_said = *js;
    shorter_than_said.raw_size += 1;
    EXPECT_FALSE(decompress(shorter_than_said).has_value());
    const Asset* empty = fixture_assets().find("/assets/empty.txt");
    ASSERT_NE(empty, nullptr);
    // An empty file decompresses to an empty string, not to a failure.
    EXPECT_EQ(decompress(*empty), std::string());
}

TEST(AssetTable, ContentTypeByExtension) {
    struct Case {
        const char* path;
        const char* type;
    };
    // Only the last path segment's extension counts, and it matches in any case (".CSS"); no
    // extension or an unknown one gives application/octet-stream.
    for (const Case& c :
         std::vector<Case>{{"/index.html", "text/html; charset=utf-8"},
                           {"/assets/index-AbC123.js", "text/javascript; charset=utf-8"},
                           {"/assets/index-AbC123.CSS", "text/css; charset=utf-8"},
                           {"/icons/32x32.png", "image/png"},
                           {"/a.svg", "image/svg+xml"},
                           {"/a.woff2", "font/woff2"},
                           {"/noext", "application/octet-stream"},
                           {"/dir.js/file", "application/octet-stream"},
                           {"/a.unknown", "application/octet-stream"}})
        EXPECT_EQ(content_type(c.path), c.type) << c.path;
}

TEST(AssetTable, Sha256Token) {
    // Tokens are quoted 'sha256-<base64>' strings, the form a policy's source list takes.
    EXPECT_EQ(sha256_token(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(sha256_token("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(PagePolicy, ScriptTokensJoinTheScriptSources) {
    const auto& table = fixture_assets();
    std::string tokens;
    for (auto h : table.script_hashes)
        (tokens += ' ') += h;
    for (auto h : table.inline_hashes_of("/index.html"))
        (tokens += ' ') += h;
    const std::string base = "default-src 'self'; style-src 'self' 'unsafe-inline'";
    // Without script-src, a new directive follows "; " and takes default-src's sources. An
    // existing script-src gets the tokens before its ';'.
    EXPECT_EQ(page_policy(base, table, "/index.html"), base + "; script-src 'self'" + tokens);
    EXPECT_EQ(page_policy("default-src 'self'; script-src 'none'; img-src *", table, "/index.html"),
              "default-src 'self'; script-src 'none'" + tokens + "; img-src *");
    // After a trailing ';' with no default-src, the new directive starts from 'self' and follows a
    // single space.
    EXPECT_EQ(page_policy("img-src *;", table, "/index.html"),
              "img-src *; script-src 'self'" + tokens);
    // A page of its own gets only the script files' tokens.
    std::string files_only;
    for (auto h : table.script_hashes)
        (files_only += ' ') += h;
    EXPECT_EQ(page_policy(base, table, "/other.html"), base + "; script-src 'self'" + files_only);
}

} // namespace
} // namespace vor::gtk_shell
