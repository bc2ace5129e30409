#pragma once
// The lint settings: the member "lint" of the settings file ~/.vorpane/settings.json (home
// from HOME, else USERPROFILE). The file may hold other members, written by other programs;
// they are kept, in their order, when the lint settings are saved.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vor/json.hpp"
#include "vor/result.hpp"

namespace vor::diag {

// The settings as the diagnostics use them; loaded afresh for every request.
struct LintConfig {
    std::optional<std::uint64_t> line_length; // "lineLength", clamped into 40..500
    std::vector<std::string> disabled;        // "disabled": codes or code prefixes, trimmed
    std::vector<std::string> style_off_langs; // "styleOffLangs": language display names

    // Reads the settings file; every failure on the way gives the defaults.
    static LintConfig load();
    // The settings held by a "lint" value (defaults for anything unusable).
    static LintConfig from_value(const vor::json::Json& lint);

    // Whether a finding is switched off: its code (the message up to its first ":", ASCII
    // letters and digits only) starts with an entry of `disabled`.
    bool suppresses(std::string_view message) const;
};

// The member "lint" of the settings file as it stands (any JSON type); an empty object when
// there is no file, no such member, or the file cannot be read as a JSON object.
vor::json::Json lint_config_value();

// Stores `cfg` as the member "lint", keeping every other member in place. The file is
// replaced whole by the program's one file writer (vor::file::replace_file: written beside it,
// then renamed over it; through a symbolic link, the file it points to). A file whose content is
// not a JSON object is left untouched and the save fails.
vor::Result<vor::Unit> save_lint_config(const vor::json::Json& cfg);

} // namespace vor::diag
