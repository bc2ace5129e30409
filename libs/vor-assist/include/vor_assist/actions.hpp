#pragma once
// The four kinds of assistant request and the two chat messages each one sends.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vor_assist/provider.hpp"

namespace vor::assist::actions {

enum class AssistAction : std::uint8_t { Explain = 0, Fix = 1, Rewrite = 2, Edit = 3 };

// "explain", "fix", "rewrite" or "edit", compared exactly; anything else is no action.
std::optional<AssistAction> action_from_kind(std::string_view kind);

// The system prompt of `action`, with the trimmed language (or "code") in its placeholder.
std::string system_prompt(AssistAction action, std::string_view language);

// The user message: instruction (except for Explain), context, then the code in a fence.
std::string user_message(AssistAction action, std::string_view code, std::string_view context,
                         std::string_view instruction);

// Exactly two messages: "system" then "user".
std::vector<provider::ChatMessage> build_messages(AssistAction action, std::string_view language,
                                                  std::string_view code, std::string_view context,
                                                  std::string_view instruction);

// Removes Unicode white space at both ends of UTF-8 text.
std::string_view trim(std::string_view text);

} // namespace vor::assist::actions

namespace vor::assist {
using actions::AssistAction;
}
