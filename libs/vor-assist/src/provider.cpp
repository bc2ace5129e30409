/*
 * Sends one streaming chat-completions request with libcurl and follows redirects itself.
 * stream_answer makes a fresh easy handle for each hop, points its header and body callbacks at an
 * Exchange, and runs it through perform, which polls so that a cancel flag is looked at between
 * waits. At the end of the headers Exchange decides whether the body is an error, a redirect or
 * the event stream; stream lines go through take_line, which hands each piece to the callback and
 * appends it to the answer. chat_stream then strips the API key from any error text.
 */
#include "vor_assist/provider.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "vor/json.hpp"
#include "vor_assist/actions.hpp"
#include "vor_core/utf8.hpp"

namespace vor::assist::detail {
// The built-in list of public root certificates (PEM), generated at build time.
extern const char builtin_roots_pem[];
extern const std::size_t builtin_roots_size;
} // namespace vor::assist::detail

namespace vor::assist::provider {
namespace {

using Json = vor::json::Json;
using Clock = std::chrono::steady_clock;

// Redirects followed before giving up: a redirect in the sixth response is refused.
constexpr int max_redirects = 5;
// Bytes of an error status's body kept for the message; past this the transfer stops and the error
// carries no body at all.
constexpr std::size_t max_error_body = 10 * 1024 * 1024;
constexpr long connect_timeout_ms = 30000;
// Passed to libcurl as the receive buffer size it is asked to use.
constexpr long read_buffer_size = 8192;

// Guards roots_override, which set_trusted_roots writes while requests on other threads read it.
std::mutex roots_mutex;
std::optional<std::string> roots_override;

// Returns a copy, so a request keeps the roots it started with even if they are swapped while it
// runs.
std::string trusted_roots() {
    std::lock_guard lock(roots_mutex);
    if (roots_override)
        return *roots_override;
    return std::string(detail::builtin_roots_pem, detail::builtin_roots_size);
}

void curl_global_once() {
    // A function-local static runs curl_global_init once, even when several threads start requests
    // together; its result is not looked at afterwards.
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

// Only s is lowered, and only for ASCII letters, so prefix must already be lowercase.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool is_https(std::string_view url) {
    return starts_with_nocase(url, "https://");
}
bool is_http_or_https(std::string_view url) {
    return starts_with_nocase(url, "http://") || is_https(url);
}

// The "user:password@" part of an address, if it has one.
std::string userinfo_of(std::string_view url) {
    size_t start = url.find("://");
    start = start == std::string_view::npos ? 0 : start + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string_view authority =
        url.substr(start, end == std::string_view::npos ? url.npos : end - start);
    size_t at = authority.rfind('@');
    if (at == std::string_view::npos)
        return {};
    return std::string(authority.substr(0, at + 1));
}

std::string without(std::string text, const std::string& part) {
    // An empty part would match at the same position forever, since erasing nothing never advances
    // the search.
    if (part.empty())
        return text;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

// An address as it may appear in an error text: without its credentials.
std::string shown_url(std::string_view url) {
    return without(std::string(url), userinfo_of(url));
}

bool sendable_header_value(std::string_view value) {
    // Control bytes, CR and LF among them, would end or split the header line; bytes from 0x80 up
    // pass.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

vor::Err<AssistError> fail(AssistError e) {
    return {std::move(e)};
}

// `location` read against the address `base`; empty when it cannot be read.
std::string resolve(const std::string& base, const std::string& location) {
    struct UrlDeleter {
        void operator()(CURLU* u) const { curl_url_cleanup(u); }
    };
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
        return {};
    // Credentials in an address become an Authorization header: a redirect carries none.
    curl_url_set(u.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
    char* out = nullptr;
    if (curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK || !out)
        return {};
    std::string target(out);
    curl_free(out);
    return target;
}

// Unknown until the headers end; then Error for 400 and up, Redirect for 301, 302, 303, 307 or 308
// with a Location header, and Stream for anything else, a 3xx without a location included.
enum class Mode { Unknown, Stream, Error, Redirect };

// One HTTP exchange (the first request or one followed redirect).
struct Exchange {
    // These four are borrowed from stream_answer and must outlive the transfer.
    CURL* easy = nullptr;
    const ChunkFn* on_chunk = nullptr;
    const CancelFlag* cancel = nullptr;
    std::string* answer = nullptr;

    Mode mode = Mode::Unknown;
    long status = 0;
    std::string location;   // the Location header of a redirect, as sent
    std::string line;       // the line being received, without its end
    std::string error_body; // the body of an error status, up to the limit
    bool error_body_too_long = false;
    // outcome is set only by take_line and line_too_long and takes precedence over libcurl's
    // result code, which is a write error once a callback has returned 0.
    std::optional<AssistError> outcome; // decided while reading lines (cancelled, bad line)
    std::exception_ptr exception;       // thrown by the chunk callback
    // libcurl writes its message here; the zeroed first byte tells stream_answer whether it wrote
    // one.
    char error_text[CURL_ERROR_SIZE] = {};

    // A null flag means the request cannot be cancelled.
    bool cancelled() const { return cancel && cancel->load(); }

    // One complete line of the event stream. False ends the answer with `outcome`.
    bool take_line(std::string_view l) {
        // Cancellation is checked first, so a piece arriving after the flag is set reaches neither
        // the callback nor the answer.
        if (cancelled()) {
            outcome = AssistError::cancelled();
            return false;
        }
        if (!vor::core::utf8::is_valid(l)) {
            outcome = AssistError::read("stream did not contain valid UTF-8");
            return false;
        }
        if (auto piece = sse_line_content(l)) {
            // The limit is checked before the callback, so the callback never sees a piece the
            // answer would not keep; an answer of exactly 16 MiB is still accepted.
            if (answer->size() + piece->size() > max_answer_bytes) {
                outcome = AssistError::read("the server sent an answer longer than 16 MiB");
                return false;
            }
            // The piece is appended only after the callback returns; if the callback throws, the
            // piece is left out and the exception reaches the caller of chat_stream. An empty
            // content string still reaches the callback.
            if (*on_chunk)
                (*on_chunk)(*piece);
            answer->append(*piece);
        }
        return true;
    }

    // A line past the limit ends the answer (a cancelled request ends as cancelled).
    bool line_too_long() {
        outcome = cancelled() ? AssistError::cancelled()
                              : AssistError::read("the server sent a line longer than 1 MiB");
        return false;
    }

    bool feed(std::string_view data) {
        while (!data.empty()) {
            // data is whatever libcurl delivered, so a line may arrive over several calls; bytes
            // after the last LF wait in line for the next call.
            size_t lf = data.find('\n');
            std::string_view part = data.substr(0, lf);
            // One byte more may be the "\r" of a "\r\n" still to come.
            if (line.size() + part.size() > max_line_bytes + 1)
                return line_too_long();
            line.append(part);
            if (lf == std::string_view::npos)
                return true;
            data.remove_prefix(lf + 1);
            // CR is dropped only right before an LF, so a line of exactly max_line_bytes followed
            // by "\r\n" passes, while max_line_bytes + 1 bytes without CR fail at the check below.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() > max_line_bytes)
                return line_too_long();
            // clear() because a moved-from string's contents are unspecified, and line must start
            // empty for the next line.
            std::string complete = std::move(line);
            line.clear();
            if (!take_line(complete))
                return false;
        }
        return true;
    }

    void headers_ended() {
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 400) {
            mode = Mode::Error;
            return;
        }
        if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
            !location.empty()) {
            mode = Mode::Redirect;
            return;
        }
        mode = Mode::Stream;
    }

    static size_t on_header(char* data, size_t size, size_t count, void* self) {
        auto* x = static_cast<Exchange*>(self);
        size_t len = size * count;
        std::string_view header(data, len);
        // libcurl calls this once per header line, the status line and the closing blank line
        // included, also for interim answers.
        if (starts_with_nocase(header, "http/")) {
            x->location.clear(); // a new answer begins (after an interim one)
        } else if (starts_with_nocase(header, "location:") && x->location.empty()) {
            // Only the first Location of an answer is kept; 9 is the length of "location:", and
            // trim removes the spaces and the CR LF, which count as white space.
            x->location = actions::trim(header.substr(9));
        } else if (header == "\r\n" || header == "\n") {
            long code = 0;
            // A blank line ends one answer's headers; after a 1xx such as 100 Continue the real
            // answer follows, so the mode stays Unknown.
            curl_easy_getinfo(x->easy, CURLINFO_RESPONSE_CODE, &code);
            if (code >= 100 && code < 200)
                return len; // an interim answer; the real one follows
            // For a redirect the 0 returned below makes libcurl abort with a write error, which
            // stream_answer does not treat as a failure because it looks at the mode first.
            x->headers_ended();
            // A redirect's body is of no interest: stop here and follow it.
            if (x->mode == Mode::Redirect)
                return 0;
        }
        return len;
    }

    static size_t on_body(char* data, size_t size, size_t count, void* self) {
        auto* x = static_cast<Exchange*>(self);
        size_t len = size * count;
        // In case the body begins without the blank header line having been seen, the mode is
        // decided here.
        if (x->mode == Mode::Unknown)
            x->headers_ended();
        switch (x->mode) {
        case Mode::Error:
            // Going past 10 MiB drops the whole body: the flag makes stream_answer report the
            // status with no text.
            if (x->error_body.size() + len > max_error_body) {
                x->error_body_too_long = true;
                return 0;
            }
            x->error_body.append(data, len);
            return len;
        case Mode::Stream:
            // An exception must not cross libcurl's C callback, so it is stored for stream_answer
            // to rethrow after perform returns; returning 0 stops the transfer.
            try {
                return x->feed(std::string_view(data, len)) ? len : 0;
            } catch (...) {
                x->exception = std::current_exception();
                return 0;
            }
        // Redirect, or any other mode, takes no body; 0 stops the transfer.
        default:
            return 0;
        }
    }
};

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// code is the transfer's libcurl result, or CURLE_RECV_ERROR when the multi interface failed or
// reported no result.
struct HopResult {
    CURLcode code = CURLE_OK;
    bool cancel_expired = false; // cancelled and the server kept silent past the grace time
};

// Runs one exchange to its end, or until a cancelled request has waited long enough.
HopResult perform(CURL* easy, const CancelFlag* cancel,
                  std::optional<Clock::time_point>& cancel_seen) {
    HopResult out;
    // The multi interface lets the loop wake at least every wait_ms to look at the cancel flag,
    // which a blocking easy transfer would not allow.
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) {
        out.code = CURLE_OUT_OF_MEMORY;
        return out;
    }
    curl_multi_add_handle(multi.get(), easy);
    const auto grace = std::chrono::milliseconds(test_hooks::cancel_grace_ms);
    for (;;) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi.get(), &running);
        if (mc != CURLM_OK) {
            out.code = CURLE_RECV_ERROR;
            break;
        }
        // With no transfer left running, the result comes from the DONE message; without one it
        // stays a receive error.
        if (running == 0) {
            int left = 0;
            out.code = CURLE_RECV_ERROR;
            while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
                if (msg->msg == CURLMSG_DONE)
                    out.code = msg->data.result;
            break;
        }
        // Waits are shorter when a flag can be set, and shorter still once it is: a silent server
        // is given up on about 250 ms after the cancel, in waits of 20 ms.
        int wait_ms = cancel ? 50 : 1000;
        if (cancel && cancel->load()) {
            auto now = Clock::now();
            // cancel_seen belongs to stream_answer, so the grace time runs from the first moment
            // the flag was seen, not anew on each redirect hop.
            if (!cancel_seen)
                cancel_seen = now;
            if (now - *cancel_seen >= grace) {
                out.cancel_expired = true;
                break;
            }
            wait_ms = 20;
        }
        curl_multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr);
    }
    // Removed before the multi handle is freed, so stream_answer can still read the easy handle's
    // status and free it itself.
    curl_multi_remove_handle(multi.get(), easy);
    return out;
}

} // namespace

