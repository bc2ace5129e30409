#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 (port chosen by the system) for tests: it accepts
// one connection at a time, reads the request, and lets the test's handler write the answer
// byte by byte. Optionally speaks TLS with a certificate authority made at test time.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vor::test {

// A certificate authority and a server certificate it signed for 127.0.0.1 and localhost.
struct TlsIdentity {
    std::string ca_pem;
    std::string cert_pem;
    std::string key_pem;
};
TlsIdentity make_test_authority();

class Connection {
  public:
    // The request as received: head with its blank line, then the body (by Content-Length).
    const std::string& request() const { return request_; }
    // Writes bytes at once (no coalescing delay). False when the client has gone.
    bool send(std::string_view bytes);
    // Waits until the client closes the connection, at most `limit`. True when it did.
    bool wait_closed(std::chrono::milliseconds limit);

  private:
    friend class TestServer;
    int fd_ = -1;
    void* ssl_ = nullptr;
    std::string request_;
};

class TestServer {
  public:
    using Handler = std::function<void(Connection&)>;
    explicit TestServer(Handler handler, const TlsIdentity* tls = nullptr);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:{port}" (https with TLS) followed by `path`.
    std::string url(std::string_view path = "") const;
    // Every request read so far, in order.
    std::vector<std::string> requests() const;
    // Connections accepted so far (TLS ones counted after a completed handshake).
    int connections() const { return connections_.load(); }

  private:
    void serve();

    Handler handler_;
    void* ssl_ctx_ = nullptr;
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
std::uint16_t closed_port();

// Answer pieces.
std::string response(int status, std::string_view body, std::string_view extra_headers = "");
std::string chunked_head(int status = 200, std::string_view extra_headers = "");
std::string chunk(std::string_view data);
inline constexpr std::string_view last_chunk = "0\r\n\r\n";
// One "data:" line carrying `content` as choices[0].delta.content, ended by LF.
std::string data_line(std::string_view content);

// Parts of a request.
std::string request_line(const std::string& request);
std::string request_body(const std::string& request);
// Whether header `name` is present (case-insensitive), and its value ("" when absent).
bool has_header(const std::string& request, std::string_view name);
std::string header(const std::string& request, std::string_view name);

} // namespace vor::test
