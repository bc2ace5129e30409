#pragma once
// A line diff (Myers' O(ND) algorithm in linear space) reported as runs in text order. Its cost
// is bounded: a part of the texts whose shortest edit script is too long to search for is
// reported as replaced whole.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "vor/lint_limits.hpp"

namespace vor::diag {

struct DiffRun {
    enum class Kind { Equal, Delete, Insert, Replace };
    Kind kind = Kind::Equal;
    std::size_t old_index =
        0; // first old line of the run (for an insertion: the old line it precedes)
    std::size_t old_count = 0;
    std::size_t new_index = 0;
    std::size_t new_count = 0;
    bool operator==(const DiffRun&) const = default;
};

// Cuts a text at every "\n"; each line keeps its "\n" (the last one has none), so an empty
// text is one empty line.
std::vector<std::string_view> split_keeping_newlines(std::string_view text);

// The runs that turn the lines of `old_text` into those of `new_text`. Lines are compared with
// their "\n". Deleted lines directly followed by inserted ones form one replacement. None when
// `deadline` expires first.
std::optional<std::vector<DiffRun>> diff_lines(std::string_view old_text, std::string_view new_text,
                                               const vor::lint_limits::Deadline* deadline);
std::vector<DiffRun> diff_lines(std::string_view old_text, std::string_view new_text);

} // namespace vor::diag
