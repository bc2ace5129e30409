// vor-embed-assets: compresses every file of a folder with brotli and writes the C++ source of an
// asset table (vor/assets.hpp) whose bytes live in a companion blob file, pulled in with .incbin.
//
//   vor-embed-assets <folder> <out.cpp> <out.bin> <function>
//
// The generated source defines `const vor::gtk_shell::AssetTable& <function>()`. Entries are
// named "/" + the path relative to the folder, in byte order of their names. Every ".js" file
// adds its SHA-256 policy token; every ".html" file gets the tokens of its inline scripts.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>

#include "vor/assets.hpp"

namespace fs = std::filesystem;
using vor::gtk_shell::sha256_token;

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (!in && !in.eof())
        throw std::runtime_error("cannot read " + p.string());
    return s.str();
}

std::string compress(const std::string& raw) {
    size_t bound = BrotliEncoderMaxCompressedSize(raw.size());
    if (bound == 0)
        bound = raw.size() + 1024;
    std::string out(bound, '\0');
    size_t size = out.size();
    // Quality 11 is slow on multi-megabyte scripts; 9 is nearly as small.
    int quality = raw.size() > (1u << 20) ? 9 : BROTLI_MAX_QUALITY;
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                               reinterpret_cast<const uint8_t*>(raw.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

bool has_src_attribute(std::string_view tag) {
    std::string lower(tag);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (size_t at = lower.find("src"); at != std::string::npos; at = lower.find("src", at + 3)) {
        bool word_start = at > 0 && std::isspace(static_cast<unsigned char>(lower[at - 1]));
        size_t after = at + 3;
        while (after < lower.size() && std::isspace(static_cast<unsigned char>(lower[after])))
            ++after;
        if (word_start && after < lower.size() && lower[after] == '=')
            return true;
    }
    return false;
}

// Tokens of the inline <script> elements of a page (those without a src attribute).
std::vector<std::string> inline_script_hashes(const std::string& html) {
    std::vector<std::string> out;
    std::string lower(html);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    size_t at = 0;
    while ((at = lower.find("<script", at)) != std::string::npos) {
        size_t tag_end = lower.find('>', at);
        if (tag_end == std::string::npos)
            break;
        size_t close = lower.find("</script", tag_end);
        if (close == std::string::npos)
            break;
        if (!has_src_attribute(std::string_view(html).substr(at + 7, tag_end - at - 7)))
            out.push_back(
                sha256_token(std::string_view(html).substr(tag_end + 1, close - tag_end - 1)));
        at = close + 8;
    }
    return out;
}

std::string cpp_string(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

struct Entry {
    std::string path;
    size_t offset, size, raw_size;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: vor-embed-assets <folder> <out.cpp> <out.bin> <function>\n";
        return 2;
    }
    try {
        fs::path root = argv[1];
        fs::path out_cpp = argv[2];
        fs::path out_bin = argv[3];
        std::string function = argv[4];
        if (!fs::is_directory(root))
            throw std::runtime_error(root.string() + ": not a folder");

        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file())
                files.push_back(e.path());
        std::vector<std::pair<std::string, fs::path>> named;
        for (const auto& f : files)
            named.emplace_back("/" + fs::relative(f, root).generic_string(), f);
        std::sort(named.begin(), named.end());

        std::string blob;
        std::vector<Entry> entries;
        std::vector<std::string> script_hashes;
        std::vector<std::pair<std::string, std::vector<std::string>>> inline_hashes;
        for (const auto& [name, file] : named) {
            std::string raw = read_all(file);
            std::string packed = compress(raw);
            while (blob.size() % 16)
                blob.push_back('\0');
            entries.push_back({name, blob.size(), packed.size(), raw.size()});
            blob += packed;
            if (name.ends_with(".js"))
                script_hashes.push_back(sha256_token(raw));
            if (name.ends_with(".html"))
                inline_hashes.emplace_back(name, inline_script_hashes(raw));
        }
        if (blob.empty())
            blob.push_back('\0');
        {
            std::ofstream bin(out_bin, std::ios::binary | std::ios::trunc);
            bin.write(blob.data(), static_cast<std::streamsize>(blob.size()));
            if (!bin)
                throw std::runtime_error("cannot write " + out_bin.string());
        }

        std::string sym = function + "_blob";
        std::ostringstream cpp;
        cpp << "// Generated by vor-embed-assets from " << root.generic_string()
            << "; do not edit.\n"
            << "#include \"vor/assets.hpp\"\n\n"
            << "__asm__(\".section .rodata\\n.balign 16\\n.global " << sym << "\\n.hidden " << sym
            << "\\n"
            << sym << ":\\n.incbin \\\"" << fs::absolute(out_bin).generic_string()
            << "\\\"\\n.previous\\n\");\n"
            << "extern \"C\" const unsigned char " << sym << "[];\n\n"
            << "namespace {\nusing namespace std::string_view_literals;\n"
            << "const vor::gtk_shell::Asset entries[] = {\n";
        for (const auto& e : entries)
            cpp << "    {" << cpp_string(e.path) << "sv, " << sym << " + " << e.offset << ", "
                << e.size << ", " << e.raw_size << "},\n";
        if (entries.empty())
            cpp << "    {\"\"sv, " << sym << ", 0, 0},\n";
        cpp << "};\nconst std::string_view script_hashes[] = {\n";
        for (const auto& h : script_hashes)
            cpp << "    " << cpp_string(h) << "sv,\n";
        cpp << "    \"\"sv};\n";
        for (size_t i = 0; i < inline_hashes.size(); ++i) {
            cpp << "const std::string_view inline_" << i << "[] = {";
            for (const auto& h : inline_hashes[i].second)
                cpp << cpp_string(h) << "sv, ";
            cpp << "\"\"sv};\n";
        }
        cpp << "const vor::gtk_shell::InlineHashes inline_hashes[] = {\n";
        for (size_t i = 0; i < inline_hashes.size(); ++i)
            cpp << "    {" << cpp_string(inline_hashes[i].first) << "sv, {inline_" << i << ", "
                << inline_hashes[i].second.size() << "}},\n";
        cpp << "    {\"\"sv, {}}};\n} // namespace\n\n"
            << "const vor::gtk_shell::AssetTable& " << function << "() {\n"
            << "    static const vor::gtk_shell::AssetTable table{\n"
            << "        {entries, " << entries.size() << "},\n"
            << "        {script_hashes, " << script_hashes.size() << "},\n"
            << "        {inline_hashes, " << inline_hashes.size() << "}};\n"
            << "    return table;\n}\n";
        std::ofstream out(out_cpp, std::ios::trunc);
        out << cpp.str();
        if (!out)
            throw std::runtime_error("cannot write " + out_cpp.string());
    } catch (const std::exception& e) {
        std::cerr << "vor-embed-assets: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
