/*
 * Tests that the assistant provider's HTTPS client trusts only its built-in root list, or roots
 * set through a test hook. A server signed by a generated test authority is refused unless the
 * hook names that authority, and environment variables that usually add roots do not help. The
 * tests also check that a redirect from HTTPS to plain HTTP is refused. The fixture builds one TLS
 * identity for the whole suite and clears the trusted-roots hook after every test, so trust never
 * carries from one test into the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "test_server.hpp"
#include "vor_assist/provider.hpp"

namespace vor::assist::detail {
extern const char builtin_roots_pem[];
extern const std::size_t builtin_roots_size;
} // namespace vor::assist::detail

using namespace vor::assist::provider;
using vor::test::Connection;
using vor::test::TestServer;

namespace {

// Sends a fixed two-message chat with a fixed key to `url` and ignores each streamed piece, so the
// result carries only what chat_stream returns: the collected text or the error.
vor::Result<std::string, AssistError> ask(const std::string& url) {
    OpenAiProvider p(url, "sk-secret");
    ChatRequest r;
    r.model = "m";
    r.messages = {{"system", "S"}, {"user", "U"}};
    return p.chat_stream(
        r, [](const std::string&) {}, nullptr);
}

// One chunked HTTP response whose single chunk is a data line holding `piece`, followed by the
// closing chunk, so a successful call collects exactly `piece`.
std::string stream(const std::string& piece) {
    return vor::test::chunked_head() + vor::test::chunk(vor::test::data_line(piece)) +
           std::string(vor::test::last_chunk);
}

class Tls : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Built once per suite and shared by every test; TearDownTestSuite deletes it and resets
        // the pointer.
        identity_ = new vor::test::TlsIdentity(vor::test::make_test_authority());
    }
    static void TearDownTestSuite() {
        delete identity_;
        identity_ = nullptr;
    }
    // Without this reset, a test that trusts the test authority would make the later refusal tests
    // connect successfully.
    void TearDown() override { test_hooks::set_trusted_roots(std::nullopt); }
    static vor::test::TlsIdentity* identity_;
};
vor::test::TlsIdentity* Tls::identity_ = nullptr;

TEST(BuiltInRoots, HoldThePublicList) {
    std::string_view pem(vor::assist::detail::builtin_roots_pem,
                         vor::assist::detail::builtin_roots_size);
    size_t count = 0;
    for (size_t at = pem.find("-----BEGIN CERTIFICATE-----"); at != pem.npos;
         at = pem.find("-----BEGIN CERTIFICATE-----", at + 1))
        ++count;
    // More than a hundred certificate headers shows a full public bundle is embedded; the second
    // check ensures no key material is bundled with it.
    EXPECT_GT(count, 100u);
    EXPECT_EQ(pem.find("PRIVATE KEY"), pem.npos);
}

TEST_F(Tls, TrustedThroughTheTestHook) {
    TestServer server([](Connection& c) { c.send(stream("secure")); }, identity_);
    test_hooks::set_trusted_roots(identity_->ca_pem);
    auto out = ask(server.url("/v1"));
    ASSERT_TRUE(out.ok()) << out.error().display();
    EXPECT_EQ(*out, "secure");
    // The bearer header reaching the server proves the request went through the trusted TLS
    // session intact.
    EXPECT_EQ(vor::test::header(server.requests().at(0), "Authorization"), "Bearer sk-secret");
}

TEST_F(Tls, RefusedWithTheBuiltInList) {
    TestServer server([](Connection& c) { c.send(stream("secure")); }, identity_);
    auto out = ask(server.url());
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().kind(), AssistError::Kind::Unreachable);
    // No recorded request means the handshake failed before any HTTP was sent.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Tls, TheEnvironmentCannotAddRoots) {
    TestServer server([](Connection& c) { c.send(stream("secure")); }, identity_);
    auto dir =
        std::filesystem::temp_directory_path() / ("vorpane-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto file = dir / "ca.pem";
    std::ofstream(file) << identity_->ca_pem;
    const char* names[] = {"SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE"};
    // SSL_CERT_DIR takes the directory holding ca.pem; the other two take the file itself.
    for (const char* name : names)
        ::setenv(name, name == std::string("SSL_CERT_DIR") ? dir.c_str() : file.c_str(), 1);
    auto out = ask(server.url());
    // The variables are unset and the directory removed before the assertions, so a failing
    // assertion cannot leave them behind for later tests.
    for (const char* name : names)
        ::unsetenv(name);
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().kind(), AssistError::Kind::Unreachable);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Tls, ARedirectToPlainHttpIsRefused) {
    TestServer plain([](Connection& c) { c.send(stream("clear")); });
    TestServer server(
        [&](Connection& c) {
            c.send(vor::test::response(307, "",
                                       "Location: " + plain.url("/v1/chat/completions") + "\r\n"));
        },
        identity_);
    test_hooks::set_trusted_roots(identity_->ca_pem);
    auto out = ask(server.url());
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().display(),
              "cannot reach the model backend: refused a redirect from https to " +
                  plain.url("/v1/chat/completions"));
    // Zero connections shows the redirect was refused before any attempt to reach the plain
    // server.
    EXPECT_EQ(plain.connections(), 0);
}

} // namespace
