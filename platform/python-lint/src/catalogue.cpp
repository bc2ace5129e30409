#include <algorithm>
#include <array>

#include "vor/python_lint.hpp"

namespace vor::python_lint {
namespace {

using S = RuleStatus;

// In code order; the index is the RuleId.
constexpr std::array<Rule, 79> catalogue = {{
    {"E101", "mixed-spaces-and-tabs", S::Stable, false},
    {"E111", "indentation-with-invalid-multiple", S::Stable, false},
    {"E112", "no-indented-block", S::Stable, false},
    {"E113", "unexpected-indentation", S::Stable, false},
    {"E114", "indentation-with-invalid-multiple-comment", S::Stable, false},
    {"E115", "no-indented-block-comment", S::Stable, false},
    {"E116", "unexpected-indentation-comment", S::Stable, false},
    {"E117", "over-indented", S::Stable, false},
    {"E201", "whitespace-after-open-bracket", S::Stable, true},
    {"E202", "whitespace-before-close-bracket", S::Stable, true},
    {"E203", "whitespace-before-punctuation", S::Stable, true},
    {"E211", "whitespace-before-parameters", S::Stable, true},
    {"E221", "multiple-spaces-before-operator", S::Stable, true},
    {"E222", "multiple-spaces-after-operator", S::Stable, true},
    {"E223", "tab-before-operator", S::Stable, true},
    {"E224", "tab-after-operator", S::Stable, true},
    {"E225", "missing-whitespace-around-operator", S::Stable, true},
    {"E226", "missing-whitespace-around-arithmetic-operator", S::Deprecated, true},
    {"E227", "missing-whitespace-around-bitwise-or-shift-operator", S::Deprecated, true},
    {"E228", "missing-whitespace-around-modulo-operator", S::Deprecated, true},
    {"E231", "missing-whitespace", S::Stable, true},
    {"E251", "unexpected-spaces-around-keyword-parameter-equals", S::Stable, true},
    {"E252", "missing-whitespace-around-parameter-equals", S::Stable, true},
    {"E261", "too-few-spaces-before-inline-comment", S::Stable, true},
    {"E262", "no-space-after-inline-comment", S::Stable, true},
    {"E265", "no-space-after-block-comment", S::Stable, true},
    {"E266", "multiple-leading-hashes-for-block-comment", S::Stable, true},
    {"E271", "multiple-spaces-after-keyword", S::Stable, true},
    {"E272", "multiple-spaces-before-keyword", S::Stable, true},
    {"E273", "tab-after-keyword", S::Stable, true},
    {"E274", "tab-before-keyword", S::Stable, true},
    {"E275", "missing-whitespace-after-keyword", S::Stable, true},
    {"E301", "blank-line-between-methods", S::Stable, true},
    {"E302", "blank-lines-top-level", S::Stable, true},
    {"E303", "too-many-blank-lines", S::Stable, true},
    {"E304", "blank-line-after-decorator", S::Stable, true},
    {"E305", "blank-lines-after-function-or-class", S::Stable, true},
    {"E306", "blank-lines-before-nested-definition", S::Stable, true},
    {"E401", "multiple-imports-on-one-line", S::Stable, true},
    {"E402", "module-import-not-at-top-of-file", S::Stable, false},
    {"E501", "line-too-long", S::Stable, false},
    {"E502", "redundant-backslash", S::Stable, true},
    {"E701", "multiple-statements-on-one-line-colon", S::Stable, false},
    {"E702", "multiple-statements-on-one-line-semicolon", S::Stable, false},
    {"E703", "useless-semicolon", S::Stable, true},
    {"E704", "multiple-statements-on-one-line-def", S::Preview, false},
    {"E711", "none-comparison", S::Stable, true},
    {"E712", "true-false-comparison", S::Stable, true},
    {"E713", "not-in-test", S::Stable, true},
    {"E714", "not-is-test", S::Stable, true},
    {"E721", "type-comparison", S::Stable, false},
    {"E722", "bare-except", S::Stable, false},
    {"E731", "lambda-assignment", S::Stable, false},
    {"E741", "ambiguous-variable-name", S::Stable, false},
    {"E742", "ambiguous-class-name", S::Stable, false},
    {"E743", "ambiguous-function-name", S::Stable, false},
    {"E902", "io-error", S::Stable, false},
    {"E999", "syntax-error", S::Removed, false},
    {"F401", "unused-import", S::Stable, true},
    {"F403", "undefined-local-with-import-star", S::Stable, false},
    {"F541", "f-string-missing-placeholders", S::Stable, true},
    {"F632", "is-literal", S::Stable, true},
    {"F811", "redefined-while-unused", S::Stable, false},
    {"F821", "undefined-name", S::Stable, false},
    {"F841", "unused-variable", S::Stable, false},
    {"W191", "tab-indentation", S::Stable, false},
    {"W291", "trailing-whitespace", S::Stable, true},
    {"W292", "missing-newline-at-end-of-file", S::Stable, true},
    {"W293", "blank-line-with-whitespace", S::Stable, true},
    {"W391", "too-many-newlines-at-end-of-file", S::Stable, true},
    {"W503", "line-break-before-binary-operator", S::Deprecated, false},
    {"W504", "line-break-after-binary-operator", S::Deprecated, false},
    {"W505", "doc-line-too-long", S::Stable, false},
    {"W605", "invalid-escape-sequence", S::Stable, true},
    // Codes kept so that settings naming them stay valid; nothing reports them any more.
    {"W601", "has-key", S::Removed, false},
    {"W602", "deprecated-raise", S::Removed, false},
    {"W603", "not-equal-operator", S::Removed, false},
    {"W604", "backticks", S::Removed, false},
    {"W606", "async-await-keywords", S::Removed, false},
}};

static_assert(catalogue.size() <= max_rules);

} // namespace

std::span<const Rule> rules() {
    return catalogue;
}

const Rule& rule(RuleId id) {
    return catalogue[id];
}

std::optional<RuleId> rule_by_code(std::string_view code) {
    for (std::size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].code == code)
            return static_cast<RuleId>(i);
    return std::nullopt;
}

std::vector<RuleId> style_rules(bool preview) {
    std::vector<RuleId> out;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const Rule& r = catalogue[i];
        if (r.code[0] != 'E' && r.code[0] != 'W')
            continue;
        if (r.status == S::Preview && !preview)
            continue;
        out.push_back(static_cast<RuleId>(i));
    }
    return out;
}

std::vector<RuleId> RuleSet::ids() const {
    std::vector<RuleId> out;
    for (std::size_t i = 0; i < catalogue.size(); ++i)
        if (bits_.test(i))
            out.push_back(static_cast<RuleId>(i));
    return out;
}

Settings Settings::defaults() {
    Settings s;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const Rule& r = catalogue[i];
        auto id = static_cast<RuleId>(i);
        s.fixable.add(id);
        bool selected = r.code.starts_with("E4") || r.code.starts_with("E7") ||
                        r.code.starts_with("E9") || r.code.starts_with("F");
        if (selected && (r.status == S::Stable))
            s.enabled.add(id);
    }
    return s;
}

} // namespace vor::python_lint
