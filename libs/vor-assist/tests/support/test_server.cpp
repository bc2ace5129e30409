/*
 * Runs a loopback HTTP/1.1 server for tests on a background thread, optionally over TLS with a
 * certificate chain generated in memory by OpenSSL. The constructor loads the TLS identity, binds
 * a kernel-chosen port and starts serve(), which accepts one connection at a time, reads a full
 * request (head plus Content-Length body), records it under the mutex and hands a Connection to
 * the test's handler. The destructor sets stop_ and joins the thread. Connection::send and
 * wait_closed use the SSL object when ssl_ is set and the raw socket otherwise, and free helpers
 * build response pieces and pull the request line, body and headers out of a raw request.
 */
#include "test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace vor::test {
namespace {

// Used as the poll timeout in milliseconds and, divided by 1000, as the 5-second socket send and
// receive timeout set in serve.
constexpr int io_limit_ms = 5000; // no test waits longer on a socket

// Every set-up failure surfaces as a runtime_error prefixed "test server: ", so a failing test
// shows which step broke.
[[noreturn]] void die(const char* what) {
    throw std::runtime_error(std::string("test server: ") + what);
}

// BIO_get_mem_data returns a pointer into the BIO's own buffer, so the bytes are copied into the
// string before BIO_free releases them.
std::string pem_of(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

// Writes the key unencrypted (no cipher, no password), so the server can read it back without a
// passphrase.
std::string pem_of(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

// The context names both issuer and subject so values like "hash" and "keyid" can be computed from
// the right keys; X509_add_ext stores a copy, so the local extension is freed.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        die("extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Version value 2 means X.509 v3, which extensions need; validity runs from one hour ago to 24
// hours ahead. The caller sets the issuer, signs and frees the result.
X509* new_cert(EVP_PKEY* key, const char* cn, long serial) {
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    return cert;
}

// poll also returns >0 on POLLERR or POLLHUP, so a peer that hung up counts as ready and the
// following read or write reports it; timeout and error give false.
bool wait_fd(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0;
}

} // namespace

// The CA gets its subject key identifier before the server certificate is built, because the
// leaf's "keyid" authority identifier is taken from it. The leaf is signed with the CA key, and
// all OpenSSL objects are freed once the PEM strings exist.
TlsIdentity make_test_authority() {
    EVP_PKEY* ca_key = EVP_EC_gen("P-256");
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!ca_key || !key)
        die("key generation");
    X509* ca = new_cert(ca_key, "Vorpane Test Authority", 1);
    // Issuer equals subject, making the authority self-signed.
    X509_set_issuer_name(ca, X509_get_subject_name(ca));
    add_ext(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(ca, ca, NID_subject_key_identifier, "hash");
    if (!X509_sign(ca, ca_key, EVP_sha256()))
        die("signing the authority");

    X509* cert = new_cert(key, "127.0.0.1", 2);
    X509_set_issuer_name(cert, X509_get_subject_name(ca));
    add_ext(cert, ca, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert, ca, NID_key_usage, "critical,digitalSignature");
    add_ext(cert, ca, NID_ext_key_usage, "serverAuth");
    // Clients match the host against these alternative names; the CN alone is not what they check.
    add_ext(cert, ca, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_ext(cert, ca, NID_authority_key_identifier, "keyid");
    if (!X509_sign(cert, ca_key, EVP_sha256()))
        die("signing the server certificate");

    TlsIdentity out{pem_of(ca), pem_of(cert), pem_of(key)};
    X509_free(cert);
    X509_free(ca);
    EVP_PKEY_free(key);
    EVP_PKEY_free(ca_key);
    return out;
}

// Loops because a write may take fewer bytes than offered: sending 10 bytes with 6 accepted leaves
// 4 for the next round. The TLS path does not poll and relies on the SO_SNDTIMEO set in serve to
// stop a stuck SSL_write.
bool Connection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        long n;
        if (ssl_) {
            n = SSL_write(static_cast<SSL*>(ssl_), bytes.data(), static_cast<int>(bytes.size()));
        } else {
            if (!wait_fd(fd_, POLLOUT, io_limit_ms))
                return false;
            n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Reads and discards whatever arrives until a read returns 0 or an error, which counts as closed.
// Each poll gets only the time still left, so the whole wait stays within `limit`.
bool Connection::wait_closed(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (!wait_fd(fd_, POLLIN, static_cast<int>(left.count())))
            return false;
        long n = ssl_ ? SSL_read(static_cast<SSL*>(ssl_), buf, sizeof buf)
                      : ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0)
            return true;
    }
}

// SIGPIPE is ignored process-wide. SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey take their
// own references, so the parsed cert and key are freed here.
TestServer::TestServer(Handler handler, const TlsIdentity* tls) : handler_(std::move(handler)) {
    ::signal(SIGPIPE, SIG_IGN); // a client that hangs up must not end the test process
    if (tls) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        BIO* bio = BIO_new_mem_buf(tls->cert_pem.data(), static_cast<int>(tls->cert_pem.size()));
        X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        bio = BIO_new_mem_buf(tls->key_pem.data(), static_cast<int>(tls->key_pem.size()));
        EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        if (!ctx || !cert || !key || SSL_CTX_use_certificate(ctx, cert) != 1 ||
            SSL_CTX_use_PrivateKey(ctx, key) != 1)
            die("TLS set-up");
        X509_free(cert);
        EVP_PKEY_free(key);
        ssl_ctx_ = ctx;
    }
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for a free port, read back below with getsockname.
    addr.sin_port = 0;
    if (listen_fd_ < 0 ||
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 16) != 0)
        die("listen");
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last because serve reads listen_fd_, ssl_ctx_ and handler_, which must already be
    // set.
    thread_ = std::thread([this] { serve(); });
}

