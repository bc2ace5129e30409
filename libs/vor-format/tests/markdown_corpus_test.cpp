// The Markdown formatter over real files: the project's own and the READMEs and documents of the
// npm packages it installs (present after scripts/setup.sh). Every formatted file renders to the
// HTML of its source, formats to itself again and keeps every link reference definition; at most
// one file in fifty is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vor_format/markdown.hpp"

namespace fs = std::filesystem;

namespace {

const char* const package_folders[] = {"web/node_modules", "third_party/tree-sitter/node_modules",
                                       "tools/formatters/node_modules"};

// Files above this size are left out: the sanitizer build would spend seconds on a handful of
// changelogs that add no case the rest lacks.
constexpr std::uintmax_t largest = 64 * 1024;

bool is_markdown(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext == ".md" || ext == ".markdown";
}

void collect(const fs::path& root, bool skip_dependencies, std::vector<fs::path>& out) {
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (it->is_directory(ec)) {
            if (skip_dependencies && (name == "node_modules" || name.starts_with(".") ||
                                      name.starts_with("build") || name == "dist"))
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ec) && is_markdown(p) && it->file_size(ec) <= largest)
            out.push_back(p);
    }
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Link reference definitions ("[label]: destination"), without the quote markers and blanks in
// front of them: the tree does not hold them, so only this check sees them go.
std::multiset<std::string> definitions(const std::string& text) {
    static const std::regex definition(R"(^[ >]*(\[[^\]^][^\]]*\]:.*?)[ \t]*$)");
    std::multiset<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::smatch m;
        if (std::regex_match(line, m, definition))
            out.insert(m[1]);
    }
    return out;
}

} // namespace

TEST(MarkdownCorpus, FormatsRealFilesFaithfully) {
    const fs::path root = VOR_SOURCE_DIR;
    std::vector<fs::path> files;
    collect(root, true, files);
    std::vector<std::string> missing;
    for (const char* folder : package_folders) {
        if (fs::is_directory(root / folder))
            collect(root / folder, false, files);
        else
            missing.push_back(folder);
    }
    for (const auto& m : missing)
        std::cout << "skipped " << m << ": the folder is missing (scripts/setup.sh installs it)\n";
    if (missing.size() == std::size(package_folders))
        GTEST_SKIP() << "no package folder to read Markdown files from; run scripts/setup.sh";
    std::sort(files.begin(), files.end());

    // Packages ship the same README many times over: each text is one case.
    std::set<std::string> seen;
    std::size_t refused = 0, changed = 0;
    for (const auto& file : files) {
        const std::string name = fs::relative(file, root).string();
        const std::string text = read(file);
        if (!seen.insert(text).second)
            continue;
        auto out = vor::format::markdown::format(text);
        if (!out.ok()) {
            ++refused;
            std::cout << "refused " << name << ": " << out.error() << "\n";
            continue;
        }
        if (*out == text)
            continue; // in the style already
        ++changed;
        EXPECT_EQ(vor::format::markdown::html(*out), vor::format::markdown::html(text)) << name;
        auto again = vor::format::markdown::format(*out);
        ASSERT_TRUE(again.ok()) << name << ": " << again.error();
        EXPECT_TRUE(*again == *out) << name << ": formatting twice differs from formatting once";
        EXPECT_EQ(definitions(*out), definitions(text)) << name;
    }
    std::cout << files.size() << " Markdown files, " << seen.size() << " different, " << changed
              << " changed, " << refused << " refused\n";
    ASSERT_GT(seen.size(), 20u);
    EXPECT_LE(refused * 50, seen.size()) << refused << " of " << seen.size() << " refused";
}
