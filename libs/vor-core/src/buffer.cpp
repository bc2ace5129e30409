/*
 * Splits a text into lines once, when the buffer is built, by recording the offset just after
 * every line break; later queries slice the stored text by those offsets without scanning it
 * again.
 */
#include "vor_core/buffer.hpp"

namespace vor::core::buffer {

// Precondition: i < s.size(), since s[i] is read unchecked; a break of two or three bytes matches
// only when all of its bytes lie before the end.
size_t break_end(std::string_view s, size_t i) {
    const size_t n = s.size();
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n' || c == 0x0B || c == 0x0C)
        return i + 1;
    if (c == '\r')
        return (i + 1 < n && s[i + 1] == '\n') ? i + 2 : i + 1;
    if (c == 0xC2 && i + 1 < n && static_cast<unsigned char>(s[i + 1]) == 0x85)
        return i + 2;
    if (c == 0xE2 && i + 2 < n && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(s[i + 2]) == 0xA9))
        return i + 3;
    return 0;
}

Buffer Buffer::from_text(std::string text) {
    Buffer b;
    b.line_starts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i) {
        if (const size_t next = break_end(text, i)) {
            b.line_starts_.push_back(next);
            // Jumps past the whole break so that the loop's ++i lands on next; a CR LF pair
            // therefore adds one line start, not two.
            i = next - 1;
        }
    }
    b.text_ = std::move(text);
    return b;
}

size_t Buffer::line_count() const {
    size_t breaks = line_starts_.size() - 1;
    if (breaks == 0)
        return 1;
    // A last start equal to the text's size comes from a final break, which opens no line:
    // "a\nb\n" has starts {0,2,4} and size 4, so 2 lines, and "a\nb" also gives 2.
    return line_starts_.back() < text_.size() ? breaks + 1 : breaks;
}

std::optional<std::string_view> Buffer::line_view(size_t index) const {
    if (index >= line_count())
        return std::nullopt;
    size_t start = line_starts_[index];
    size_t end = index + 1 < line_starts_.size() ? line_starts_[index + 1] : text_.size();
    std::string_view out(text_.data() + start, end - start);
    if (!out.empty() && out.back() == '\n') {
        out.remove_suffix(1);
        if (!out.empty() && out.back() == '\r')
            out.remove_suffix(1);
    }
    return out;
}

std::optional<std::string> Buffer::line(size_t index) const {
    auto view = line_view(index);
    if (!view)
        return std::nullopt;
    return std::string(*view);
}

} // namespace vor::core::buffer
