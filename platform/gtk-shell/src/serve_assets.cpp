// The embedded assets, served to the web view under the app's scheme.
#include "shell_internal.hpp"

#include <libsoup/soup.h>

namespace vor::gtk_shell {

// Any path the asset table can resolve is answered, so "not found" only happens when serve()
// itself returns null. Every other failure here is a damaged asset, not a missing one.
void serve_request(WebKitURISchemeRequest* request, gpointer) {
    State& s = state();
    std::string path = webkit_uri_scheme_request_get_path(request);
    const Asset* asset = s.config->assets->serve(path);
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // operator[] inserts a null slot on the first request for an asset, so each asset is
    // decompressed at most once and reused afterwards. If decompression fails, the slot stays null
    // and the next request tries again.
    GBytes*& bytes = s.decoded[asset];
    if (!bytes) {
        auto raw = decompress(*asset);
        if (!raw) {
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "%s: damaged asset",
                                        std::string(asset->path).c_str());
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        bytes = g_bytes_new(raw->data(), raw->size());
    }
    // Only requests that end in a response are recorded; served_paths() returns a copy of this
    // list.
    s.served.push_back(std::string(asset->path));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response,
                                                std::string(content_type(asset->path)).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Only HTML pages get a policy, and it is built per page because each page has its own inline
    // script hashes.
    if (asset->path.ends_with(".html"))
        soup_message_headers_append(
            headers, "Content-Security-Policy",
            page_policy(s.config->csp, *s.config->assets, asset->path).c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// Appends the script files' tokens, then the page's inline tokens, each preceded by a space. They
// go at the end of an existing script-src, or into a new script-src built from the sources of
// default-src, or from 'self' when there is none.
std::string page_policy(std::string_view csp, const AssetTable& assets, std::string_view page) {
    std::string tokens;
    for (auto h : assets.script_hashes)
        (tokens += ' ') += h;
    for (auto h : assets.inline_hashes_of(page))
        (tokens += ' ') += h;
    std::string policy(csp);
    // Scans the ';'-separated segments, skipping leading spaces. A segment matches when it starts
    // with `name` followed by a space or the segment's end. The result is [start of the name,
    // index of its ';' or the policy's end].
    auto find_directive = [&](std::string_view name) -> std::pair<size_t, size_t> {
        size_t start = 0;
        // The `<=` lets the empty segment after a trailing ';' be scanned; start = end + 1 then
        // passes size() and ends the loop.
        while (start <= policy.size()) {
            size_t end = policy.find(';', start);
            if (end == std::string::npos)
                end = policy.size();
            size_t b = policy.find_first_not_of(' ', start);
            if (b != std::string::npos && b < end && policy.compare(b, name.size(), name) == 0 &&
                (b + name.size() == end || policy[b + name.size()] == ' '))
                return {b, end};
            start = end + 1;
        }
        return {std::string::npos, std::string::npos};
    };
    // With no tokens, the policy comes back unchanged, even when it has no script-src.
    if (tokens.empty())
        return policy;
    auto [b, e] = find_directive("script-src");
    if (b != std::string::npos) {
        // Inserting at the ';' extends that directive's sources, e.g. "script-src 'none'; img-src
        // *" becomes "script-src 'none' <tokens>; img-src *".
        policy.insert(e, tokens);
        return policy;
    }
    // No script-src: it starts from the default sources.
    std::string sources = "'self'";
    auto [db, de] = find_directive("default-src");
    if (db != std::string::npos)
        sources = policy.substr(db + 11, de - db - 11);
    size_t first = sources.find_first_not_of(' ');
    sources = first == std::string::npos ? std::string() : sources.substr(first);
    std::string directive = "script-src " + sources + tokens;
    // A policy that does not end in ';' gets "; " before the new directive. One ending in ';', or
    // made of spaces only, gets a single space. An empty policy becomes the directive alone:
    // "img-src *;" gives "img-src *; script-src 'self' ...".
    if (!policy.empty() && policy.back() != ';' &&
        policy.find_last_not_of(' ') != std::string::npos)
        policy += "; ";
    else if (!policy.empty())
        policy += ' ';
    return policy + directive;
}

std::vector<std::string> served_paths() {
    return state().served;
}

} // namespace vor::gtk_shell
