#pragma once
// Files compiled into the program: each stored brotli-compressed under its path ("/index.html",
// "/assets/..."), with the policy tokens of the scripts among them.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vor::gtk_shell {

struct Asset {
    std::string_view path;
    const unsigned char* data; // compressed bytes
    std::size_t size;          // compressed length
    std::size_t raw_size;      // length once decompressed
};

// The inline-script tokens of one HTML file.
struct InlineHashes {
    std::string_view path;
    std::span<const std::string_view> hashes;
};

struct AssetTable {
    std::span<const Asset> entries;
    // "'sha256-...'" of every ".js" file, in path order.
    std::span<const std::string_view> script_hashes;
    std::span<const InlineHashes> inline_hashes;

    // The entry with exactly this path, or null.
    const Asset* find(std::string_view path) const;
    // What a request for `path` is answered with: the entry, or the page for "/" and for any
    // path not in the table (null only when the table has no page).
    const Asset* serve(std::string_view path) const;
    // The inline-script tokens of an HTML entry (empty when it has none).
    std::span<const std::string_view> inline_hashes_of(std::string_view path) const;
};

inline constexpr std::string_view page_path = "/index.html";

// The original bytes of an entry; nothing when the stored bytes do not decode to raw_size bytes.
std::optional<std::string> decompress(const Asset& asset);

// Content type by extension ("application/octet-stream" for unknown ones).
std::string_view content_type(std::string_view path);

// "'sha256-" + Base64 of the SHA-256 digest of `bytes` + "'".
std::string sha256_token(std::string_view bytes);

} // namespace vor::gtk_shell
