#pragma once
// The immutable text of a document with a line index.
//
// Lines break at LF, VT, FF, CR (CR LF counts once), U+0085, U+2028 and U+2029. A final line
// break opens no further line; an empty text has one empty line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vor::core::buffer {

// The offset just after the line break that begins at byte `i` of `text`, or 0 when none does.
size_t break_end(std::string_view text, size_t i);

class Buffer {
  public:
    static Buffer from_text(std::string text);

    size_t line_count() const;
    // Line `index` without its "\n" (and a "\r" just before it); other breaks stay at its end.
    std::optional<std::string> line(size_t index) const;
    // The same line as a view into text().
    std::optional<std::string_view> line_view(size_t index) const;
    const std::string& text() const { return text_; }

  private:
    std::string text_;
    std::vector<size_t> line_starts_; // byte offset where each line begins; [0] == 0
};

} // namespace vor::core::buffer
