#pragma once
// The fix of an unused import.
#include <cstddef>
#include <optional>
#include <string_view>

#include "tree.hpp"

namespace vor::python_lint::detail::flakes {

// Where the first imports of a text end: the start of its first line that is neither blank nor
// begins with "import " or "from " (the text's length when there is none).
std::size_t leading_imports_end(std::string_view text);

// Removes the name `alias` (its dotted name or alias) from `statement`, or the whole statement
// when it is the only name and has lines of its own; none when that cannot be done cleanly.
// `imports_end` is leading_imports_end of the text.
std::optional<Fix> remove_import(std::string_view text, Node statement, Node alias,
                                 std::size_t imports_end);

} // namespace vor::python_lint::detail::flakes
