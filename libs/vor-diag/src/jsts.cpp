#include "vor_diag/jsts.hpp"

namespace vor_diag::jsts {

const std::vector<RuleFilter>& recommended_rules() {
    static const std::vector<RuleFilter> rules;
    return rules;
}

std::optional<std::vector<Diagnostic>> lint(Language, std::string_view, const LintConfig&) {
    return std::nullopt;
}

std::optional<Fixed> fix(Language, std::string_view, const LintConfig&) { return std::nullopt; }

std::pair<std::size_t, std::size_t> line_char_of(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 0, line_start = 0;
    for (std::size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') ++line, line_start = i + 1;
    std::size_t col = 0;
    for (std::size_t i = line_start; i < offset; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++col;
    return {line, col};
}

} // namespace vor_diag::jsts
