#pragma once
// One open text as the back end sees it: built afresh per request, never edited in place.
#include <string>
#include <string_view>

#include "vor_core/buffer.hpp"
#include "vor_core/language.hpp"

namespace vor::core::document {

struct Document {
    std::string path;
    buffer::Buffer buffer; // every "\r\n" of the given text turned into "\n"
    Eol eol = Eol::Lf;     // detected before normalisation
    Encoding encoding = Encoding::Utf8;
    Language language = Language::PlainText;

    static Document from_text(std::string path, std::string_view text);
    const std::string& text() const { return buffer.text(); }
};

// `text` with every "\r\n" replaced by "\n", in one left-to-right pass.
std::string normalize_crlf(std::string_view text);

// The line count of the document of `text` (its buffer's line_count()), without building it.
size_t line_count(std::string_view text);

} // namespace vor::core::document
