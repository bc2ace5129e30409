#pragma once
// The export list of a module (__all__).
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tree.hpp"

namespace vor::python_lint::detail::flakes {

// Every name a module adds to __all__, whatever the form (assignments, +=, extend, append,
// insert, sums of lists and module-level lists), and whether all of it could be read.
struct Exports {
    std::set<std::string> names;
    bool known = true;
};
Exports read_exports(std::string_view text, Node root);

// The names pyflakes reads from a value given to __all__: a list or tuple of strings, or a sum
// of them (it stops at the first part that is not one).
std::vector<std::string> pyflakes_exports(std::string_view text, Node value);

} // namespace vor::python_lint::detail::flakes
