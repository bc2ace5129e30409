#pragma once
// Type comments ("# type: int"), as pyflakes reads them.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tree.hpp"

namespace vor::python_lint::detail::flakes {

struct TypeComment {
    std::string text; // after "type:", trimmed
    std::size_t start, end;
};
// The type comments (not "# type: ignore") of the statements they belong to, by the
// statement's start: each belongs to the last assignment, for, with or def that starts on its
// line or above.
using TypeComments = std::map<std::uint32_t, std::vector<TypeComment>>;
TypeComments read_type_comments(std::string_view text, Node root);

} // namespace vor::python_lint::detail::flakes
