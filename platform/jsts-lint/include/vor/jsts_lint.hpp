#pragma once
// A JavaScript/TypeScript lint engine on tree-sitter: parsing into a lossless tree with parse
// diagnostics, a rule registry walked by category, group and rule, an analyzer that reports
// signals (a diagnostic and code actions) through a callback that can stop the run, the
// engine's own suppression comments, and mutations that print back to the whole new text.
//
// Suppression comments: `// vorpane-allow NAME[, NAME...][: reason]` (or the same inside
// /* */), where NAME is a group ("style") or a group and a rule ("style/noVar"), optionally
// prefixed by "lint/". A comment alone on its line covers the next line; a comment after code
// covers its own line.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vor/lint_limits.hpp"

namespace vor::jsts_lint {

// ---- Parsing -------------------------------------------------------------------------------

enum class SourceKind {
    TypeScript,    // TypeScript module
    TypeScriptJsx, // TypeScript module with JSX
    JavaScriptJsx, // JavaScript module with JSX
    JavaScript,    // JavaScript module; JSX is a parse error
};

struct TextRange {
    std::uint32_t start = 0; // bytes
    std::uint32_t end = 0;
    bool operator==(const TextRange&) const = default;
};

struct ParseDiagnostic {
    std::string message;
    TextRange range;
};

class Tree; // the flattened syntax tree (internal)

// One parsed text. Holds its source: the tree is lossless, so printing gives the text back.
// Parsing keeps the trees of a few recent texts: a text that differs a little from one of them
// is parsed again only where it changed, and the unchanged parts of the tree are copied.
class Parsed {
  public:
    // Within `allowance` (vor/lint_limits.hpp): a parse that meets its deadline, or whose tree
    // and the tree's copy would take more memory, ends as a text that could not be parsed.
    static Parsed parse(std::string_view text, SourceKind kind,
                        vor::lint_limits::Allowance allowance = {});
    // Forgets the recent trees (so that the next parse starts from nothing, as a first one),
    // and returns when the trees of earlier parses are deleted.
    static void forget_recent();
    Parsed(Parsed&&) noexcept;
    Parsed& operator=(Parsed&&) noexcept;
    ~Parsed();

    const std::string& text() const;
    SourceKind kind() const;
    // The byte offset where each line of the text starts.
    const std::vector<std::uint32_t>& line_starts() const;
    // Error nodes, missing nodes and (for plain JavaScript) JSX, in text order.
    const std::vector<ParseDiagnostic>& diagnostics() const;
    const Tree& tree() const;
    // What the parse took of memory: tree-sitter's tree and the tree's copy.
    std::size_t memory() const;

  private:
    explicit Parsed(std::shared_ptr<const Tree> tree);
    std::shared_ptr<const Tree> tree_; // shared with the cache of recent trees
};

// ---- Registry ------------------------------------------------------------------------------

enum class Category {
    Lint,   // "lint/{group}/{rule}"
    Syntax, // checks of the language's static rules beyond what the grammar enforces
    Assist, // refactoring actions without a diagnostic
};

// What a rule needs besides the syntax tree; a run must provide it.
enum class Service : std::uint8_t {
    SemanticModel = 1, // scopes, declarations and references (built by the analyzer)
    AriaRoles = 2,
    AriaProperties = 4,
    SourceKind = 8,
};

struct RuleMeta {
    Category category = Category::Lint;
    std::string_view group;
    std::string_view name;
    bool recommended = false;
    std::string_view summary;
    std::uint8_t services = 0; // Service bits
};

// Walks the registry; return false from visit_category or visit_group to skip it.
class RegistryVisitor {
  public:
    virtual ~RegistryVisitor() = default;
    virtual bool visit_category(Category) { return true; }
    virtual bool visit_group(Category, std::string_view /*group*/) { return true; }
    virtual void visit_rule(const RuleMeta& rule) = 0;
};

// Every category, group and rule in registry order.
void visit_registry(RegistryVisitor& visitor);

// ---- Services ------------------------------------------------------------------------------

// The WAI-ARIA tables (1.2): concrete roles, and states and properties.
class AriaRoles {
  public:
    static const AriaRoles& standard();
    bool is_role(std::string_view name) const;
};
class AriaProperties {
  public:
    static const AriaProperties& standard();
    bool is_property(std::string_view name) const; // e.g. "aria-label"
};

struct Services {
    const AriaRoles* aria_roles = nullptr;
    const AriaProperties* aria_properties = nullptr;
    std::optional<SourceKind> source_kind;
};

// ---- Analysis ------------------------------------------------------------------------------

// A group (empty rule) or one rule of it.
struct RuleName {
    std::string_view group;
    std::string_view rule;
    bool operator==(const RuleName&) const = default;
};

struct AnalysisFilter {
    std::vector<Category> categories = {Category::Lint};
    std::vector<RuleName> enabled; // empty: the recommended rules of the chosen categories
    std::vector<RuleName> disabled;
    std::optional<TextRange> range; // only signals starting inside it
};

// Per-rule options do not exist yet. A run stops where it stands once `deadline` (if any) has
// passed: the signals so far are all it reports.
struct AnalyzerOptions {
    const vor::lint_limits::Deadline* deadline = nullptr;
};

enum class Applicability {
    Always,         // safe: always correct to apply
    MaybeIncorrect, // may change behaviour; for a person to decide
};

struct TextEdit {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::string text;
    bool operator==(const TextEdit&) const = default;
};

// A set of non-overlapping byte edits of the analysed text.
struct Mutation {
    std::vector<TextEdit> edits;
    // The whole text with the edits applied.
    std::string commit(std::string_view text) const;
};

struct CodeAction {
    std::string category; // "quickfix.lint" or "quickfix.suppressRule"
    Applicability applicability = Applicability::Always;
    std::optional<RuleName> rule;
    std::string message;
    Mutation mutation;
};

struct SignalDiagnostic {
    std::optional<std::string> category; // "lint/{group}/{rule}"
    std::string description;
    std::optional<TextRange> range;
};

struct Signal {
    std::optional<SignalDiagnostic> diagnostic;
    std::vector<CodeAction> actions;
};

enum class Flow { Continue, Break };

// A run prepared for a filter and services. Fails with one message per problem: a rule the
// registry lacks, or a rule whose service is missing.
class Analyzer {
  public:
    struct Errors {
        std::vector<std::string> messages;
    };
    static std::optional<Analyzer> prepare(const AnalysisFilter& filter, const Services& services,
                                           Errors* errors = nullptr);

    // Runs the chosen rules over the tree, calling `on_signal` once per signal in text order
    // (rules in registry order at each node) until it answers Break. Signals silenced by a
    // suppression comment are not reported.
    void run(const Parsed& parsed, const AnalyzerOptions& options,
             const std::function<Flow(const Signal&)>& on_signal) const;

    std::size_t rule_count() const { return rules_.size(); }

  private:
    std::vector<std::uint16_t> rules_; // indexes into the registry's rule table
    Services services_;
    std::optional<TextRange> range_;
};

// The suppression comment's names, if the comment is one (for tests and tools).
std::optional<std::vector<RuleName>> parse_suppression_comment(std::string_view comment);

} // namespace vor::jsts_lint
