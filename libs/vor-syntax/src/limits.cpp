/*
 * Decides from byte counts whether a text is highlighted, and parses a string_view with
 * tree-sitter, stopping when a Deadline expires.
 */
#include "vor_syntax/limits.hpp"

#include <cstring>

namespace vor::syntax::limits {

bool within_size_limits(std::string_view text) {
    if (text.size() > max_text_bytes)
        return false;
    const char* p = text.data();
    const char* end = p + text.size();
    // While more than max_line_bytes remain, a "\n" must lie within the next max_line_bytes + 1
    // bytes, so no line may be longer than max_line_bytes without its "\n". A final remainder
    // within the limit passes.
    while (static_cast<std::size_t>(end - p) > max_line_bytes) {
        const void* nl = std::memchr(p, '\n', max_line_bytes + 1);
        if (nl == nullptr)
            return false;
        p = static_cast<const char*>(nl) + 1;
    }
    return true;
}

bool within_main_thread_limits(std::string_view text) {
    return text.size() <= max_main_thread_bytes && within_size_limits(text);
}

namespace {

bool past_deadline(TSParseState* state) {
    return static_cast<const Deadline*>(state->payload)->expired();
}

} // namespace

TSTree* parse(TSParser* parser, const TSTree* old_tree, std::string_view text,
              const Deadline& deadline) {
    TSInput input{};
    struct Source {
        std::string_view text;
    } source{text};
    input.payload = &source;
    // Hands over all the text from `byte` on; a position past the end returns no bytes, which ends
    // the input.
    input.read = [](void* payload, std::uint32_t byte, TSPoint, std::uint32_t* bytes_read) {
        const std::string_view t = static_cast<Source*>(payload)->text;
        if (byte >= t.size()) {
            *bytes_read = 0;
            return "";
        }
        *bytes_read = static_cast<std::uint32_t>(t.size() - byte);
        return t.data() + byte;
    };
    input.encoding = TSInputEncodingUTF8;
    TSParseOptions options{};
    options.payload = const_cast<Deadline*>(&deadline);
    // The callback returns true once the deadline has expired, which cancels the parse.
    options.progress_callback = past_deadline;
    TSTree* tree = ts_parser_parse_with_options(parser, old_tree, input, options);
    // After a cancelled parse the parser is reset, so the next parse starts afresh instead of
    // resuming the stopped one.
    if (tree == nullptr)
        ts_parser_reset(parser);
    return tree;
}

} // namespace vor::syntax::limits