// serve notices stop_ within its 20 ms poll; the join must come before closing the listener and
// freeing the context it uses. A handler that blocks delays the join.
TestServer::~TestServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_fd_);
    if (ssl_ctx_)
        SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
}

std::string TestServer::url(std::string_view path) const {
    return std::string(ssl_ctx_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           std::string(path);
}

// Returns a copy under the lock so the caller can iterate while serve appends.
std::vector<std::string> TestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Handles one connection fully before accepting the next; the short poll keeps stop_ checked even
// when no client arrives.
void TestServer::serve() {
    while (!stop_) {
        if (!wait_fd(listen_fd_, POLLIN, 20))
            continue;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Makes blocking recv, SSL_read and SSL_write return after 5 seconds instead of hanging
        // the test.
        timeval tv{io_limit_ms / 1000, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        Connection conn;
        conn.fd_ = fd;
        SSL* ssl = nullptr;
        if (ssl_ctx_) {
            ssl = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) != 1) { // the client refused our certificate
                SSL_free(ssl);
                // Clears the thread's OpenSSL error queue so a failed handshake leaves nothing for
                // later calls to pick up.
                ERR_clear_error();
                ::close(fd);
                continue;
            }
            conn.ssl_ = ssl;
        }
        // Counted before the request is read, so a client that connects and sends nothing still
        // counts.
        ++connections_;
        // Read the head, then as many body bytes as Content-Length says.
        std::string& req = conn.request_;
        char buf[16384];
        size_t head_end = std::string::npos, want = 0;
        bool ok = true;
        // Stops once the head is complete and Content-Length bytes follow it: a 100-byte head with
        // Content-Length 20 ends at req.size() >= 120. Without the header want stays 0 and reading
        // stops at the blank line; surplus bytes stay in req.
        while (ok) {
            if (head_end != std::string::npos && req.size() >= head_end + want)
                break;
            long n = ssl ? SSL_read(ssl, buf, sizeof buf) : ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                ok = false;
                break;
            }
            req.append(buf, static_cast<size_t>(n));
            if (head_end == std::string::npos) {
                size_t at = req.find("\r\n\r\n");
                if (at != std::string::npos) {
                    head_end = at + 4;
                    if (has_header(req, "content-length"))
                        want = std::stoul(header(req, "content-length"));
                }
            }
        }
        // A client that closed or timed out before a full request is neither recorded nor passed
        // to the handler.
        if (ok) {
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(req);
            }
            // Exceptions are swallowed so a failing handler cannot end the server thread.
            try {
                handler_(conn);
            } catch (...) {
            }
        }
        // Runs after the handler returns, so the handler must finish all writes before returning.
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
            ERR_clear_error();
        }
        ::close(fd);
    }
}

