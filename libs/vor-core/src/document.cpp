#include "vor_core/document.hpp"

namespace vor_core::document {

std::string normalize_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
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

} // namespace vor_core::document
