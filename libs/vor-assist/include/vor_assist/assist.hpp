#pragma once
// The library's entry point: settings and action in, streamed answer out.
#include <string>
#include <string_view>

#include "vor_assist/actions.hpp"
#include "vor_assist/config.hpp"
#include "vor_assist/provider.hpp"

namespace vor::assist {

using provider::AssistError;

// Builds the two messages for `action` and streams the model's answer. Pieces go to
// `on_chunk` as they arrive; `cancel` (may be null) stops the request between lines.
vor::Result<std::string, AssistError>
run_action(const config::AssistConfig& config, AssistAction action, std::string_view language,
           std::string_view code, std::string_view context, std::string_view instruction,
           const provider::ChunkFn& on_chunk, const provider::CancelFlag* cancel);

} // namespace vor::assist
