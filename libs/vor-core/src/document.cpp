#include "vor_core/document.hpp"

#include <array>

namespace vor::core::document {

std::string normalize_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Copies the stretches between the "\r" of each "\r\n" at once.
    size_t from = 0;
    for (size_t at = text.find("\r\n"); at != std::string_view::npos;
         at = text.find("\r\n", at + 1)) {
        out.append(text.substr(from, at - from));
        from = at + 1;
    }
    out.append(text.substr(from));
    return out;
}

size_t line_count(std::string_view text) {
    // Bytes that may begin a line break; every other byte is passed over at once.
    static constexpr auto may_break = [] {
        std::array<bool, 256> t{};
        for (int c : {0x0A, 0x0B, 0x0C, 0x0D, 0xC2, 0xE2})
            t[c] = true;
        return t;
    }();
    size_t breaks = 0, last_end = 0;
    for (size_t i = 0; i < text.size();) {
        if (!may_break[static_cast<unsigned char>(text[i])]) {
            ++i;
            continue;
        }
        const size_t next = buffer::break_end(text, i);
        if (next == 0) {
            ++i;
            continue;
        }
        ++breaks;
        // "\r\r\n" reads "\r\n" once its "\r\n" is turned into "\n": one break, not two.
        if (next == i + 2 && text[i] == '\r' && i > 0 && text[i - 1] == '\r')
            --breaks;
        last_end = i = next;
    }
    if (breaks == 0)
        return 1;
    return last_end < text.size() ? breaks + 1 : breaks;
}

Document Document::from_text(std::string path, std::string_view text) {
    Document d;
    d.language = language::from_path(path);
    d.eol = detect_eol(text);
    d.buffer = buffer::Buffer::from_text(normalize_crlf(text));
    d.encoding = Encoding::Utf8;
    d.path = std::move(path);
    return d;
}

} // namespace vor::core::document
