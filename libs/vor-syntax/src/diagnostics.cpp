/*
 * Turns the error and missing nodes of a tree-sitter parse into error diagnostics.
 * diagnostics_source checks the main-thread size limits, takes the language's cached grammar, and
 * parses under one deadline. It then hands the root to collect_errors, which walks only the
 * subtrees flagged as holding errors and records each finding through push_diag_with. That helper
 * turns the node's byte columns into character columns of its start line, from a line-start table
 * built once per walk. A walk cut short by the deadline yields no diagnostics at all, not a
 * partial list.
 */
#include "vor_syntax/diagnostics.hpp"

#include <algorithm>
#include <memory>

#include "vor_core/utf8.hpp"
#include "vor_syntax/grammar.hpp"
#include "vor_syntax/highlighter.hpp"

namespace vor::syntax {

namespace {

// Line `row` of the text split after every "\n", without its "\n" (and a "\r" before it); the
// empty text when there is no such piece. `starts`: the text's line-start table.
std::string_view line_at(std::string_view text, const std::vector<std::size_t>& starts,
                         std::uint32_t row) {
    // A row at or past the end of the text, such as the empty last line after a trailing "\n",
    // gives the empty view.
    if (row >= starts.size() || starts[row] >= text.size())
        return {};
    const std::size_t start = starts[row];
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    // A "\r" is dropped only when a "\n" follows it; a lone "\r" at the very end of the text stays
    // on the line.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

void push_diag_with(TSNode node, std::string_view text, const std::vector<std::size_t>& starts,
                    std::string message, std::vector<Diagnostic>& out) {
    const TSPoint start = ts_node_start_point(node);
    const TSPoint end = ts_node_end_point(node);
    const std::string_view line = line_at(text, starts, start.row);
    using vor::core::ByteCount, vor::core::CharCount, vor::core::utf8::char_column;
    const CharCount start_col = char_column(line, ByteCount{start.column});
    // A diagnostic has one row, so a node that runs onto later lines is marked to the end of its
    // start line.
    CharCount end_col =
        char_column(line, ByteCount{end.row == start.row ? end.column : line.size()});
    // An empty or reversed span, such as a zero-width missing node at column 4, widens to one
    // character: columns 4 to 5.
    if (end_col <= start_col)
        end_col = start_col + CharCount{1};
    out.push_back(Diagnostic{start.row, start_col, end_col, vor::core::diagnostic::Severity::Error,
                             std::move(message)});
}

} // namespace

void push_diag(TSNode node, std::string_view text, std::string message,
               std::vector<Diagnostic>& out) {
    push_diag_with(node, text, line_starts(text), std::move(message), out);
}

bool collect_errors(TSNode node, std::string_view text, std::vector<Diagnostic>& out,
                    const limits::Deadline* deadline) {
    std::vector<std::size_t> starts; // built at the first finding
    // A tree with errors only inside clean-looking regions still pays for the table just once; a
    // text with no findings never builds it.
    auto push = [&](TSNode n, std::string message) {
        if (starts.empty())
            starts = line_starts(text);
        push_diag_with(n, text, starts, std::move(message), out);
    };
    TSTreeCursor cursor = ts_tree_cursor_new(node);
    bool done = true;
    // The step counts from 1, so the clock is read once every 1024 nodes instead of at each node.
    for (std::size_t step = 1;; ++step) {
        if (out.size() >= max_syntax_errors)
            break;
        if (deadline && step % 1024 == 0 && deadline->expired()) {
            done = false;
            break;
        }
        const TSNode n = ts_tree_cursor_current_node(&cursor);
        bool descend = false;
        // An error node is recorded but not entered, so errors nested inside it get no records of
        // their own.
        if (ts_node_is_error(n)) {
            push(n, "syntax error");
        } else {
            if (ts_node_is_missing(n))
                push(n, std::string("missing `") + ts_node_type(n) + "`");
            // Only subtrees flagged as containing an error are entered; a clean subtree is skipped
            // whole.
            descend = ts_node_has_error(n);
        }
        if (descend && ts_tree_cursor_goto_first_child(&cursor))
            continue;
        bool moved = false;
        // Climbs until an ancestor has a next sibling; failing to climb past the cursor's root
        // ends the walk.
        while (!(moved = ts_tree_cursor_goto_next_sibling(&cursor)))
            if (!ts_tree_cursor_goto_parent(&cursor))
                break;
        if (!moved)
            break;
    }
    ts_tree_cursor_delete(&cursor);
    // Also true when the walk stopped at the 200-record cap.
    return done;
}

std::vector<Diagnostic> diagnostics_source(vor::core::Language language, std::string_view text) {
    std::vector<Diagnostic> out;
    if (!limits::within_main_thread_limits(text))
        return out;
    auto grammar = cached_grammar(language);
    if (!grammar)
        return out;
    // One deadline covers both the parse and the error walk, as the budget is for both together.
    const limits::Deadline deadline;
    std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(),
                                                                  ts_parser_delete);
    if (!ts_parser_set_language(parser.get(), grammar->language))
        return out;
    std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
        limits::parse(parser.get(), nullptr, text, deadline), ts_tree_delete);
    if (!tree)
        return out;
    // A walk given up at the deadline discards the errors found so far.
    if (!collect_errors(ts_tree_root_node(tree.get()), text, out, &deadline))
        out.clear();
    return out;
}

std::vector<Diagnostic> diagnostics(const vor::core::document::Document& doc) {
    return diagnostics_source(doc.language, doc.text());
}

} // namespace vor::syntax
