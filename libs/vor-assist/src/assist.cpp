/*
 * Runs one assistant request: the configured model, temperature and the two action messages go to
 * a new OpenAiProvider built from the configured address and key, whose streamed result is
 * returned unchanged.
 */
#include "vor_assist/assist.hpp"

namespace vor::assist {

vor::Result<std::string, AssistError>
run_action(const config::AssistConfig& config, AssistAction action, std::string_view language,
           std::string_view code, std::string_view context, std::string_view instruction,
           const provider::ChunkFn& on_chunk, const provider::CancelFlag* cancel) {
    provider::OpenAiProvider backend(config.base_url, config.api_key);
    provider::ChatRequest request;
    request.model = config.model;
    request.messages = actions::build_messages(action, language, code, context, instruction);
    request.temperature = config.temperature;
    return backend.chat_stream(request, on_chunk, cancel);
}

} // namespace vor::assist
