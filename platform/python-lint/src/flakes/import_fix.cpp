// The fix of an unused import (F401): the name goes from its import statement, or the whole
// statement when it is the only name and the statement has a line of its own.
#include "import_fix.hpp"

namespace vor::python_lint::detail::flakes {

std::size_t leading_imports_end(std::string_view text) {
    for (std::size_t p = 0; p < text.size();) {
        std::size_t nl = text.find('\n', p);
        std::string_view l = text.substr(p, nl == std::string_view::npos ? nl : nl - p);
        if (l.find_first_not_of(" \t") != std::string_view::npos && !l.starts_with("import ") &&
            !l.starts_with("from "))
            return p;
        if (nl == std::string_view::npos)
            break;
        p = nl + 1;
    }
    return text.size();
}

std::optional<Fix> remove_import(std::string_view text, Node statement, Node alias,
                                 std::size_t imports_end) {
    Node stmt = statement;
    if (!is(stmt, "import_statement") && !is(stmt, "import_from_statement"))
        return std::nullopt;
    // The alias node (aliased_import or dotted_name) that names the binding.
    Node item = alias;
    if (is(parent_of(item), "aliased_import"))
        item = parent_of(item);
    Node module = field(stmt, "module_name");
    std::vector<Node> items;
    for (Node c : named_children(stmt)) {
        if (same(c, module))
            continue;
        if (is(c, "aliased_import") || is(c, "dotted_name"))
            items.push_back(c);
    }
    std::size_t s = start_byte(stmt), e = end_byte(stmt);
    if (items.size() == 1) {
        // The statement alone on its lines, in a block that keeps another statement.
        std::size_t ls = s;
        while (ls > 0 && text[ls - 1] != '\n')
            --ls;
        std::size_t le = e;
        while (le < text.size() && (text[le] == ' ' || text[le] == '\t'))
            ++le;
        bool own_line =
            text.substr(ls, s - ls).find_first_not_of(" \t") == std::string_view::npos &&
            (le == text.size() || text[le] == '\n');
        if (!own_line)
            return std::nullopt;
        Node parent = parent_of(stmt);
        if (!is(parent, "module") && named_child_count(parent) < 2)
            return std::nullopt;
        std::size_t cut_end = le < text.size() ? le + 1 : le;
        // Among the first imports of the text, the blank lines after it go too (the fixes
        // of the blank-line rules put back what the code after it needs).
        if (ls <= imports_end) {
            std::size_t k = cut_end;
            while (true) {
                std::size_t q = k;
                while (q < text.size() && (text[q] == ' ' || text[q] == '\t'))
                    ++q;
                if (q < text.size() && text[q] == '\n')
                    k = q + 1;
                else
                    break;
            }
            cut_end = k;
        }
        return edit_fix(ls, cut_end, "");
    }
    // Remove the item with the comma that joins it to its neighbour.
    std::size_t k = 0;
    while (k < items.size() && !(items[k] == item))
        ++k;
    if (k == items.size())
        return std::nullopt;
    std::size_t from, to;
    if (k + 1 < items.size()) {
        from = start_byte(items[k]);
        to = start_byte(items[k + 1]);
    } else {
        from = end_byte(items[k - 1]);
        to = end_byte(items[k]);
    }
    std::string_view gap = text.substr(from, to - from);
    if (gap.find('#') != std::string_view::npos)
        return std::nullopt;
    if (k + 1 < items.size() && gap.find('\n') != std::string_view::npos) {
        // The next item is on a later line: remove this item up to its line's end.
        std::size_t item_end = end_byte(items[k]);
        std::size_t nl = text.find('\n', item_end);
        if (text.substr(item_end, nl - item_end).find_first_not_of(", \t") !=
            std::string_view::npos)
            return std::nullopt;
        std::size_t ls = from;
        while (ls > 0 && (text[ls - 1] == ' ' || text[ls - 1] == '\t'))
            --ls;
        if (ls > 0 && text[ls - 1] == '\n')
            return edit_fix(ls, nl + 1, "");
        return edit_fix(from, nl, "");
    }
    return edit_fix(from, to, "");
}

} // namespace vor::python_lint::detail::flakes
