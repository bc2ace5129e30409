#pragma once
// How rules are written: each rule names the node types it looks at and a check that reports
// findings through the context.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "semantic.hpp"
#include "tree.hpp"
#include "vor/jsts_lint.hpp"

namespace vor::jsts_lint {

class RuleContext;
using CheckFn = void (*)(RuleContext&, NodeId);

struct RuleDef {
    RuleMeta meta;
    std::vector<std::string_view> kinds; // node types the check is called for
    CheckFn check = nullptr;
};

// One finding under construction: a description, a range and the rule's own actions.
struct Finding {
    std::string description;
    TextRange range;
    std::vector<CodeAction> actions;
};

class RuleContext {
  public:
    RuleContext(const Tree& tree, const SemanticModel* model, const Services& services,
                const RuleDef& rule, std::vector<Finding>& out)
        : tree(tree), model(model), services(services), rule_(rule), out_(out) {}

    const Tree& tree;
    const SemanticModel* model;
    const Services& services;

    Finding& report(TextRange range, std::string description) {
        out_.push_back({std::move(description), range, {}});
        return out_.back();
    }
    Finding& report(NodeId node, std::string description) {
        return report(tree.range(node), std::move(description));
    }
    // Adds a fix of this rule to a finding.
    void fix(Finding& finding, Applicability applicability, std::string message,
             std::vector<TextEdit> edits) {
        finding.actions.push_back({"quickfix.lint", applicability,
                                   RuleName{rule_.meta.group, rule_.meta.name}, std::move(message),
                                   Mutation{std::move(edits)}});
    }

  private:
    const RuleDef& rule_;
    std::vector<Finding>& out_;
};

// Rule tables of each group, in registry order.
const std::vector<RuleDef>& a11y_rules();
const std::vector<RuleDef>& complexity_rules();
const std::vector<RuleDef>& correctness_rules();
const std::vector<RuleDef>& nursery_rules();
const std::vector<RuleDef>& style_rules();
const std::vector<RuleDef>& suspicious_rules();
const std::vector<RuleDef>& syntax_rules();

// The whole registry, flattened: categories, then groups, then rules.
const std::vector<const RuleDef*>& all_rules();

// Helpers shared by rules.
bool is_string_literal(const Tree& tree, NodeId id);
std::string_view string_value(const Tree& tree, NodeId id); // without the quotes
// Whether a statement always leaves its statement list (return, throw, break, continue, or a
// block or if/else whose every path does). Statements nested more than `depth` levels deep are
// taken not to (so a rule built on it reports nothing there).
bool always_exits(const Tree& tree, NodeId stmt, int depth = 200);
// A node's text without blanks, tabs and line breaks, for comparing two expressions.
std::string squeeze(std::string_view s);
// An edit that removes a node together with the white space after it on its line.
TextEdit remove_node(const Tree& tree, NodeId id);

} // namespace vor::jsts_lint
