/*
 * Copies the rule rows of the detail table into a constant catalogue at compile time, whose
 * indexes are the RuleIds. Lookups by id and by code, the style family listing, RuleSet ids and
 * the default settings all read that one array.
 */
#include <algorithm>
#include <array>

#include "rule_table.hpp"
#include "vor/python_lint.hpp"

namespace vor::python_lint {
namespace {

using detail::rule_count;
namespace table = detail::table;

constexpr std::array<Rule, rule_count> catalogue = [] {
    std::array<Rule, rule_count> out{};
    for (std::size_t i = 0; i < rule_count; ++i)
        out[i] = table::rows[i].rule;
    return out;
}();

} // namespace

std::span<const Rule> rules() {
    return catalogue;
}

const Rule& rule(RuleId id) {
    return catalogue[id];
}

std::optional<RuleId> rule_by_code(std::string_view code) {
    // The binary search relies on the catalogue being sorted by code. A code that is absent lands
    // on the next larger code or on the end, and the equality test rejects both.
    auto it = std::lower_bound(catalogue.begin(), catalogue.end(), code,
                               [](const Rule& r, std::string_view c) { return r.code < c; });
    if (it == catalogue.end() || it->code != code)
        return std::nullopt;
    return static_cast<RuleId>(it - catalogue.begin());
}

std::vector<RuleId> style_rules(bool preview) {
    std::vector<RuleId> out;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const Rule& r = catalogue[i];
        if (r.code[0] != 'E' && r.code[0] != 'W')
            continue;
        // Deprecated and removed E and W rules are still listed; only preview rules depend on the
        // flag.
        if (r.status == RuleStatus::Preview && !preview)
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
        // Preview, deprecated and removed rules of these families stay disabled, even though they
        // are fixable.
        if (selected && r.status == RuleStatus::Stable)
            s.enabled.add(id);
    }
    return s;
}

} // namespace vor::python_lint