std::string AssistError::display() const {
    switch (kind_) {
    case Kind::Unreachable:
        return "cannot reach the model backend: " + text_;
    case Kind::Http: {
        // The body is trimmed only for display; text() keeps it as received, and a blank body
        // leaves just the status.
        std::string_view body = actions::trim(text_);
        std::string out = "model backend returned HTTP " + std::to_string(status_);
        if (!body.empty()) {
            out += ": ";
            out += body;
        }
        return out;
    }
    case Kind::Read:
        return "cannot read the model response: " + text_;
    case Kind::Cancelled:
        break;
    }
    return "cancelled";
}

std::string endpoint(std::string_view base_url) {
    while (!base_url.empty() && base_url.back() == '/')
        base_url.remove_suffix(1);
    return std::string(base_url) + "/chat/completions";
}

std::string request_body(const ChatRequest& request) {
    Json body = Json::object();
    vor::json::append_member(body, "model", request.model);
    Json messages = Json::array();
    for (const auto& m : request.messages) {
        Json message = Json::object();
        vor::json::append_member(message, "role", m.role);
        vor::json::append_member(message, "content", m.content);
        messages.push_back(std::move(message));
    }
    vor::json::append_member(body, "messages", std::move(messages));
    // The float converts exactly to double, not to the decimal the user wrote; NaN and infinities,
    // which JSON has no numbers for, are sent as null.
    double temperature = static_cast<double>(request.temperature);
    vor::json::append_member(body, "temperature",
                             std::isfinite(temperature) ? Json(temperature) : Json(nullptr));
    vor::json::append_member(body, "stream", true);
    return vor::json::write_compact(body);
}

