// The embedded front end is exactly the built folder, and the page's policy carries the tokens
// of the scripts it is served with.
#include <gtest/gtest.h>

#include "asset_checks.hpp"
#include "vorpane_desktop/shell.hpp"

const vor::gtk_shell::AssetTable& vorpane_dist_assets();

namespace {

TEST(EmbeddedFrontEnd, HoldsEveryBuiltFileAndItsScriptTokens) {
    vor::gtk_shell::testing::expect_table_matches_folder(vorpane_dist_assets(), VOR_DIST_DIR);
}

TEST(EmbeddedFrontEnd, PageHasNoInlineScriptsAndAtLeastOneScript) {
    const auto& table = vorpane_dist_assets();
    EXPECT_NE(table.find("/index.html"), nullptr);
    EXPECT_TRUE(table.inline_hashes_of("/index.html").empty());
    EXPECT_FALSE(table.script_hashes.empty());
}

TEST(EmbeddedFrontEnd, WindowConfiguration) {
    auto c = vor::desktop::shell_config();
    EXPECT_EQ(c.label, "main");
    EXPECT_EQ(c.title, "Vorpane");
    EXPECT_EQ(c.width, 1200);
    EXPECT_EQ(c.height, 800);
    EXPECT_EQ(c.min_width, 720);
    EXPECT_EQ(c.min_height, 480);
    EXPECT_EQ(c.csp, "default-src 'self'; style-src 'self' 'unsafe-inline'");
    EXPECT_EQ(c.csp.size(), 52u);
    ASSERT_NE(c.icons, nullptr);
    EXPECT_NE(c.icons->find("/32x32.png"), nullptr);
    EXPECT_NE(c.icons->find("/128x128.png"), nullptr);
    EXPECT_NE(c.icons->find("/128x128@2x.png"), nullptr);
}

} // namespace
