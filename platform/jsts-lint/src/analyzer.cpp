/*
 * Builds the rule registry from the per-group rule tables, selects rules against a filter, and
 * runs them over a parsed tree to emit signals. all_rules() gives one ordered list whose positions
 * the rest of the file shares. visit_registry walks that list by category and group.
 * Analyzer::prepare checks rule names and required services, then stores the positions of the
 * selected rules. Analyzer::run dispatches those positions by node type, drops findings covered by
 * suppression comments, and attaches a quickfix that writes such a comment.
 */
#include <algorithm>
#include <unordered_map>

#include "rule.hpp"

namespace vor::jsts_lint {

namespace {

// Gives the first segment of a signal's category string: for example, Lint yields "lint" in
// "lint/complexity/noEmptyStatement". A value outside the three enumerators falls through the
// switch to "lint".
std::string_view category_prefix(Category c) {
    switch (c) {
    case Category::Lint:
        return "lint";
    case Category::Syntax:
        return "syntax";
    case Category::Assist:
        return "assist";
    }
    return "lint";
}

// Readable service name used only in prepare's missing-service messages; values outside the switch
// give "unknown".
std::string_view service_name(Service s) {
    switch (s) {
    case Service::SemanticModel:
        return "semantic model";
    case Service::AriaRoles:
        return "ARIA roles";
    case Service::AriaProperties:
        return "ARIA properties";
    case Service::SourceKind:
        return "source kind";
    }
    return "unknown";
}

// A name with an empty rule part selects its whole group: {complexity, ""} matches every
// complexity rule, while {complexity, noUselessCatch} matches that one rule. Both parts compare
// exactly, case included.
bool matches(const RuleName& name, const RuleMeta& meta) {
    return name.group == meta.group && (name.rule.empty() || name.rule == meta.name);
}

// Marker that opens a suppression comment; run also writes it into the suppress quickfix, so
// inserted comments are in the form parse_suppression_comment reads.
constexpr std::string_view keyword = "vorpane-allow";

// Only ASCII space, tab, CR and LF count, so any other character is read as part of a rule name.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

const std::vector<const RuleDef*>& all_rules() {
    // Built once, on the first call. Analyzer stores positions in this vector as rule indices, and
    // run looks them up here again, so its order must be the same at both times.
    static const std::vector<const RuleDef*> rules = [] {
        std::vector<const RuleDef*> out;
        for (const auto* table :
             {&a11y_rules(), &complexity_rules(), &correctness_rules(), &nursery_rules(),
              &style_rules(), &suspicious_rules(), &syntax_rules()})
            for (const RuleDef& r : *table)
                out.push_back(&r);
        // Registry order: category, then group, then the group's own order.
        std::stable_sort(out.begin(), out.end(), [](const RuleDef* a, const RuleDef* b) {
            // Compares categories only, so stable_sort keeps each table's rules together and in
            // their own order within a category.
            return a->meta.category < b->meta.category;
        });
        return out;
    }();
    return rules;
}

void visit_registry(RegistryVisitor& visitor) {
    const auto& rules = all_rules();
    for (Category c : {Category::Lint, Category::Syntax, Category::Assist}) {
        // Categories are visited in this fixed order; a false from visit_category skips all of
        // that category's rules.
        if (!visitor.visit_category(c))
            continue;
        // previous and accepted restart per category. visit_group is called once for each run of
        // consecutive same-group rules, and its answer decides whether that run's rules reach
        // visit_rule.
        const RuleDef* previous = nullptr;
        bool accepted = false;
        for (const RuleDef* r : rules) {
            if (r->meta.category != c)
                continue;
            if (!previous || previous->meta.group != r->meta.group)
                accepted = visitor.visit_group(c, r->meta.group);
            previous = r;
            if (accepted)
                visitor.visit_rule(r->meta);
        }
    }
}

// Returns the rule names a suppression comment lists, or nullopt when the text is not one.
// Example: "// vorpane-allow lint/complexity/noUselessCatch, style: why" yields {complexity,
// noUselessCatch} and {style, ""}.
std::optional<std::vector<RuleName>> parse_suppression_comment(std::string_view comment) {
    std::string_view body;
    if (comment.substr(0, 2) == "//") {
        body = comment.substr(2);
    } else if (comment.substr(0, 2) == "/*" && comment.size() >= 4 &&
               comment.substr(comment.size() - 2) == "*/") {
        body = comment.substr(2, comment.size() - 4);
    } else {
        return std::nullopt;
    }
    while (!body.empty() && (is_space(body.front()) || body.front() == '*'))
        body.remove_prefix(1);
    if (body.substr(0, keyword.size()) != keyword)
        return std::nullopt;
    body.remove_prefix(keyword.size());
    // The keyword must be followed by whitespace, so "vorpane-allowed", "vorpane-allow:" and a
    // bare keyword are all rejected.
    if (body.empty() || !is_space(body.front()))
        return std::nullopt;
    body = body.substr(0, body.find(':')); // what follows ":" is the reason
    std::vector<RuleName> names;
    std::size_t i = 0;
    // Names are split on whitespace and commas, with a run of either acting as one separator; an
    // empty token only occurs at the end of the text and ends the loop.
    while (i < body.size()) {
        while (i < body.size() && (is_space(body[i]) || body[i] == ','))
            ++i;
        std::size_t start = i;
        while (i < body.size() && !is_space(body[i]) && body[i] != ',')
            ++i;
        std::string_view name = body.substr(start, i - start);
        if (name.empty())
            continue;
        // "lint/" is optional, so "lint/style/x" and "style/x" name the same rule; any other
        // prefix is kept and read as the group.
        if (name.substr(0, 5) == "lint/")
            name.remove_prefix(5);
        // Splits at the first slash only: "a/b/c" becomes group a and rule "b/c", and a name
        // without a slash selects a whole group.
        std::size_t slash = name.find('/');
        if (slash == std::string_view::npos)
            names.push_back({name, {}});
        else
            names.push_back({name.substr(0, slash), name.substr(slash + 1)});
    }
    // A keyword with no names, as in "// vorpane-allow : why", is not a suppression.
    if (names.empty())
        return std::nullopt;
    return names;
}

// Collects every problem before failing and returns nullopt if there was any; the messages reach
// the caller only when errors is non-null.
std::optional<Analyzer> Analyzer::prepare(const AnalysisFilter& filter, const Services& services,
                                          Errors* errors) {
    std::vector<std::string> problems;
    const auto& rules = all_rules();
    // Only names in filter.enabled are checked against the registry; names in filter.disabled are
    // matched but never reported.
    for (const RuleName& name : filter.enabled) {
        bool known = std::any_of(rules.begin(), rules.end(),
                                 [&](const RuleDef* r) { return matches(name, r->meta); });
        if (!known)
            problems.push_back("unknown rule " + std::string(name.group) +
                               (name.rule.empty() ? "" : "/" + std::string(name.rule)));
    }
    Analyzer a;
    a.services_ = services;
    a.range_ = filter.range;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const RuleMeta& m = rules[i]->meta;
        // A rule runs only if its category is listed, so an empty categories list selects nothing.
        if (std::find(filter.categories.begin(), filter.categories.end(), m.category) ==
            filter.categories.end())
            continue;
        // With no enabled names the recommended rules run; otherwise exactly the matching ones
        // run. A match in disabled overrides both.
        bool on = filter.enabled.empty()
                      ? m.recommended
                      : std::any_of(filter.enabled.begin(), filter.enabled.end(),
                                    [&](const RuleName& n) { return matches(n, m); });
        if (!on)
            continue;
        if (std::any_of(filter.disabled.begin(), filter.disabled.end(),
                        [&](const RuleName& n) { return matches(n, m); }))
            continue;
        // SemanticModel is not checked here because run builds it from the tree; the other three
        // services must come from the caller.
        for (Service s : {Service::AriaRoles, Service::AriaProperties, Service::SourceKind}) {
            if (!(m.services & static_cast<std::uint8_t>(s)))
                continue;
            bool present = s == Service::AriaRoles        ? services.aria_roles != nullptr
                           : s == Service::AriaProperties ? services.aria_properties != nullptr
                                                          : services.source_kind.has_value();
            if (!present)
                problems.push_back("rule " + std::string(m.group) + "/" + std::string(m.name) +
                                   " needs the " + std::string(service_name(s)) + " service");
        }
        // The rule is recorded even when a service is missing, because the non-empty problem list
        // makes prepare fail anyway.
        a.rules_.push_back(static_cast<std::uint16_t>(i));
    }
    if (!problems.empty()) {
        if (errors)
            errors->messages = std::move(problems);
        return std::nullopt;
    }
    return a;
}

void Analyzer::run(const Parsed& parsed, const AnalyzerOptions& options,
                   const std::function<Flow(const Signal&)>& on_signal) const {
    const Tree& tree = parsed.tree();
    const auto& rules = all_rules();

    // Which rules look at which node type.
    std::unordered_map<std::string_view, std::vector<std::uint16_t>> by_type;
    bool needs_model = false;
    // by_type lists keep rules_ order, so several rules on one node run in registry order.
    for (std::uint16_t r : rules_) {
        for (std::string_view k : rules[r]->kinds)
            by_type[k].push_back(r);
        needs_model |=
            (rules[r]->meta.services & static_cast<std::uint8_t>(Service::SemanticModel)) != 0;
    }
    std::optional<SemanticModel> model;
    // The model is built only when a selected rule asks for SemanticModel; otherwise rules see a
    // null ctx.model.
    if (needs_model)
        model.emplace(tree);

    // Suppression comments, by the row they cover.
    std::unordered_multimap<std::uint32_t, std::vector<RuleName>> suppressions;
    // row starts at the largest uint32, so the first suppression comment's row differs from it and
    // code_at gets computed. Later comments on the same row reuse code_at.
    std::uint32_t row = 0xFFFFFFFFu, code_at = 0; // a row, and where its first non-blank is
    for (NodeId id : tree.comments) {
        auto names = parse_suppression_comment(tree.text_of(id));
        if (!names)
            continue;
        if (tree[id].row != row) {
            row = tree[id].row;
            code_at = tree.line_starts[row];
            while (code_at < tree.text.size() && tree.text[code_at] != '\n' &&
                   is_space(tree.text[code_at]))
                ++code_at;
        }
        // A comment after code on its row covers that row; a comment alone on its line covers the
        // row after the one it ends on. For example, "f(); // vorpane-allow x" on row 3 covers row
        // 3, the same comment alone on row 3 covers row 4, and a block comment spanning rows 3 to
        // 5 covers row 6.
        bool trailing = code_at < tree[id].start; // after code on its row
        suppressions.emplace(trailing ? tree[id].row : tree.row_of(tree[id].end) + 1,
                             std::move(*names));
    }
    // Several comments may cover one row, so every entry for the row is tried against the rule.
    auto suppressed = [&](const RuleMeta& m, std::uint32_t row) {
        auto [from, to] = suppressions.equal_range(row);
        for (auto it = from; it != to; ++it)
            for (const RuleName& n : it->second)
                if (matches(n, m))
                    return true;
        return false;
    };

    // Rules per grammar symbol, looked up once per symbol.
    std::vector<const std::vector<std::uint16_t>*> dispatch;
    // known separates a symbol that was looked up and has no rules (nullptr in dispatch) from one
    // not yet looked up, so by_type is searched once per grammar symbol.
    std::vector<bool> known;
    std::vector<Finding> findings;
    for (NodeId id = 0; id < tree.size(); ++id) {
        // The deadline is checked at ids 0, 1024, 2048 and so on. When it has expired, run returns
        // without notice, and signals already sent stay sent.
        if (options.deadline && id % 1024 == 0 && options.deadline->expired())
            return;
        const Node& node = tree[id];
        if (node.type.id >= dispatch.size()) {
            dispatch.resize(node.type.id + 1u, nullptr);
            known.resize(node.type.id + 1u, false);
        }
        if (!known[node.type.id]) {
            auto it = by_type.find(node.type.view());
            dispatch[node.type.id] = it == by_type.end() ? nullptr : &it->second;
            known[node.type.id] = true;
        }
        const auto* list = dispatch[node.type.id];
        if (!list)
            continue;
        for (std::uint16_t r : *list) {
            const RuleDef& rule = *rules[r];
            // Each rule call starts with an empty findings vector. Descriptions and actions are
            // moved into the signal before the next call clears it.
            findings.clear();
            RuleContext ctx(tree, model ? &*model : nullptr, services_, rule, findings);
            rule.check(ctx, id);
            for (Finding& f : findings) {
                // Keeps findings that start in [start, end): with range 10..20, a finding at 20 is
                // dropped and one at 19 is kept.
                if (range_ && (f.range.start < range_->start || f.range.start >= range_->end))
                    continue;
                std::uint32_t row = tree.row_of(f.range.start);
                if (suppressed(rule.meta, row))
                    continue;
                Signal signal;
                std::string category = std::string(category_prefix(rule.meta.category)) + "/" +
                                       std::string(rule.meta.group) + "/" +
                                       std::string(rule.meta.name);
                signal.diagnostic = SignalDiagnostic{category, std::move(f.description), f.range};
                signal.actions = std::move(f.actions);
                // The quickfix inserts a whole comment line at the start of the finding's row,
                // indented like the finding, e.g. "  // vorpane-allow complexity/noEmptyStatement:
                // <explanation>" plus a newline. Standing alone on its line, it covers the next
                // row, which after insertion is the finding's row.
                std::uint32_t line_start = tree.line_starts[row];
                std::string comment = std::string(tree.indentation_of(f.range.start)) + "// " +
                                      std::string(keyword) + " " + std::string(rule.meta.group) +
                                      "/" + std::string(rule.meta.name) + ": <explanation>\n";
                signal.actions.push_back(
                    {"quickfix.suppressRule", Applicability::Always,
                     RuleName{rule.meta.group, rule.meta.name}, "Suppress rule " + category,
                     Mutation{{{line_start, line_start, std::move(comment)}}}});
                // Break stops the whole run, not just the current rule or node.
                if (on_signal(signal) == Flow::Break)
                    return;
            }
        }
    }
}

} // namespace vor::jsts_lint