// Binds an ephemeral port, reads it and closes without listening, so connecting there is refused
// while nothing else claims it.
std::uint16_t closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// The reason phrase is literally "Status", and each extra header must end in CRLF since only the
// blank line is added: response(404, "no") gives "HTTP/1.1 404 Status\r\nContent-Length:
// 2\r\n\r\nno".
std::string response(int status, std::string_view body, std::string_view extra_headers) {
    return "HTTP/1.1 " + std::to_string(status) +
           " Status\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           std::string(extra_headers) + "\r\n" + std::string(body);
}

// Sends no Content-Length; the body must follow as chunk() pieces ended by last_chunk.
std::string chunked_head(int status, std::string_view extra_headers) {
    return "HTTP/1.1 " + std::to_string(status) +
           " Status\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n" +
           std::string(extra_headers) + "\r\n";
}

std::string chunk(std::string_view data) {
    char size[32];
    // Size in lowercase hex: 26 bytes of data give "1a\r\n".
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + std::string(data) + "\r\n";
}

// Escapes only quote and backslash; newlines and control characters pass through as they are, so
// `a"b` becomes content "a\"b".
std::string data_line(std::string_view content) {
    std::string escaped;
    for (char c : content) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return R"(data: {"choices":[{"index":0,"delta":{"content":")" + escaped + "\"}}]}\n";
}

// Everything before the first CRLF, or the whole string when there is none.
std::string request_line(const std::string& request) {
    return request.substr(0, request.find("\r\n"));
}

// Empty when the head terminator is missing.
std::string request_body(const std::string& request) {
    size_t at = request.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : request.substr(at + 4);
}

namespace {
// Position of the value of header `name`, or npos.
size_t find_header(const std::string& request, std::string_view name) {
    // Scanning starts after the first CRLF, skipping the request line; if no blank line exists
    // head_end is npos and the whole string is scanned.
    size_t head_end = request.find("\r\n\r\n");
    size_t pos = request.find("\r\n");
    while (pos != std::string::npos && pos < head_end) {
        size_t start = pos + 2;
        size_t colon = request.find(':', start);
        size_t eol = request.find("\r\n", start);
        // The name must fill the whole text before the colon, so "content-length" does not match
        // "content-length-x".
        if (colon != std::string::npos && colon < eol && colon - start == name.size()) {
            bool same = true;
            for (size_t i = 0; i < name.size(); ++i)
                if (std::tolower(static_cast<unsigned char>(request[start + i])) !=
                    std::tolower(static_cast<unsigned char>(name[i])))
                    same = false;
            if (same)
                return colon + 1;
        }
        pos = eol;
    }
    return std::string::npos;
}
} // namespace

bool has_header(const std::string& request, std::string_view name) {
    return find_header(request, name) != std::string::npos;
}

// Strips leading spaces only; trailing spaces stay, and a value on an unterminated last line runs
// to the end of the string.
std::string header(const std::string& request, std::string_view name) {
    size_t at = find_header(request, name);
    if (at == std::string::npos)
        return {};
    size_t eol = request.find("\r\n", at);
    std::string v = request.substr(at, eol - at);
    while (!v.empty() && v.front() == ' ')
        v.erase(0, 1);
    return v;
}

} // namespace vor::test
