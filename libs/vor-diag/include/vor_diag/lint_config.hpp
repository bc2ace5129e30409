#pragma once
// The user's lint settings: the "lint" member of ~/.vorpane/settings.json, read afresh for every
// diagnostics, style or fix request.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vor/json.hpp"
#include "vor/result.hpp"

namespace vor_diag {

struct LintConfig {
    std::optional<std::uint64_t> line_length; // clamped into 40..500
    std::vector<std::string> disabled;        // rule codes or code prefixes, trimmed, non-empty
    std::vector<std::string> style_off_langs; // language display names

    // Reads the settings file; never fails (defaults on any problem).
    static LintConfig load();
    // True when the code leading `message` (the text before its first ':') is switched off.
    bool suppresses(std::string_view message) const;
};

// The "lint" member as stored (an empty object when there is none).
vor::json::Json lint_config_value();
// Stores `cfg` as the "lint" member, keeping every other member of the file.
vor::Result<vor::Unit> save_lint_config(const vor::json::Json& cfg);

} // namespace vor_diag
