#pragma once
// The streaming chat-completions client: one POST per request, the answer read as
// server-sent-event lines, every piece handed to a callback as it arrives.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vor/result.hpp"

namespace vor::assist::provider {

struct ChatMessage {
    std::string role;
    std::string content;
};

struct ChatRequest {
    std::string model;
    std::vector<ChatMessage> messages;
    float temperature = 0.2f;
};

class AssistError {
  public:
    enum class Kind : std::uint8_t { Unreachable, Http, Read, Cancelled };

    static AssistError unreachable(std::string description) {
        return {Kind::Unreachable, 0, std::move(description)};
    }
    static AssistError http(std::uint16_t status, std::string body) {
        return {Kind::Http, status, std::move(body)};
    }
    static AssistError read(std::string description) {
        return {Kind::Read, 0, std::move(description)};
    }
    static AssistError cancelled() { return {Kind::Cancelled, 0, {}}; }

    Kind kind() const { return kind_; }
    std::uint16_t status() const { return status_; }
    // The failure's description (Unreachable, Read) or the untrimmed response body (Http).
    const std::string& text() const { return text_; }

    // "cannot reach the model backend: {}", "model backend returned HTTP {}: {}" (or without
    // the body when it is blank), "cannot read the model response: {}", "cancelled".
    std::string display() const;

  private:
    AssistError(Kind kind, std::uint16_t status, std::string text)
        : kind_(kind), status_(status), text_(std::move(text)) {}
    Kind kind_;
    std::uint16_t status_;
    std::string text_;
};

// Most bytes of one line of the event stream (without its line break), and of a whole answer
// (its pieces together); past either the request ends with a Read error that says which.
inline constexpr std::size_t max_line_bytes = std::size_t{1} << 20;
inline constexpr std::size_t max_answer_bytes = std::size_t{16} << 20;

using ChunkFn = std::function<void(const std::string& piece)>;
// Set by another thread to stop a request; read between received lines.
using CancelFlag = std::atomic<bool>;

class Provider {
  public:
    virtual ~Provider() = default;
    virtual vor::Result<std::string, AssistError>
    chat_stream(const ChatRequest& request, const ChunkFn& on_chunk, const CancelFlag* cancel) = 0;
};

class OpenAiProvider final : public Provider {
  public:
    OpenAiProvider(std::string base_url, std::string api_key)
        : base_url(std::move(base_url)), api_key(std::move(api_key)) {}

    // Blocks until the answer has ended; returns the whole answer (the concatenated pieces).
    vor::Result<std::string, AssistError> chat_stream(const ChatRequest& request,
                                                      const ChunkFn& on_chunk,
                                                      const CancelFlag* cancel) override;

    std::string base_url;
    std::string api_key;

  private:
    vor::Result<std::string, AssistError>
    stream_answer(const ChatRequest& request, const ChunkFn& on_chunk, const CancelFlag* cancel);
};

// "{base_url without trailing slashes}/chat/completions".
std::string endpoint(std::string_view base_url);
// The request body: {"model","messages","temperature","stream":true}, compact.
std::string request_body(const ChatRequest& request);
// The piece carried by one "data:" line of the answer, if any.
std::optional<std::string> sse_line_content(std::string_view line);

namespace test_hooks {
// Replaces the built-in root certificates (PEM) for the requests that follow; nullopt
// restores them. For tests that run a TLS server with a certificate authority of their own.
void set_trusted_roots(std::optional<std::string> pem);
// How long a cancelled request may still wait on a silent server before it gives up.
inline constexpr int cancel_grace_ms = 250;
} // namespace test_hooks

} // namespace vor::assist::provider
