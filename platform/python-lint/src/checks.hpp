#pragma once
// Internal interface between the engine and its rule families: the sink that collects findings
// of enabled rules, and the kinds of check a rule's row can name.
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "tokenizer.hpp"
#include "vor/python_lint.hpp"

namespace vor::python_lint::detail {

// Collects findings of enabled rules, and keeps the account of the lint's limits.
class Sink {
  public:
    Sink(const Settings& settings, std::vector<Finding>& out, const Limits& limits = {})
        : settings_(settings), out_(out), limits_(limits) {}
    bool on(RuleId id) const { return settings_.enabled.contains(id); }
    // Drops the finding when the rule is not enabled.
    void report(RuleId id, std::size_t start, std::size_t end, std::string message,
                std::optional<Fix> fix = std::nullopt);
    // A syntax error ("invalid-syntax"), whatever the settings.
    void syntax_error(std::size_t start, std::size_t end, std::string message);
    const Settings& settings() const { return settings_; }
    // A finding found earlier for the same input (kept by a cache).
    void replay(Finding f);
    // Rule findings that `suppressed` (the text's "# noqa" comments) covers are dropped as they
    // come.
    void suppress(std::function<bool(const Finding&)> suppressed) {
        suppressed_ = std::move(suppressed);
    }
    // While set, every rule finding reported is also copied to `raw`, before it is dropped or
    // suppressed (for the cache of findings).
    void capture(std::vector<Finding>* raw) { raw_ = raw; }
    // Removes the rule findings so far whose rule `drop` names.
    template <class F> void drop_rules(F&& drop) {
        auto gone = [&](const Finding& f) { return f.rule && drop(*f.rule); };
        out_.erase(std::remove_if(out_.begin(), out_.end(), gone), out_.end());
        std::erase_if(kept_, [&](const Kept& k) { return gone(k.finding); });
        std::make_heap(kept_.begin(), kept_.end());
    }
    // The findings, in text order (those at one offset in the order they came), into the list.
    void finish();

    // ---- the limits ----

    // Whether the lint has stopped (its deadline passed, or its memory ran out).
    bool stopped() const { return stopped_; }
    // Stops the lint when its deadline has passed; looks at the clock every so many calls.
    bool out_of_time() {
        if (!stopped_ && limits_.deadline && clock_calls_++ % 64 == 0 &&
            limits_.deadline->expired())
            stopped_ = true;
        return stopped_;
    }
    // Takes `bytes` of the lint's memory for as long as it runs; stops the lint (and answers
    // false) when they do not fit.
    bool take(std::size_t bytes) {
        if (!fits(bytes)) {
            stopped_ = true;
            return false;
        }
        taken_ += bytes;
        return true;
    }
    // Whether `bytes` more (for a while) fit beside what is taken; stops the lint when not.
    bool fits(std::size_t bytes) {
        if (stopped_ || bytes > limits_.memory || taken_ > limits_.memory - bytes)
            stopped_ = true;
        return !stopped_;
    }
    void stop() { stopped_ = true; }
    std::size_t memory_taken() const { return taken_; }
    // What is left of the lint's memory.
    std::size_t memory_left() const {
        return limits_.memory == SIZE_MAX ? SIZE_MAX
                                          : limits_.memory - std::min(taken_, limits_.memory);
    }
    const vor::lint_limits::Deadline* deadline() const { return limits_.deadline; }

  private:
    // Under a limit on findings: the first ones in text order, as a heap whose top is the last.
    struct Kept {
        std::size_t start;
        std::uint64_t seq;
        Finding finding;
        bool operator<(const Kept& o) const {
            return start != o.start ? start < o.start : seq < o.seq;
        }
    };
    void add(Finding f);

