/*
 * Turns dotted capture names into style roles and into indices of HIGHLIGHT_NAMES. parts_of splits
 * a name at its dots. role_for sorts a name into a StyleRole by its prefix or exact spelling.
 * match_whole_text and match_incremental each pick one HIGHLIGHT_NAMES entry for a capture name,
 * by different rules, and return nullopt when none fits. Both matchers re-split every table entry
 * on each call and keep no state.
 */
#include "vor_syntax/roles.hpp"

#include <vector>

#include "vor_syntax/grammar.hpp"

namespace vor::syntax::roles {

namespace {

// Splits at every dot and keeps empty pieces: "a..b" gives {"a", "", "b"}, and "" gives one empty
// piece, so the result is never empty.
std::vector<std::string_view> parts_of(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = name.find('.', start);
        // On the last piece dot is npos, and substr reads npos as "to the end", so the tail needs
        // no length.
        parts.push_back(name.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

} // namespace

// The checks run in order and the first hit wins; anything unmatched is Plain. For example,
// "string.special" gives String and "constructor" gives Type. Plain "constant" gives Plain,
// because only the exact "constant.builtin" maps to Number.
StyleRole role_for(std::string_view n) {
    if (n.starts_with("keyword"))
        return StyleRole::Keyword;
    if (n.starts_with("type") || n == "constructor")
        return StyleRole::Type;
    if (n.starts_with("function"))
        return StyleRole::Function;
    if (n.starts_with("string") || n == "escape" || n == "character")
        return StyleRole::String;
    if (n.starts_with("number") || n == "float" || n == "boolean" || n == "constant.builtin")
        return StyleRole::Number;
    if (n.starts_with("comment"))
        return StyleRole::Comment;
    if (n.starts_with("property") || n.starts_with("attribute") || n.starts_with("tag") ||
        n == "label")
        return StyleRole::Attribute;
    if (n.starts_with("operator") || n.starts_with("punctuation"))
        return StyleRole::Punctuation;
    return StyleRole::Plain;
}

// An entry fits when each of its parts appears somewhere in the capture, in any order. Among
// fitting entries, the one with the most parts wins. For "function.method.call", "function.method"
// (2 parts) beats "function" (1 part), and "function.builtin" does not fit.
std::optional<std::uint32_t> match_whole_text(std::string_view capture_name) {
    const auto capture = parts_of(capture_name);
    std::optional<std::uint32_t> best;
    std::size_t best_len = 0;
    for (std::uint32_t i = 0; i < HIGHLIGHT_NAMES.size(); ++i) {
        const auto parts = parts_of(HIGHLIGHT_NAMES[i]);
        bool all = true;
        for (auto p : parts) {
            bool found = false;
            for (auto c : capture)
                found = found || c == p;
            all = all && found;
        }
        // The strict ">" means that when two fitting entries have the same part count, the one
        // with the lower index stays.
        if (all && (!best || parts.size() > best_len)) {
            best = i;
            best_len = parts.size();
        }
    }
    return best;
}

// An entry fits when it agrees with the capture on their common leading parts. Its score is the
// length of that common prefix, min(entry parts, capture parts). So the capture "constant" fits
// the entry "constant.builtin" with score 1, and the capture "function.method" scores 2 on
// "function.method" and 1 on "function".
std::optional<std::uint32_t> match_incremental(std::string_view capture_name) {
    const auto capture = parts_of(capture_name);
    std::optional<std::uint32_t> best;
    std::size_t best_score = 0;
    for (std::uint32_t i = 0; i < HIGHLIGHT_NAMES.size(); ++i) {
        const auto parts = parts_of(HIGHLIGHT_NAMES[i]);
        std::size_t k = 0;
        bool differs = false;
        // This walks only the shorter of the two part lists. A longer entry is therefore not
        // rejected for parts that the capture lacks.
        for (; k < parts.size() && k < capture.size(); ++k)
            differs = differs || parts[k] != capture[k];
        if (differs)
            continue;
        // As in match_whole_text, a tie keeps the entry with the lower index.
        if (!best || k > best_score) {
            best = i;
            best_score = k;
        }
    }
    return best;
}

} // namespace vor::syntax::roles
