/*
 * Looks up embedded assets by path with linear scans, falling back to the page for "/" and for
 * unknown paths. Stored bytes are decoded with Brotli and accepted only when they come out at
 * exactly raw_size bytes. Content types come from a fixed table of extensions compared without
 * regard to case, and policy tokens are built from GLib's SHA-256 and Base64 helpers.
 */
#include "vor/assets.hpp"

#include <array>

#include <brotli/decode.h>
#include <glib.h>

namespace vor::gtk_shell {

const Asset* AssetTable::find(std::string_view path) const {
    for (const auto& e : entries)
        if (e.path == path)
            return &e;
    return nullptr;
}

// "/" skips the lookup and goes straight to the page; "/missing.js" is not found and also yields
// the page, which is null only when the table has no "/index.html" entry.
const Asset* AssetTable::serve(std::string_view path) const {
    if (path != "/")
        if (const Asset* a = find(path))
            return a;
    return find(page_path);
}

std::span<const std::string_view> AssetTable::inline_hashes_of(std::string_view path) const {
    for (const auto& h : inline_hashes)
        if (h.path == path)
            return h.hashes;
    return {};
}

std::optional<std::string> decompress(const Asset& asset) {
    std::string out(asset.raw_size, '\0');
    size_t out_size = out.size();
    // One extra byte of room shows whether the stream holds more than raw_size bytes.
    out.push_back('\0');
    size_t room = out.size();
    auto status = BrotliDecoderDecompress(asset.size, asset.data, &room,
                                          reinterpret_cast<uint8_t*>(out.data()));
    // room holds the bytes actually written, so a stream shorter than raw_size (room below
    // out_size) is rejected as well as one that is longer or corrupt.
    if (status != BROTLI_DECODER_RESULT_SUCCESS || room != out_size)
        return std::nullopt;
    out.resize(out_size);
    return out;
}

std::string_view content_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types = {{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".wasm", "application/wasm"},
    }};
    // The extension counts only when the last dot comes after the last slash: "/x.JS" matches
    // ".js" without regard to case, "/a.b/c" has none and "/f.tar.gz" gives ".gz"; both of those
    // fall to the default.
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        auto ext = path.substr(dot);
        for (const auto& [e, type] : types)
            if (g_ascii_strcasecmp(std::string(ext).c_str(), std::string(e).c_str()) == 0)
                return type;
    }
    return "application/octet-stream";
}

std::string sha256_token(std::string_view bytes) {
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    // A SHA-256 digest is 32 bytes, which Base64 turns into 44 characters; len is passed in as the
    // buffer size and receives the digest length.
    std::array<guint8, 32> digest{};
    gsize len = digest.size();
    g_checksum_get_digest(sum, digest.data(), &len);
    g_checksum_free(sum);
    gchar* b64 = g_base64_encode(digest.data(), len);
    std::string token = std::string("'sha256-") + b64 + "'";
    g_free(b64);
    return token;
}

} // namespace vor::gtk_shell
