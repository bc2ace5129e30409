#pragma once
// The Python lint engine: a rule catalogue with the community's codes (E and W as pycodestyle
// defines them, F as pyflakes defines them), settings with enabled and fixable rule sets, lint
// of one text honouring "# noqa" comments, and lint with repeated passes of safe fixes.
//
// Positions are byte offsets into the text; LineIndex turns them into 1-based rows and
// character columns. Syntax errors come from the tree-sitter-python parse as findings with the
// lint id "invalid-syntax".
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vor/lint_limits.hpp"
#include "vor/result.hpp"

namespace vor::python_lint {

enum class RuleStatus : std::uint8_t { Stable, Preview, Deprecated, Removed };
enum class Level : std::uint8_t { Info, Warning, Error, Fatal };
// How far a fix may be trusted: only Safe fixes are applied by the fix passes.
enum class Applicability : std::uint8_t { DisplayOnly, Unsafe, Safe };

using RuleId = std::uint16_t;
inline constexpr std::size_t max_rules = 192;

struct Rule {
    std::string_view code; // "E501"
    std::string_view name; // "line-too-long"
    RuleStatus status;
    bool fixable; // whether the rule ever offers a fix
};

// The whole catalogue, in code order; a rule's RuleId is its index here.
std::span<const Rule> rules();
const Rule& rule(RuleId id);
std::optional<RuleId> rule_by_code(std::string_view code);

// The style family (codes beginning with E or W). With `preview`, preview rules are listed too.
std::vector<RuleId> style_rules(bool preview);

class RuleSet {
  public:
    void add(RuleId id) { bits_.set(id); }
    void remove(RuleId id) { bits_.reset(id); }
    bool contains(RuleId id) const { return bits_.test(id); }
    bool empty() const { return bits_.none(); }
    std::vector<RuleId> ids() const;

  private:
    std::bitset<max_rules> bits_;
};

struct Settings {
    RuleSet enabled;
    RuleSet fixable;
    std::size_t line_length = 88;              // the general line length
    std::size_t line_too_long_limit = 88;      // E501's limit, in characters
    std::optional<std::size_t> doc_line_limit; // W505's limit; W505 never reports without one

    // Enabled: E4, E7, E9 and F. Fixable: every rule.
    static Settings defaults();
};

struct TextRange {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const TextRange&) const = default;
};

struct Edit {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string content;
    bool operator==(const Edit&) const = default;
};

struct Fix {
    Applicability applicability = Applicability::Safe;
    std::vector<Edit> edits; // non-overlapping, in text order
};

struct Finding {
    std::optional<TextRange> range;
    std::optional<RuleId> rule; // none for findings that are not rule findings
    std::string lint_id;        // "invalid-syntax" for syntax errors; empty for rule findings
    std::string message;        // one line, without the code
    Level level = Level::Error;
    std::optional<Fix> fix;

    // The rule's code, or the lint id.
    std::string_view code() const {
        return rule ? python_lint::rule(*rule).code : std::string_view(lint_id);
    }
};

inline constexpr std::string_view invalid_syntax = "invalid-syntax";

// Lints one text as a regular Python module. Findings come in text order. Work on recent texts
// is kept: a text that differs a little from one of them is parsed again only where it changed,
// and the findings of its unchanged logical lines are found again without checking them.
std::vector<Finding> lint(std::string_view source, const Settings& settings);

// What one lint may cost. Past its deadline, or where its large arrays (tokens, the tree's copy,
// findings) would take more than `memory` bytes, it stops: the findings are then those of the
// parts it checked, without those that need the whole text (unused and undefined names).
struct Limits {
    const vor::lint_limits::Deadline* deadline = nullptr;
    std::size_t memory = SIZE_MAX;
    // Only the first findings in text order are kept (the others are dropped as they come).
    std::size_t max_findings = SIZE_MAX;
};
struct LintResult {
    std::vector<Finding> findings;
    bool complete = true;   // false when the limits stopped it
    std::size_t memory = 0; // what it took of its memory (as far as it counts)
};
LintResult lint(std::string_view source, const Settings& settings, const Limits& limits);
// Forgets that work (the next lint starts from nothing, as a first one).
void forget_recent_trees();

struct FixOutcome {
    std::string source;                                       // the text after every pass
    std::vector<std::pair<std::string, std::size_t>> applied; // per rule code, in code order
    std::vector<Finding> remaining;                           // findings of the final text
    bool complete = true; // false when the limits ended the passes early
};

// Lints with repeated passes of the safe fixes of enabled, fixable, unsuppressed rules until a
// pass changes nothing (at most `max_fix_passes`). A pass whose result would hold more syntax
// errors than its input is undone and ends the passes; so is a pass that the limits stopped
// (the text is then the one after the passes before it), and a pass starts only while what the
// last one took is left of the memory. Fails only on text that is not UTF-8.
inline constexpr int max_fix_passes = 10;
vor::Result<FixOutcome> lint_fix(std::string_view source, const Settings& settings,
                                 const Limits& limits = {});

// Byte offset -> 1-based row and 1-based character column.
class LineIndex {
  public:
    explicit LineIndex(std::string_view text);
    struct Location {
        std::size_t row = 1;
        std::size_t column = 1;
        bool operator==(const Location&) const = default;
    };
    Location locate(std::size_t offset) const;

  private:
    std::string_view text_;
    std::vector<std::size_t> starts_;
};

} // namespace vor::python_lint