std::optional<std::string> sse_line_content(std::string_view line) {
    // Only a line beginning with lowercase "data:" counts; other fields and blank lines give
    // nothing. From data: {"choices":[{"delta":{"content":"Hi"}}]} the piece is "Hi".
    if (line.size() < 5 || line.substr(0, 5) != "data:")
        return std::nullopt;
    std::string_view rest = actions::trim(line.substr(5));
    // [DONE] gives no piece but does not end the read; the transfer ends when the server closes
    // it.
    if (rest.empty() || rest == "[DONE]")
        return std::nullopt;
    auto value = vor::json::parse(rest);
    // A line that is not valid JSON, or lacks any step of the path, is skipped rather than failing
    // the request.
    if (!value.ok() || !value->is_object())
        return std::nullopt;
    auto choices = value->find("choices");
    if (choices == value->end() || !choices->is_array() || choices->empty())
        return std::nullopt;
    const Json& first = (*choices)[0];
    if (!first.is_object())
        return std::nullopt;
    auto delta = first.find("delta");
    if (delta == first.end() || !delta->is_object())
        return std::nullopt;
    auto content = delta->find("content");
    if (content == delta->end() || !content->is_string())
        return std::nullopt;
    return content->get<std::string>();
}

namespace {

// The forms in which a server may echo the key back: as sent, without white space at either end
// or both, and each of those escaped as a JSON string. Longest first.
std::vector<std::string> key_forms(const std::string& key) {
    const std::string_view both = actions::trim(key);
    const std::string_view end_only = vor::core::utf8::trim_white_space_end(key);
    // trim returns a view into key, so both.data() - key.data() is the count of leading
    // white-space bytes; cutting them leaves the key trimmed at its start only.
    const std::string_view start_only =
        std::string_view(key).substr(static_cast<size_t>(both.data() - key.data()));
    std::vector<std::string> forms;
    for (std::string_view f : {std::string_view(key), both, end_only, start_only}) {
        if (f.empty())
            continue;
        // A JSON string is written quoted and escaped; dropping its first and last byte leaves the
        // form it has inside a JSON body, so a"b becomes a\"b.
        std::string escaped = vor::json::write_compact(Json(std::string(f)));
        forms.emplace_back(f);
        forms.push_back(escaped.substr(1, escaped.size() - 2));
    }
    // Longest first, so a longer form is replaced whole before a shorter one contained in it could
    // break it up.
    std::sort(forms.begin(), forms.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    return forms;
}

// The key must never reach an error text, not even when a server echoes it back.
AssistError redacted(AssistError e, const std::string& key) {
    // An empty or all-white key has nothing to hide and would give no forms.
    if (actions::trim(key).empty())
        return e;
    std::string text = e.text();
    bool found = false;
    for (const std::string& form : key_forms(key)) {
        for (size_t at = text.find(form); at != std::string::npos; at = text.find(form, at)) {
            text.replace(at, form.size(), "[hidden]");
            // The search resumes after the 8 bytes of "[hidden]", so the marker itself is never
            // searched.
            at += 8;
            found = true;
        }
    }
    // Without any match the error is returned as it is; otherwise one of the same kind and status
    // is rebuilt around the new text. Cancelled carries no text and stays as it is.
    if (!found)
        return e;
    switch (e.kind()) {
    case AssistError::Kind::Unreachable:
        return AssistError::unreachable(std::move(text));
    case AssistError::Kind::Http:
        return AssistError::http(e.status(), std::move(text));
    case AssistError::Kind::Read:
        return AssistError::read(std::move(text));
    case AssistError::Kind::Cancelled:
        break;
    }
    return e;
}

} // namespace

vor::Result<std::string, AssistError> OpenAiProvider::chat_stream(const ChatRequest& request,
                                                                  const ChunkFn& on_chunk,
                                                                  const CancelFlag* cancel) {
    // Every error leaving stream_answer passes through redacted, whatever step produced it; an
    // exception from the chunk callback passes through unchanged.
    auto result = stream_answer(request, on_chunk, cancel);
    if (result.ok())
        return result;
    return fail(redacted(result.error(), api_key));
}

vor::Result<std::string, AssistError> OpenAiProvider::stream_answer(const ChatRequest& request,
                                                                    const ChunkFn& on_chunk,
                                                                    const CancelFlag* cancel) {
    curl_global_once();
    std::string url = endpoint(base_url);
    // Only explicit http and https addresses: anything else would be guessed by the client.
    if (!is_http_or_https(url))
        return fail(AssistError::unreachable("the address " + shown_url(url) +
                                             " does not begin with http:// or https://"));
    // Checked before anything is sent; an empty key sends no Authorization header at all.
    if (!api_key.empty() && !sendable_header_value(api_key))
        return fail(AssistError::unreachable(
            "the value of the header Authorization holds characters that cannot be sent"));

    const std::string body = request_body(request);
    // Read once per request, so every hop trusts the same roots; the blob below points into this
    // string without copying it, so it must outlive every easy handle.
    const std::string roots = trusted_roots();
    const std::string user_agent =
        std::string("vorpane libcurl/") + curl_version_info(CURLVERSION_NOW)->version;
    const std::string authorization = "Authorization: Bearer " + api_key;

    std::string answer;
    // Kept across hops so perform counts the grace time from the first moment the flag was seen.
    std::optional<Clock::time_point> cancel_seen;
    // Turned off by a 301, 302 or 303 and never back on, so every later hop stays GET.
    bool post = true;
    for (int hop = 0;; ++hop) {
        // A new easy handle per hop, so no option or header of an earlier hop carries over.
        std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        if (!easy)
            return fail(AssistError::unreachable("cannot create an HTTP client"));
        CURL* c = easy.get();
        Exchange x;
        x.easy = c;
        x.on_chunk = &on_chunk;
        x.cancel = cancel;
        x.answer = &answer;

        std::unique_ptr<curl_slist, ListDeleter> headers;
        // headers owns the list and frees it when the hop ends; libcurl only points at it.
        auto add_header = [&](const std::string& h) {
            headers.reset(curl_slist_append(headers.release(), h.c_str()));
        };
        // An empty "Expect:" keeps libcurl from sending Expect: 100-continue and waiting for the
        // server's go-ahead before the body.
        add_header("Expect:");
        if (post)
            add_header("Content-Type: application/json");
        // The key goes to the address the user configured, never to one a redirect names.
        if (hop == 0 && !api_key.empty())
            add_header(authorization);

        curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        // Limits the request, and any redirect libcurl itself might take, to http and https.
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // Redirects are followed by hand below, so the key, method and https rules apply to each
        // one.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        // An empty proxy turns proxies off, those named in environment variables included.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
        curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
        // TLS 1.2 at least and 1.3 at most; the server's certificate must chain to the roots and
        // match the host name.
        curl_easy_setopt(c, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                             static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        // The built-in list only: neither the machine's store nor the environment's.
        curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent.c_str());
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, read_buffer_size);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, x.error_text);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Exchange::on_header);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &x);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Exchange::on_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        if (post) {
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            // libcurl does not copy POSTFIELDS, so body must live until the transfer ends, which
            // it does, declared before the loop. The explicit size keeps libcurl from measuring it
            // with strlen.
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        } else {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        }

        // The checks below run in order of precedence: an exception from the callback, then an
        // outcome decided on a line, then a cancel that outlived its grace time, then the mode.
        // Each earlier one explains the write error libcurl reports for it.
        HopResult r = perform(c, cancel, cancel_seen);
        if (x.exception)
            std::rethrow_exception(x.exception);
        if (x.outcome)
            return fail(std::move(*x.outcome));
        if (r.cancel_expired) {
            // Given up on a cancelled request that the server kept waiting. Without a status
            // no answer arrived at all, and an error status stays an error (its body unread);
            // only a success status makes it a cancellation.
            curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &x.status);
            if (x.status < 200)
                return fail(AssistError::unreachable("no answer before the request was cancelled"));
            if (x.status >= 400)
                return fail(AssistError::http(static_cast<std::uint16_t>(x.status), std::string()));
            return fail(AssistError::cancelled());
        }

        auto description = [&] {
            // libcurl's detailed message when it wrote one, else the generic text for the code;
            // either way the credentials of the current address are removed.
            std::string text =
                x.error_text[0] ? std::string(x.error_text) : curl_easy_strerror(r.code);
            return without(std::move(text), userinfo_of(url));
        };

        switch (x.mode) {
        case Mode::Unknown:
            // Unknown means the headers never ended: a connection or TLS failure, or a transfer
            // that ended before any headers came.
            return fail(AssistError::unreachable(r.code != CURLE_OK ? description()
                                                                    : std::string("no answer")));
        case Mode::Error: {
            // The body is kept only when the transfer finished and stayed under the limit; a
            // partial body is dropped. Invalid UTF-8 in it is replaced rather than rejected.
            bool whole = r.code == CURLE_OK && !x.error_body_too_long;
            return fail(AssistError::http(static_cast<std::uint16_t>(x.status),
                                          whole ? vor::core::utf8::decode_lossy(x.error_body)
                                                : std::string()));
        }
        case Mode::Redirect: {
            // The redirect is handled whatever libcurl's result was, since the header callback
            // stopped the transfer on purpose. Checks run in order: a location that resolves, the
            // hop count, then no move from https to http.
            std::string target = resolve(url, x.location);
            if (target.empty())
                return fail(AssistError::unreachable(
                    "the redirect location " + shown_url(x.location) + " is not a valid address"));
            if (hop + 1 > max_redirects)
                return fail(AssistError::unreachable("too many redirects (more than " +
                                                     std::to_string(max_redirects) + ")"));
            // The request holds the user's code: never let a redirect send it in clear.
            if (is_https(url) && !is_https(target))
                return fail(AssistError::unreachable("refused a redirect from https to " +
                                                     shown_url(target)));
            // 301, 302 and 303 turn the POST into a GET without body; 307 and 308 repeat the POST
            // with the same body. From hop 1 on no Authorization header is sent.
            if (x.status == 301 || x.status == 302 || x.status == 303)
                post = false;
            url = std::move(target);
            continue;
        }
        case Mode::Stream:
            break;
        }

        // The body was read as the event stream.
        if (r.code != CURLE_OK) {
            // A transfer cut short while the flag is set counts as a cancellation, not a read
            // failure.
            if (x.cancelled())
                return fail(AssistError::cancelled());
            return fail(AssistError::read(description()));
        }
        // A last line without a line break is still taken, under the same length and cancel checks
        // as the others; a CR at its end stays and is removed later by the trim in
        // sse_line_content.
        if (!x.line.empty()) {
            std::string last = std::move(x.line);
            if (last.size() > max_line_bytes)
                x.line_too_long();
            // line_too_long has already set outcome for a line that is too long, so take_line is
            // skipped then.
            if (x.outcome || !x.take_line(last))
                return fail(std::move(*x.outcome));
        }
        return answer;
    }
}

namespace test_hooks {
// Takes effect for requests that start afterwards; a running request keeps the copy it made.
void set_trusted_roots(std::optional<std::string> pem) {
    std::lock_guard lock(roots_mutex);
    roots_override = std::move(pem);
}
} // namespace test_hooks

} // namespace vor::assist::provider
