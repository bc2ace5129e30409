/*
 * Walks the folder recursively and looks up each regular file under its "/"-prefixed relative
 * path. Each file's decompressed bytes must equal the file on disk. Comparing the table's size
 * with the number of files then catches extra entries. Finally, it recomputes a token from every
 * ".js" entry in table order and compares the list with script_hashes.
 */
#pragma once
// Checks that an embedded asset table is exactly a folder: every file present under "/" + its
// relative path, round-tripping byte for byte, and one policy token per script, matching the
// bytes that are served.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vor/assets.hpp"

namespace vor::gtk_shell::testing {

// Reads the whole file in binary mode; a file that cannot be opened reads as "".
inline std::string read_file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void expect_table_matches_folder(const AssetTable& table,
                                        const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file())
            continue;
        // generic_string joins with '/' on every platform, matching the table's paths.
        std::string name = "/" + fs::relative(e.path(), root).generic_string();
        names.push_back(name);
        const Asset* asset = table.find(name);
        ASSERT_NE(asset, nullptr) << name << " is missing";
        auto raw = decompress(*asset);
        ASSERT_TRUE(raw.has_value()) << name << " does not decompress";
        EXPECT_EQ(*raw, read_file_bytes(e.path())) << name << " does not round-trip";
    }
    // Every file was found, so equal counts leave no room for entries without a file.
    EXPECT_EQ(table.entries.size(), names.size()) << "the table holds files the folder does not";

    std::vector<std::string> tokens;
    for (const auto& asset : table.entries) {
        if (!asset.path.ends_with(".js"))
            continue;
        auto served = decompress(asset);
        ASSERT_TRUE(served.has_value());
        tokens.push_back(sha256_token(*served));
    }
    std::vector<std::string> stored(table.script_hashes.begin(), table.script_hashes.end());
    // The comparison is order-sensitive: script_hashes must follow the table's order of ".js"
    // entries.
    EXPECT_EQ(stored, tokens);
    // "'sha256-" is 8 characters, the base64 of a 32-byte digest is 44, and the closing quote is
    // 1, giving 53.
    for (const auto& t : stored)
        EXPECT_EQ(t.size(), 53u) << t;
}

} // namespace vor::gtk_shell::testing
