/*
 * Fixes at compile time the list of rules the linter knows and how each is run. Each row pairs a
 * Rule value with a Check built by physical, logical, node, names or no_check, and several rows
 * share one check function: E111 to E117 all use st::indentation, F501 to F509 all use
 * fl::percent_format on "binary_operator". Two static_asserts reject a table that is too long or
 * out of order, and rule_id maps a code to its row only during constant evaluation, so every
 * "..."_rule in a check becomes a plain RuleId with no run-time search.
 */
#pragma once
// The rule table: one row per rule (code, name, status, whether it offers a fix, and its check),
// in code order; a rule's RuleId is its row. Checks name rules with "E501"_rule, which is looked
// up here at compile time, so that a code missing from the table does not compile.
#include <array>
#include <cstddef>

#include "checks.hpp"

namespace vor::python_lint::detail {

// One table row; brace-initialized in rows, so its members are listed in this order.
struct RuleRow {
    // The code, the name, the RuleStatus, and whether the rule offers a fix, in that order in each
    // row.
    Rule rule;
    // How the rule is run. A node(...) row names the function and the node types it is called on;
    // rows that share a function list the same types. no_check() rows, such as E902, E999, F703
    // and W601, keep a code that nothing reports.
    Check check;
};

namespace table {
using S = RuleStatus;
namespace st = style;
namespace fl = flakes;

// E121, E123, E126, E226-E228, E241, E242, W503 and W504 flag layouts that PEP 8 allows (or that
// pycodestyle leaves off by default); they are Deprecated so that no default selection takes them.
inline constexpr RuleRow rows[] = {
    {{"E101", "mixed-spaces-and-tabs", S::Stable, false}, physical(&st::tabs_or_spaces)},
    {{"E111", "indentation-with-invalid-multiple", S::Stable, false}, logical(&st::indentation)},
    {{"E112", "no-indented-block", S::Stable, false}, logical(&st::indentation)},
    {{"E113", "unexpected-indentation", S::Stable, false}, logical(&st::indentation)},
    {{"E114", "indentation-with-invalid-multiple-comment", S::Stable, false},
     logical(&st::indentation)},
    {{"E115", "no-indented-block-comment", S::Stable, false}, logical(&st::indentation)},
    {{"E116", "unexpected-indentation-comment", S::Stable, false}, logical(&st::indentation)},
    {{"E117", "over-indented", S::Stable, false}, logical(&st::indentation)},
    {{"E121", "continuation-line-under-indented-for-hanging-indent", S::Deprecated, false},
     logical(&st::continued_indentation)},
    {{"E122", "continuation-line-missing-indentation-or-outdented", S::Stable, false},
     logical(&st::continued_indentation)},
    {{"E123", "closing-bracket-not-matching-indentation-of-opening-line", S::Deprecated, false},
     logical(&st::continued_indentation)},
    {{"E124", "closing-bracket-not-matching-visual-indentation", S::Stable, false},
     logical(&st::continued_indentation)},
    {{"E125", "continuation-line-with-same-indent-as-next-logical-line", S::Stable, false},
     logical(&st::continued_indentation)},
    {{"E126", "continuation-line-over-indented-for-hanging-indent", S::Deprecated, false},
     logical(&st::continued_indentation)},
    {{"E127", "continuation-line-over-indented-for-visual-indent", S::Stable, false},
     logical(&st::continued_indentation)},
    {{"E128", "continuation-line-under-indented-for-visual-indent", S::Stable, false},
     logical(&st::continued_indentation)},
    {{"E129", "visually-indented-line-with-same-indent-as-next-logical-line", S::Stable, false},
     logical(&st::continued_indentation)},
    {{"E131", "continuation-line-unaligned-for-hanging-indent", S::Stable, false},
     logical(&st::continued_indentation)},
    {{"E201", "whitespace-after-open-bracket", S::Stable, true},
     logical(&st::extraneous_whitespace)},
    {{"E202", "whitespace-before-close-bracket", S::Stable, true},
     logical(&st::extraneous_whitespace)},
    {{"E203", "whitespace-before-punctuation", S::Stable, true},
     logical(&st::extraneous_whitespace)},
    {{"E211", "whitespace-before-parameters", S::Stable, true},
     logical(&st::whitespace_before_parameters)},
    {{"E221", "multiple-spaces-before-operator", S::Stable, true},
     logical(&st::whitespace_around_operator)},
    {{"E222", "multiple-spaces-after-operator", S::Stable, true},
     logical(&st::whitespace_around_operator)},
    {{"E223", "tab-before-operator", S::Stable, true}, logical(&st::whitespace_around_operator)},
    {{"E224", "tab-after-operator", S::Stable, true}, logical(&st::whitespace_around_operator)},
    {{"E225", "missing-whitespace-around-operator", S::Stable, true},
     logical(&st::missing_whitespace_around_operator)},
    {{"E226", "missing-whitespace-around-arithmetic-operator", S::Deprecated, true},
     logical(&st::missing_whitespace_around_operator)},
    {{"E227", "missing-whitespace-around-bitwise-or-shift-operator", S::Deprecated, true},
     logical(&st::missing_whitespace_around_operator)},
    {{"E228", "missing-whitespace-around-modulo-operator", S::Deprecated, true},
     logical(&st::missing_whitespace_around_operator)},
    {{"E231", "missing-whitespace", S::Stable, true}, logical(&st::missing_whitespace)},
    {{"E241", "multiple-spaces-after-comma", S::Deprecated, true},
     logical(&st::whitespace_around_comma)},
    {{"E242", "tab-after-comma", S::Deprecated, true}, logical(&st::whitespace_around_comma)},
    {{"E251", "unexpected-spaces-around-keyword-parameter-equals", S::Stable, true},
     logical(&st::whitespace_around_named_parameter_equals)},
    {{"E252", "missing-whitespace-around-parameter-equals", S::Stable, true},
     logical(&st::whitespace_around_named_parameter_equals)},
    {{"E261", "too-few-spaces-before-inline-comment", S::Stable, true},
     logical(&st::whitespace_before_comment)},
    {{"E262", "no-space-after-inline-comment", S::Stable, true},
     logical(&st::whitespace_before_comment)},
    {{"E265", "no-space-after-block-comment", S::Stable, true},
     logical(&st::whitespace_before_comment)},
    {{"E266", "multiple-leading-hashes-for-block-comment", S::Stable, true},
     logical(&st::whitespace_before_comment)},
    {{"E271", "multiple-spaces-after-keyword", S::Stable, true},
     logical(&st::whitespace_around_keywords)},
    {{"E272", "multiple-spaces-before-keyword", S::Stable, true},
     logical(&st::whitespace_around_keywords)},
    {{"E273", "tab-after-keyword", S::Stable, true}, logical(&st::whitespace_around_keywords)},
    {{"E274", "tab-before-keyword", S::Stable, true}, logical(&st::whitespace_around_keywords)},
    {{"E275", "missing-whitespace-after-keyword", S::Stable, true},
     logical(&st::missing_whitespace_after_keyword)},
    {{"E301", "blank-line-between-methods", S::Stable, true}, logical(&st::blank_lines)},
    {{"E302", "blank-lines-top-level", S::Stable, true}, logical(&st::blank_lines)},
    {{"E303", "too-many-blank-lines", S::Stable, true}, logical(&st::blank_lines)},
    {{"E304", "blank-line-after-decorator", S::Stable, true}, logical(&st::blank_lines)},
    {{"E305", "blank-lines-after-function-or-class", S::Stable, true}, logical(&st::blank_lines)},
    {{"E306", "blank-lines-before-nested-definition", S::Stable, true}, logical(&st::blank_lines)},
    {{"E401", "multiple-imports-on-one-line", S::Stable, true},
     logical(&st::imports_on_separate_lines)},
    {{"E402", "module-import-not-at-top-of-file", S::Stable, false},
     logical(&st::module_imports_on_top_of_file)},
    {{"E501", "line-too-long", S::Stable, false}, physical(&st::maximum_line_length)},
    {{"E502", "redundant-backslash", S::Stable, true}, logical(&st::explicit_line_join)},
    {{"E701", "multiple-statements-on-one-line-colon", S::Stable, false},
     logical(&st::compound_statements)},
    {{"E702", "multiple-statements-on-one-line-semicolon", S::Stable, false},
     logical(&st::compound_statements)},
    {{"E703", "useless-semicolon", S::Stable, true}, logical(&st::compound_statements)},
    {{"E704", "multiple-statements-on-one-line-def", S::Preview, false},
     logical(&st::compound_statements)},
    {{"E711", "none-comparison", S::Stable, true}, logical(&st::comparison_to_singleton)},
    {{"E712", "true-false-comparison", S::Stable, true}, logical(&st::comparison_to_singleton)},
    {{"E713", "not-in-test", S::Stable, true}, logical(&st::comparison_negative)},
    {{"E714", "not-is-test", S::Stable, true}, logical(&st::comparison_negative)},
    {{"E721", "type-comparison", S::Stable, false}, logical(&st::comparison_type)},
    {{"E722", "bare-except", S::Stable, false}, logical(&st::bare_except)},
    {{"E731", "lambda-assignment", S::Stable, false}, logical(&st::compound_statements)},
    {{"E741", "ambiguous-variable-name", S::Stable, false}, logical(&st::ambiguous_identifier)},
    {{"E742", "ambiguous-class-name", S::Stable, false}, logical(&st::ambiguous_identifier)},
    {{"E743", "ambiguous-function-name", S::Stable, false}, logical(&st::ambiguous_identifier)},
    // A text in memory cannot fail to be read.
    {{"E902", "io-error", S::Stable, false}, no_check()},
    {{"E999", "syntax-error", S::Removed, false}, no_check()},
    {{"F401", "unused-import", S::Stable, true}, names()},
    {{"F402", "import-shadowed-by-loop-var", S::Stable, false}, names()},
    {{"F403", "undefined-local-with-import-star", S::Stable, false}, names()},
    {{"F404", "late-future-import", S::Stable, false},
     node(&fl::late_future_import, "future_import_statement")},
    {{"F405", "import-star-usage", S::Stable, false}, names()},
    {{"F406", "import-star-not-permitted", S::Stable, false}, names()},
    {{"F407", "future-feature-not-defined", S::Stable, false},
     node(&fl::future_feature_not_defined, "future_import_statement")},
    {{"F501", "percent-format-invalid-format", S::Stable, false},
     node(&fl::percent_format, "binary_operator")},
    {{"F502", "percent-format-expected-mapping", S::Stable, false},
     node(&fl::percent_format, "binary_operator")},
    {{"F503", "percent-format-expected-sequence", S::Stable, false},
     node(&fl::percent_format, "binary_operator")},
    {{"F504", "percent-format-extra-named-arguments", S::Stable, false},
     node(&fl::percent_format, "binary_operator")},
    {{"F505", "percent-format-missing-argument", S::Stable, false},
     node(&fl::percent_format, "binary_operator")},
    {{"F506", "percent-format-mixed-positional-and-named", S::Stable, false},
     node(&fl::percent_format, "binary_operator")},
    {{"F507", "percent-format-positional-count-mismatch", S::Stable, false},
     node(&fl::percent_format, "binary_operator")},
    {{"F508", "percent-format-star-requires-sequence", S::Stable, false},
     node(&fl::percent_format, "binary_operator")},
    {{"F509", "percent-format-unsupported-format-character", S::Stable, false},
     node(&fl::percent_format, "binary_operator")},
    {{"F521", "string-dot-format-invalid-format", S::Stable, false},
     node(&fl::string_dot_format, "call")},
    {{"F522", "string-dot-format-extra-named-arguments", S::Stable, false},
     node(&fl::string_dot_format, "call")},
    {{"F523", "string-dot-format-extra-positional-arguments", S::Stable, false},
     node(&fl::string_dot_format, "call")},
    {{"F524", "string-dot-format-missing-argument", S::Stable, false},
     node(&fl::string_dot_format, "call")},
    {{"F525", "string-dot-format-mixing-automatic", S::Stable, false},
     node(&fl::string_dot_format, "call")},
    {{"F541", "f-string-missing-placeholders", S::Stable, true},
     node(&fl::f_string_placeholders, "string", "concatenated_string")},
    {{"F601", "multi-value-repeated-key-literal", S::Stable, false},
     node(&fl::repeated_dict_keys, "dictionary")},
    {{"F602", "multi-value-repeated-key-variable", S::Stable, false},
     node(&fl::repeated_dict_keys, "dictionary")},
    {{"F621", "too-many-expressions-in-starred-assignment", S::Stable, false},
     node(&fl::starred_assignment, "pattern_list", "tuple_pattern", "list_pattern")},
    {{"F622", "two-starred-expressions", S::Stable, false},
     node(&fl::starred_assignment, "pattern_list", "tuple_pattern", "list_pattern")},
    {{"F631", "assert-tuple", S::Stable, false},
     node(&fl::tuple_condition, "assert_statement", "if_statement", "elif_clause",
          "conditional_expression")},
    {{"F632", "is-literal", S::Stable, true}, node(&fl::is_literal, "comparison_operator")},
    {{"F633", "invalid-print-syntax", S::Stable, false}, names()},
    {{"F634", "if-tuple", S::Stable, false},
     node(&fl::tuple_condition, "assert_statement", "if_statement", "elif_clause",
          "conditional_expression")},
    {{"F701", "break-outside-loop", S::Stable, false},
     node(&fl::loop_control_outside_loop, "break_statement", "continue_statement")},
    {{"F702", "continue-outside-loop", S::Stable, false},
     node(&fl::loop_control_outside_loop, "break_statement", "continue_statement")},
    // Allowed since Python 3.8.
    {{"F703", "continue-in-finally", S::Removed, false}, no_check()},
    {{"F704", "yield-outside-function", S::Stable, false},
     node(&fl::outside_function, "yield", "await", "return_statement")},
    {{"F706", "return-outside-function", S::Stable, false},
     node(&fl::outside_function, "yield", "await", "return_statement")},
    {{"F707", "default-except-not-last", S::Stable, false},
     node(&fl::default_except_not_last, "try_statement")},
    {{"F722", "forward-annotation-syntax-error", S::Stable, false}, names()},
    {{"F723", "type-comment-syntax-error", S::Stable, false}, names()},
    {{"F811", "redefined-while-unused", S::Stable, false}, names()},
    {{"F821", "undefined-name", S::Stable, false}, names()},
    {{"F822", "undefined-export", S::Stable, false}, names()},
    {{"F823", "undefined-local", S::Stable, false}, names()},
    {{"F831", "duplicate-argument", S::Stable, false},
     node(&fl::duplicate_argument, "function_definition", "lambda")},
    {{"F841", "unused-variable", S::Stable, false}, names()},
    {{"F901", "raise-not-implemented", S::Stable, false},
     node(&fl::raise_not_implemented, "raise_statement")},
    {{"W191", "tab-indentation", S::Stable, false}, physical(&st::tabs_obsolete)},
    {{"W291", "trailing-whitespace", S::Stable, true}, physical(&st::trailing_whitespace)},
    {{"W292", "missing-newline-at-end-of-file", S::Stable, true},
     physical(&st::trailing_blank_lines)},
    {{"W293", "blank-line-with-whitespace", S::Stable, true}, physical(&st::trailing_whitespace)},
    {{"W391", "too-many-newlines-at-end-of-file", S::Stable, true},
     physical(&st::trailing_blank_lines)},
    {{"W503", "line-break-before-binary-operator", S::Deprecated, false},
     logical(&st::break_before_binary_operator)},
    {{"W504", "line-break-after-binary-operator", S::Deprecated, false},
     logical(&st::break_after_binary_operator)},
    {{"W505", "doc-line-too-long", S::Stable, false}, logical(&st::maximum_doc_length)},
    // W601-W604 and W606: codes kept so that settings naming them stay valid; nothing
    // reports them any more.
    {{"W601", "has-key", S::Removed, false}, no_check()},
    {{"W602", "deprecated-raise", S::Removed, false}, no_check()},
    {{"W603", "not-equal-operator", S::Removed, false}, no_check()},
    {{"W604", "backticks", S::Removed, false}, no_check()},
    {{"W605", "invalid-escape-sequence", S::Stable, true}, logical(&st::invalid_escape_sequence)},
    {{"W606", "async-await-keywords", S::Removed, false}, no_check()},
};
} // namespace table

// Valid RuleIds run from 0 to rule_count - 1, one per row.
inline constexpr std::size_t rule_count = std::size(table::rows);
// Adding rows past max_rules stops the build here instead of overflowing whatever is sized by it.
static_assert(rule_count <= max_rules);

// Compares each row's code with the one before it using strict less-than, so both a code out of
// order and a code listed twice (equal neighbours fail !(a < b)) make the static_assert below
// fail.
constexpr bool in_code_order() {
    for (std::size_t i = 1; i < rule_count; ++i)
        if (!(table::rows[i - 1].rule.code < table::rows[i].rule.code))
            return false;
    return true;
}
static_assert(in_code_order(), "rows are in code order, each code once");

// A linear scan, which costs nothing at run time because consteval forces it into constant
// evaluation. The row number is the id: "E101" gives 0 and "E111" gives 1, since they are the
// first two rows.
consteval RuleId rule_id(std::string_view code) {
    for (std::size_t i = 0; i < rule_count; ++i)
        if (table::rows[i].rule.code == code)
            return static_cast<RuleId>(i);
    throw "no rule has this code"; // not a constant expression: the call does not compile
}

// Checks write "E501"_rule.
consteval RuleId operator""_rule(const char* code, std::size_t size) {
    // The string literal operator receives the characters without their terminating null, so the
    // view is exactly the code: "E501"_rule looks up "E501". Being consteval, every use is
    // resolved while compiling.
    return rule_id(std::string_view(code, size));
}

} // namespace vor::python_lint::detail
