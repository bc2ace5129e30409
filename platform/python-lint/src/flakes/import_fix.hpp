#pragma once
// The fix of an unused import.
#include <optional>
#include <string_view>

#include "tree.hpp"

namespace vor::python_lint::detail::flakes {

// Removes the name `alias` (its dotted name or alias) from `statement`, or the whole statement
// when it is the only name and has lines of its own; none when that cannot be done cleanly.
std::optional<Fix> remove_import(std::string_view text, Node statement, Node alias);

} // namespace vor::python_lint::detail::flakes
