#pragma once
// The grammar and highlight query of each language, the recognised highlight names, and the two
// process-wide caches of compiled queries (incremental path) and highlight configurations
// (whole-text path and syntax errors).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "vor_core/language.hpp"
#include "vor_syntax/query.hpp"

namespace vor::syntax {

using vor::core::Language;

// The recognised highlight names; an index into this list is a highlight number.
inline constexpr std::array<std::string_view, 34> HIGHLIGHT_NAMES = {
    "keyword",
    "keyword.control",
    "keyword.function",
    "keyword.operator",
    "keyword.return",
    "keyword.import",
    "keyword.conditional",
    "keyword.repeat",
    "type",
    "type.builtin",
    "constructor",
    "function",
    "function.builtin",
    "function.method",
    "function.macro",
    "string",
    "string.special",
    "escape",
    "character",
    "number",
    "float",
    "boolean",
    "constant.builtin",
    "comment",
    "comment.documentation",
    "property",
    "attribute",
    "tag",
    "label",
    "operator",
    "punctuation",
    "punctuation.bracket",
    "punctuation.delimiter",
    "punctuation.special",
};

// The tree-sitter grammar of a language, or nullptr for a language without one (Plain Text).
// For other components that parse with the built-in grammars.
const TSLanguage* ts_language(Language language);

struct Grammar {
    const TSLanguage* language = nullptr;
    std::string highlight_query; // the package queries joined with "\n"
};
// None for Plain Text.
std::optional<Grammar> grammar_for(Language language);

// Whole-text highlighting: a compiled highlight query and, per capture, the highlight number
// the capture name matches by the whole-text rule (none: the capture highlights nothing).
struct HighlightConfiguration {
    std::shared_ptr<const Query> query;
    std::vector<std::optional<std::uint32_t>> highlight_indices;
};

struct CachedQuery {
    const TSLanguage* language = nullptr;
    std::shared_ptr<const Query> query;
};
struct CachedGrammar {
    const TSLanguage* language = nullptr;
    std::shared_ptr<const HighlightConfiguration> config;
};

// Compiled once per language and process; none for Plain Text or a query that fails to compile
// (asked again next time). Thread-safe; the results are shared read-only.
std::optional<CachedQuery> cached_query(Language language);
std::optional<CachedGrammar> cached_grammar(Language language);

} // namespace vor::syntax