    const Settings& settings_;
    std::vector<Finding>& out_;
    Limits limits_;
    std::function<bool(const Finding&)> suppressed_;
    std::vector<Finding>* raw_ = nullptr;
    std::vector<Kept> kept_;
    std::uint64_t seq_ = 0, clock_calls_ = 0;
    std::size_t taken_ = 0;
    bool stopped_ = false;
};

// A safe fix of one edit.
Fix edit_fix(std::size_t start, std::size_t end, std::string content,
             Applicability applicability = Applicability::Safe);

namespace style {
class Style;
struct Logical;
} // namespace style
namespace flakes {
class NodeContext;
class Node;
class FlatTree;
} // namespace flakes

// What a rule's row runs. Several rows may name one check when one pass over the text reports
// several codes (as pycodestyle's checks do); the engine runs each named check once.
using PhysicalCheck = void (*)(style::Style&, std::size_t line);
using LogicalCheck = void (*)(style::Style&, const style::Logical&);
using NodeCheck = void (*)(flakes::NodeContext&, flakes::Node);

struct Check {
    enum class Kind : std::uint8_t {
        None,     // reported by nothing any more (a code kept so that settings stay valid)
        Physical, // one physical line at a time
        Logical,  // one logical line at a time
        Node,     // syntax nodes of the listed types, met while the names are resolved
        Names,    // the scope model itself (bindings, loads, imports)
    };
    Kind kind = Kind::None;
    PhysicalCheck physical = nullptr;
    LogicalCheck logical = nullptr;
    NodeCheck node = nullptr;
    std::array<std::string_view, 4> node_types{};
};

constexpr Check no_check() {
    return {};
}
constexpr Check physical(PhysicalCheck f) {
    Check c;
    c.kind = Check::Kind::Physical;
    c.physical = f;
    return c;
}
constexpr Check logical(LogicalCheck f) {
    Check c;
    c.kind = Check::Kind::Logical;
    c.logical = f;
    return c;
}
constexpr Check node(NodeCheck f, std::string_view t0, std::string_view t1 = {},
                     std::string_view t2 = {}, std::string_view t3 = {}) {
    Check c;
    c.kind = Check::Kind::Node;
    c.node = f;
    c.node_types = {t0, t1, t2, t3};
    return c;
}
constexpr Check names() {
    Check c;
    c.kind = Check::Kind::Names;
    return c;
}

// ---- the checks, by family ----

namespace style {
// physical.cpp
void tabs_or_spaces(Style&, std::size_t line);       // E101
void tabs_obsolete(Style&, std::size_t line);        // W191
void trailing_whitespace(Style&, std::size_t line);  // W291, W293
void trailing_blank_lines(Style&, std::size_t line); // W391, W292
// line_length.cpp
void maximum_line_length(Style&, std::size_t line); // E501
void maximum_doc_length(Style&, const Logical&);    // W505
// indentation.cpp
void indentation(Style&, const Logical&); // E111-E117
// continuation.cpp
void continued_indentation(Style&, const Logical&); // E121-E131
// whitespace.cpp
void extraneous_whitespace(Style&, const Logical&);                    // E201-E203
void whitespace_before_parameters(Style&, const Logical&);             // E211
void whitespace_around_operator(Style&, const Logical&);               // E221-E224
void missing_whitespace_around_operator(Style&, const Logical&);       // E225-E228
void missing_whitespace(Style&, const Logical&);                       // E231
void whitespace_around_comma(Style&, const Logical&);                  // E241, E242
void whitespace_around_named_parameter_equals(Style&, const Logical&); // E251, E252
void whitespace_before_comment(Style&, const Logical&);                // E261-E266
void whitespace_around_keywords(Style&, const Logical&);               // E271-E274
void missing_whitespace_after_keyword(Style&, const Logical&);         // E275
// blank_lines.cpp
void blank_lines(Style&, const Logical&); // E301-E306
// imports.cpp
void imports_on_separate_lines(Style&, const Logical&);     // E401
void module_imports_on_top_of_file(Style&, const Logical&); // E402
// statements.cpp
void explicit_line_join(Style&, const Logical&);   // E502
void compound_statements(Style&, const Logical&);  // E701-E704, E731
void bare_except(Style&, const Logical&);          // E722
void ambiguous_identifier(Style&, const Logical&); // E741-E743
// comparisons.cpp
void comparison_to_singleton(Style&, const Logical&); // E711, E712
void comparison_negative(Style&, const Logical&);     // E713, E714
void comparison_type(Style&, const Logical&);         // E721
// operators.cpp
void break_before_binary_operator(Style&, const Logical&); // W503
void break_after_binary_operator(Style&, const Logical&);  // W504
// strings.cpp
void invalid_escape_sequence(Style&, const Logical&); // W605
} // namespace style

namespace flakes {
// imports.cpp
void late_future_import(NodeContext&, Node);         // F404
void future_feature_not_defined(NodeContext&, Node); // F407
// format_strings.cpp
void percent_format(NodeContext&, Node);        // F501-F509
void string_dot_format(NodeContext&, Node);     // F521-F525
void f_string_placeholders(NodeContext&, Node); // F541
// literals.cpp
void repeated_dict_keys(NodeContext&, Node); // F601, F602
void starred_assignment(NodeContext&, Node); // F621, F622
void tuple_condition(NodeContext&, Node);    // F631, F634
// comparisons.cpp
void is_literal(NodeContext&, Node); // F632
// statements.cpp
void loop_control_outside_loop(NodeContext&, Node); // F701, F702
void outside_function(NodeContext&, Node);          // F704, F706
void default_except_not_last(NodeContext&, Node);   // F707
void duplicate_argument(NodeContext&, Node);        // F831
void raise_not_implemented(NodeContext&, Node);     // F901
} // namespace flakes

// The E and W rules, over the tokens. The findings of logical lines are kept by what they
// depend on and found again for the same input; forget_style_lines forgets them.
void check_style(std::string_view text, const Lines& lines, const Tokenized& tokens, Sink& sink);
void forget_style_lines();

// Syntax errors ("invalid-syntax") of a parsed text.
void check_syntax(std::string_view text, const flakes::FlatTree& tree, Sink& sink);

// The F rules, over the tree-sitter-python tree of the text.
void check_flakes(std::string_view text, const flakes::FlatTree& tree, Sink& sink);

} // namespace vor::python_lint::detail
