// Type comments ("# type: int"), read as pyflakes reads them.
#include "type_comments.hpp"

#include <algorithm>
#include <cctype>

namespace vor::python_lint::detail::flakes {

namespace {

// "# type: ..." (but not "# type: ignore"), as pyflakes reads them: each belongs to the
// last assignment, for, with or def that starts on its line or above.
std::optional<std::string> type_comment(std::string_view c) {
    // Only space, tab, form feed and vertical tab count as blanks between "#", "type:" and the
    // text.
    auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\f' || ch == '\v'; };
    if (!c.starts_with("#"))
        return std::nullopt;
    std::size_t i = 1;
    while (i < c.size() && space(c[i]))
        ++i;
    // "type:" must come right after "#" and blanks: "#type:int" counts, "# types: int" does not.
    if (c.substr(i, 5) != "type:")
        return std::nullopt;
    std::string_view rest = c.substr(i + 5);
    std::size_t k = 0;
    while (k < rest.size() && space(rest[k]))
        ++k;
    std::string_view body = rest.substr(k);
    // "ignore" is skipped only as a whole word or before a non-alphanumeric ASCII character: "#
    // type: ignore" and "# type: ignore[attr]" give nothing, while "# type: ignored" is read as a
    // type. A non-ASCII character right after "ignore" is not a boundary.
    if (body.starts_with("ignore") &&
        (body.size() == 6 || (static_cast<unsigned char>(body[6]) < 0x80 &&
                              !std::isalnum(static_cast<unsigned char>(body[6])))))
        return std::nullopt;
    // The first colon in the comment is the one in "type:", since only "#" and blanks come before
    // it; the text after it is trimmed of blanks and carriage returns.
    std::string_view after = c.substr(c.find(':') + 1);
    while (!after.empty() && (space(after.front()) || after.front() == '\r'))
        after.remove_prefix(1);
    while (!after.empty() && (space(after.back()) || after.back() == '\r'))
        after.remove_suffix(1);
    return std::string(after);
}

} // namespace

// Walks the tree in preorder with an explicit stack, collecting type comments with their row and
// byte range, and typeable statements as (row, start byte). Because children never start before
// their parent or earlier siblings, typeable ends up sorted by row, which the upper_bound below
// needs. A text without "type:" returns an empty map before any walk.
TypeComments read_type_comments(std::string_view text, Node root) {
    TypeComments out;
    std::vector<std::pair<std::size_t, std::pair<std::size_t, std::size_t>>> comments;
    std::vector<std::string> texts;
    std::vector<Node> stack{root};
    std::vector<std::pair<std::size_t, std::uint32_t>> typeable; // (line, start), preorder
    if (text.find("type:") == std::string_view::npos)
        return out;
    while (!stack.empty()) {
        Node n = stack.back();
        stack.pop_back();
        std::string_view t = type(n);
        if (t == "comment") {
            if (auto c = type_comment(text.substr(start_byte(n), end_byte(n) - start_byte(n)))) {
                comments.push_back({start_row(n), {start_byte(n), end_byte(n)}});
                texts.push_back(*c);
            }
            continue;
        }
        // Annotated assignments (those with a "type" field) and assignments that are not directly
        // an expression statement do not take type comments.
        if ((t == "assignment" && is_null(field(n, "type")) &&
             is(parent_of(n), "expression_statement")) ||
            t == "for_statement" || t == "with_statement" || t == "function_definition")
            typeable.push_back({start_row(n), start_byte(n)});
        std::vector<Node> kids;
        each_child(n, [&](Node k) {
            if (is_named(k))
                kids.push_back(k);
        });
        // Pushed in reverse so the first child is popped first, keeping preorder.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back(*it);
    }
    for (std::size_t i = 0; i < comments.size(); ++i) {
        // Finds the first statement starting on a row after the comment's; the one before it is
        // the last starting on or above it. A comment above every statement is dropped.
        auto it = std::upper_bound(typeable.begin(), typeable.end(), comments[i].first,
                                   [](std::size_t line, const auto& t) { return line < t.first; });
        if (it == typeable.begin())
            continue;
        // The last statement visited on that line.
        std::size_t line = std::prev(it)->first;
        auto owner = std::prev(it);
        while (owner != typeable.begin() && std::prev(owner)->first == line)
            --owner;
        for (auto k = owner; k != it; ++k)
            if (k->first == line)
                owner = k;
        // Keyed by the owner's start byte; several comments on one statement stay in the order
        // they were met. Example: "for x in y: a = 1  # type: int" has the for and the assignment
        // on one row; the assignment is visited later in preorder and gets the comment.
        out[owner->second].push_back(
            {texts[i], comments[i].second.first, comments[i].second.second});
    }
    return out;
}

} // namespace vor::python_lint::detail::flakes
