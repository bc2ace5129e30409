#pragma once
// Syntax errors as diagnostics: error nodes ("syntax error") and missing nodes ("missing `x`"),
// in document order, at most 200, columns in characters of the start line.
#include <cstddef>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "vor_core/diagnostic.hpp"
#include "vor_core/document.hpp"
#include "vor_syntax/limits.hpp"

namespace vor::syntax {

using vor::core::diagnostic::Diagnostic;

inline constexpr std::size_t max_syntax_errors = 200;

// A fresh parse of the document's (normalised) text.
std::vector<Diagnostic> diagnostics(const vor::core::document::Document& doc);
// Empty for a language without a grammar, past the main thread's size limits or a failed parse.
std::vector<Diagnostic> diagnostics_source(vor::core::Language language, std::string_view text);

// Appends the errors of `node`'s subtree until `out` holds 200 records. Walks with a tree
// cursor, so nesting depth costs no stack. False when `deadline` expired before the walk was
// done (`out` then holds only part of the errors).
bool collect_errors(TSNode node, std::string_view text, std::vector<Diagnostic>& out,
                    const limits::Deadline* deadline = nullptr);
// One record for `node`, on its start line.
void push_diag(TSNode node, std::string_view text, std::string message,
               std::vector<Diagnostic>& out);

} // namespace vor::syntax
