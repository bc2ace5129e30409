#pragma once
// From query capture names to the nine style roles: a capture name first matches one of
// HIGHLIGHT_NAMES (by the whole-text or the incremental rule), then role_for maps that name.
#include <cstdint>
#include <optional>
#include <string_view>

#include "vor_core/render.hpp"

namespace vor::syntax::roles {

using vor::core::render::StyleRole;

// By text prefix or exact name; anything unknown is Plain.
StyleRole role_for(std::string_view name);

// Whole-text rule: the recognised name whose every dot-separated part occurs among the
// capture's parts, with the most parts; the earlier name on a tie.
std::optional<std::uint32_t> match_whole_text(std::string_view capture_name);

// Incremental rule: parts compared pairwise from the first until either name runs out; no
// differing pair accepts the name, scored by the pairs compared; the first highest score wins.
std::optional<std::uint32_t> match_incremental(std::string_view capture_name);

} // namespace vor::syntax::roles
