#pragma once
// Internal interface between the engine and its rule families.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tokenizer.hpp"
#include "vor/python_lint.hpp"

namespace vor::python_lint::detail {

// Collects findings of enabled rules.
class Sink {
  public:
    Sink(const Settings& settings, std::vector<Finding>& out) : settings_(settings), out_(out) {}
    // Whether the rule with this code is enabled.
    bool on(std::string_view code) const;
    void report(std::string_view code, std::size_t start, std::size_t end, std::string message,
                std::optional<Fix> fix = std::nullopt);
    const Settings& settings() const { return settings_; }

  private:
    const Settings& settings_;
    std::vector<Finding>& out_;
};

// A safe fix of one edit.
Fix edit_fix(std::size_t start, std::size_t end, std::string content,
             Applicability applicability = Applicability::Safe);

// The E and W rules (pycodestyle's checks), over the tokens.
void check_style(std::string_view text, const Lines& lines, const Tokenized& tokens, Sink& sink);

// Syntax errors and the F rules (pyflakes' checks), over the tree-sitter-python tree.
// `syntax_only` skips the F rules.
void check_tree(std::string_view text, Sink& sink, bool syntax_only);

} // namespace vor::python_lint::detail
