// The keyring route under a private D-Bus session that the test starts itself: with
// gnome-keyring (store, read back, one key per origin, kept across processes, a locked
// collection) and without a Secret Service (every operation fails with a reason, quickly).
// Skipped when dbus-daemon or gnome-keyring-daemon is not installed.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "private_keyring.hpp"
#include "vor/json.hpp"
#include "vor/process.hpp"

namespace {

using namespace std::chrono_literals;
using vor::json::Json;

class SecretStore : public ::testing::Test {
  protected:
    void SetUp() override {
        keyring_ = std::make_unique<vor::test::PrivateKeyring>("vorpane-keyring");
    }
    void TearDown() override { keyring_.reset(); }

    void start(bool unlocked = true) {
        if (auto why = vor::test::PrivateKeyring::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(keyring_->start_bus()) << "the private bus did not start";
        ASSERT_TRUE(keyring_->start_keyring(unlocked, VOR_SECRET_PROBE))
            << "gnome-keyring did not come up on the private bus";
    }

    // Runs the probe with the operations; one JSON object per operation.
    std::vector<Json> probe(const std::vector<std::string>& args) {
        vor::process::Options o;
        o.args = args;
        o.time_limit = 20s;
        o.env = vor::test::env_pairs(keyring_->environment());
        auto run = vor::process::run(VOR_SECRET_PROBE, o);
        std::vector<Json> out;
        if (!run.ok()) {
            ADD_FAILURE() << run.error().message;
            return out;
        }
        last_timed_out_ = run->timed_out;
        std::string_view text = run->out;
        while (!text.empty()) {
            auto nl = text.find('\n');
            if (auto line = vor::json::parse(text.substr(0, nl)))
                out.push_back(*line);
            text = nl == std::string_view::npos ? "" : text.substr(nl + 1);
        }
        return out;
    }

    // "op origin value" per operation, "failed" for a failure.
    std::vector<std::string> answers(const std::vector<std::string>& args) {
        std::vector<std::string> out;
        for (const auto& r : probe(args))
            out.push_back(r.value("op", "") + " " + r.value("origin", "") + " " +
                          (r.value("ok", false) ? vor::json::write_compact(r["value"]) : "failed"));
        return out;
    }

    std::unique_ptr<vor::test::PrivateKeyring> keyring_;
    bool last_timed_out_ = false;
};

TEST_F(SecretStore, StoresAndReadsBackOneKeyPerOrigin) {
    start();
    const std::string a = "https://api.one.example", b = "http://127.0.0.1:8080";
    const std::string odd = "sk-ünï \"quoted\" \\ key";
    const std::string odd_json = vor::json::write_compact(Json(odd));
    EXPECT_EQ(answers({"lookup", a, "store", a, "key-a", "store", b, odd, "lookup", a, "lookup", b,
                       "store", a, "key-a2", "lookup", a}),
              (std::vector<std::string>{
                  "lookup " + a + " null",
                  "store " + a + " null",
                  "store " + b + " null",
                  "lookup " + a + " \"key-a\"",
                  "lookup " + b + " " + odd_json,
                  "store " + a + " null",
                  "lookup " + a + " \"key-a2\"",
              }));
    // Another process (a later session) reads the same keys; clearing one leaves the other.
    EXPECT_EQ(answers({"lookup", a, "clear", a, "lookup", a, "lookup", b, "clear", a}),
              (std::vector<std::string>{
                  "lookup " + a + " \"key-a2\"",
                  "clear " + a + " null",
                  "lookup " + a + " null",
                  "lookup " + b + " " + odd_json,
                  "clear " + a + " null",
              }));
    // An origin that only shares a prefix with a stored one has no key.
    EXPECT_EQ(answers({"lookup", "http://127.0.0.1:808", "lookup", "http://127.0.0.1"}),
              (std::vector<std::string>{"lookup http://127.0.0.1:808 null",
                                        "lookup http://127.0.0.1 null"}));
}

TEST_F(SecretStore, ALockedCollectionTakesNoKey) {
    start();
    ASSERT_EQ(answers({"store", "https://a.example", "k1"}),
              std::vector<std::string>{"store https://a.example null"});
    // The next session starts with the collection locked, and no one can unlock it here.
    keyring_->stop_keyring();
    ASSERT_TRUE(keyring_->start_keyring(false, VOR_SECRET_PROBE));
    EXPECT_EQ(answers({"store", "https://a.example", "k2", "lookup", "https://a.example"}),
              (std::vector<std::string>{"store https://a.example failed",
                                        "lookup https://a.example null"}));
    EXPECT_FALSE(last_timed_out_);
}

TEST_F(SecretStore, WithoutASecretServiceEveryOperationFails) {
    if (auto why = vor::test::PrivateKeyring::unavailable(false); !why.empty())
        GTEST_SKIP() << why;
    auto check = [&](const char* where) {
        auto started = std::chrono::steady_clock::now();
        auto r = probe({"store", "https://a.example", "k", "lookup", "https://a.example", "clear",
                        "https://a.example"});
        EXPECT_FALSE(last_timed_out_) << where;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 15s) << where;
        ASSERT_EQ(r.size(), 3u) << where;
        for (const auto& x : r) {
            EXPECT_FALSE(x.value("ok", true)) << where << ": " << vor::json::write_compact(x);
            EXPECT_FALSE(x.value("error", "").empty()) << where;
            EXPECT_EQ(x.dump().find("\"k\""), std::string::npos) << "the secret was echoed";
        }
    };
    check("no session bus");
    ASSERT_TRUE(keyring_->start_bus());
    check("a session bus without a Secret Service");
}

} // namespace
