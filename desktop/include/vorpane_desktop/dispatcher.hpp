#pragma once
// The invoke handler: one call (command name, JSON arguments) in, one JSON answer or error text
// out. No window code here; the shell and the test tools only carry calls and answers.
#include <cstdint>
#include <functional>
#include <string_view>

#include "vor/json.hpp"
#include "vor/result.hpp"

namespace vor::desktop {

using Json = vor::json::Json;
// A command's answer: a JSON value, or an error text that rejects the caller's promise.
using Answer = vor::Result<Json>;
using AnswerFn = std::function<void(Answer)>;

// What the host (window shell, test tool) lends the dispatcher.
struct Host {
    // Runs `job` on a worker thread of a pool that grows when all workers are busy.
    std::function<void(std::function<void()>)> spawn;
    // Sends `event` on the channel the page passed as {"__channel__": id}. Any thread.
    std::function<void(std::uint64_t channel, Json event)> emit;
};

// Handles one call. Returns false when `command` names no command (nothing is answered then).
// Synchronous commands answer before returning; the long ones (the lint and assistant work, and
// format_document) answer later, from a worker thread, and analyze and analyze_rows from the
// analysis worker (a rejection of their arguments is answered before returning). Every call that
// returns true is answered exactly once.
bool invoke(const Host& host, std::string_view command, const Json& args, AnswerFn answer);

// invoke, rejecting an unknown name with "Command {} not found".
void dispatch(const Host& host, std::string_view command, const Json& args, AnswerFn answer);

// Writes an answer for the wire: compact JSON of the value, or the error as a JSON string.
std::string answer_text(const Answer& answer);

} // namespace vor::desktop
