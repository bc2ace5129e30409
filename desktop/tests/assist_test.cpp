// The assist and assist_cancel commands through the dispatcher, against a scripted server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "test_server.hpp"
#include "vorpane_desktop/dispatcher.hpp"
#include "vorpane_desktop/pool.hpp"

using namespace vor::desktop;
using vor::test::Connection;
using vor::test::TestServer;
using namespace std::chrono_literals;

namespace {

// Collects the events of every channel and the answers of every call.
class Page {
  public:
    // The spawn hook hands each job to blocking_pool(). The emit hook stores every event as
    // compact JSON under its channel number and wakes any waiter. emit captures `this`, so the
    // Page must stay alive while the host can still emit.
    Page() {
        host_.spawn = [](std::function<void()> job) { blocking_pool().spawn(std::move(job)); };
        host_.emit = [this](std::uint64_t channel, Json event) {
            // When the flag is set, emit throws before taking the lock, so nothing is recorded for
            // that channel.
            if (throwing_channel_)
                throw std::runtime_error("the page has gone");
            std::lock_guard lock(m_);
            events_[channel].push_back(vor::json::write_compact(event));
            // answer() and wait_events() share cv_, so notify_all is needed to wake whichever of
            // them is waiting.
            cv_.notify_all();
        };
    }

    // Starts a call; its answer is collected under `tag`.
    void start(const std::string& tag, const std::string& command, const Json& args) {
        // The reply becomes "ok " plus the compact value, or "err " plus the message, so a
        // successful null answer reads "ok null". A second reply under the same tag overwrites the
        // first.
        dispatch(host_, command, args, [this, tag](Answer a) {
            std::lock_guard lock(m_);
            answers_[tag] =
                a.ok() ? "ok " + vor::json::write_compact(a.value()) : "err " + a.error();
            cv_.notify_all();
        });
    }

    // Waits at most 10 seconds, then returns "(no answer)" so the comparison in the test fails
    // instead of hanging.
    std::string answer(const std::string& tag) {
        std::unique_lock lock(m_);
        if (!cv_.wait_for(lock, 10s, [&] { return answers_.count(tag) > 0; }))
            return "(no answer)";
        return answers_[tag];
    }

    // Returns a copy taken under the lock. operator[] creates an empty entry, so a channel that
    // never emitted gives an empty vector.
    std::vector<std::string> events(std::uint64_t channel) {
        std::lock_guard lock(m_);
        return events_[channel];
    }

    // Waits until channel `channel` has at least `n` events.
    bool wait_events(std::uint64_t channel, size_t n) {
        std::unique_lock lock(m_);
        // Returns false after 10 seconds; the tests turn that into an ASSERT failure.
        return cv_.wait_for(lock, 10s, [&] { return events_[channel].size() >= n; });
    }

    // The tests set this before starting any call; emit reads it without taking m_.
    bool throwing_channel_ = false;

  private:
    Host host_;
    std::mutex m_;
    std::condition_variable cv_;
    std::map<std::string, std::string> answers_;
    // Each channel's events are kept in the order emit received them.
    std::map<std::uint64_t, std::vector<std::string>> events_;
};

// Every request uses the same Python code "print(1)", an empty context and instruction, and model
// "m". Only id, kind, base_url and channel vary. onEvent is the object {"__channel__": channel};
// the events for that number arrive through the page's emit.
Json assist_args(std::uint64_t id, const std::string& kind, const std::string& base_url,
                 std::uint64_t channel) {
    Json args = Json::object();
    args["id"] = id;
    args["kind"] = kind;
    args["language"] = "Python";
    args["code"] = "print(1)";
    args["context"] = "";
    args["instruction"] = "";
    args["config"] = Json::object({{"base_url", base_url}, {"model", "m"}});
    args["onEvent"] = Json::object({{"__channel__", channel}});
    return args;
}

Json cancel_args(std::uint64_t id) {
    return Json::object({{"id", id}});
}

// Puts every piece on its own data line and ends with "data: [DONE]", all in one chunk followed by
// the last chunk. For example, {"Hel", "", "lo \"w\""} yields three delta events and a done event
// carrying their concatenation.
std::string stream(const std::vector<std::string>& pieces) {
    std::string body;
    for (const auto& p : pieces)
        body += vor::test::data_line(p);
    body += "data: [DONE]\n";
    return vor::test::chunked_head() + vor::test::chunk(body) + std::string(vor::test::last_chunk);
}

// A server whose handler sends `first`, then waits for the test to release it (or for the
// client to leave), then sends `rest`.
class HeldServer {
  public:
    // The handler sends `first`, then blocks for up to 5 seconds for release(), then sends `rest`
    // and waits up to 5 seconds for the client to close. The timeouts let a test that never
    // releases still finish.
    HeldServer(std::string first, std::string rest)
        : server_([this, first, rest](Connection& c) {
              c.send(first);
              std::unique_lock lock(m_);
              cv_.wait_for(lock, 5s, [&] { return released_; });
              lock.unlock();
              c.send(rest);
              c.wait_closed(5s);
          }) {}
    // The flag is set under the lock so the handler's wait predicate cannot miss it.
    void release() {
        std::lock_guard lock(m_);
        released_ = true;
        cv_.notify_all();
    }
    std::string url() const { return server_.url(); }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool released_ = false;
    // Declared after m_, cv_ and released_, so those are initialised before the handler can run
    // and are destroyed after the server.
    TestServer server_;
};

// An empty piece still produces a delta with empty text. The done text is the concatenation of
// every delta, and the call itself answers null.
TEST(AssistCommand, StreamsDeltasThenDoneThenAnswersNull) {
    TestServer server([](Connection& c) { c.send(stream({"Hel", "", "lo \"w\""})); });
    Page page;
    page.start("a", "assist", assist_args(1, "explain", server.url(), 10));
    EXPECT_EQ(page.answer("a"), "ok null");
    EXPECT_EQ(page.events(10), (std::vector<std::string>{
                                   R"({"type":"delta","text":"Hel"})",
                                   R"({"type":"delta","text":""})",
                                   R"({"type":"delta","text":"lo \"w\""})",
                                   R"({"type":"done","text":"Hello \"w\""})",
                               }));
    // The request carried the action's messages.
    auto body = vor::json::parse(vor::test::request_body(server.requests().at(0)));
    ASSERT_TRUE(body.ok());
    // The second message carries the code inside a fenced block.
    EXPECT_EQ((*body)["messages"][1]["content"], "Code:\n```\nprint(1)\n```");
}

// Request "a" gets HTTP 401 with body " bad key ", which is trimmed in the message. Request "b"
// uses a base URL with no scheme on port 1, which cannot be reached. Both still answer null.
TEST(AssistCommand, FailuresComeAsAnErrorEventAndANullAnswer) {
    TestServer server([](Connection& c) { c.send(vor::test::response(401, " bad key ")); });
    Page page;
    page.start("a", "assist", assist_args(2, "fix", server.url(), 20));
    page.start("b", "assist", assist_args(3, "edit", "localhost:1", 21));
    EXPECT_EQ(page.answer("a"), "ok null");
    EXPECT_EQ(page.answer("b"), "ok null");
    EXPECT_EQ(page.events(20),
              std::vector<std::string>{
                  R"({"type":"error","message":"model backend returned HTTP 401: bad key"})"});
    auto b = page.events(21);
    ASSERT_EQ(b.size(), 1u);
    // rfind at position 0 is a starts-with test; only the prefix of the message is compared.
    EXPECT_EQ(b[0].rfind(R"({"type":"error","message":"cannot reach the model backend: )", 0), 0u)
        << b[0];
}

// A server that sends one line without end: the request ends with an error event that says so.
TEST(AssistCommand, AnEndlessLineEndsWithAnErrorEvent) {
    // Sends one complete data line "a" and the start of a second line, then 64 KiB chunks of 'a'
    // until a send fails. The second line therefore never ends, and the loop stops only once the
    // client drops the connection.
    TestServer server([](Connection& c) {
        if (!c.send(vor::test::chunked_head() +
                    vor::test::chunk(vor::test::data_line("a") + "data: ")))
            return;
        // 64 << 10 is 65536 bytes, so the line passes the 1 MiB limit after 16 such chunks.
        const std::string piece = vor::test::chunk(std::string(64 << 10, 'a'));
        while (c.send(piece)) {
        }
    });
    Page page;
    page.start("a", "assist", assist_args(4, "explain", server.url(), 30));
    EXPECT_EQ(page.answer("a"), "ok null");
    EXPECT_EQ(page.events(30), (std::vector<std::string>{
                                   R"({"type":"delta","text":"a"})",
                                   R"({"type":"error","message":"cannot read the model )"
                                   R"(response: the server sent a line longer than 1 MiB"})"}));
}

// Every case must answer with an error and emit nothing. Port 9 on the loopback address appears
// only in requests that should be rejected first.
TEST(AssistCommand, RejectionsSendNoEvent) {
    Page page;
    struct Case {
        Json args;
        std::string answer;
    };
    // args is taken by value, so each case changes a copy and base stays intact.
    auto with = [](Json args, const char* key, Json value) {
        args[key] = std::move(value);
        return args;
    };
    auto base = assist_args(4, "explain", "http://127.0.0.1:9", 40);
    // no_channel also has a config without base_url. Its expected error therefore shows the config
    // is checked before the missing onEvent.
    auto no_channel = with(base, "config", Json::object({{"model", "m"}}));
    no_channel.erase("onEvent");
    const Case cases[] = {
        {with(base, "kind", "Explain"), "err unknown assist action: Explain"},
        {with(base, "kind", " fix"), "err unknown assist action:  fix"},
        {with(base, "config", Json::object({{"model", "m"}})),
         "err invalid args `config` for command `assist`: missing field `base_url`"},
        {with(base, "config",
              Json::object({{"base_url", "u"}, {"model", "m"}, {"api_key", nullptr}})),
         "err invalid args `config` for command `assist`: invalid type: null, expected a string"},
        {with(base, "config", "x"), "err invalid args `config` for command `assist`: invalid type: "
                                    "string \"x\", expected struct AssistConfig"},
        // The config is taken before the channel.
        {no_channel, "err invalid args `config` for command `assist`: missing field `base_url`"},
        // A bad config is reported before an unknown kind is looked at.
        {with(with(base, "kind", "nope"), "config", Json::array()),
         "err invalid args `config` for command `assist`: invalid length 0, expected struct "
         "AssistConfig with 4 elements"},
        {with(base, "id", -1),
         "err invalid args `id` for command `assist`: invalid value: integer `-1`, expected u64"},
    };
    // Numbered tags keep each case's answer apart, and a failure prints the arguments that caused
    // it.
    int n = 0;
    for (const auto& c : cases) {
        std::string tag = std::to_string(n++);
        page.start(tag, "assist", c.args);
        EXPECT_EQ(page.answer(tag), c.answer) << vor::json::write_compact(c.args);
    }
    // All cases except no_channel use channel 40, so an empty list means no rejection emitted an
    // event.
    EXPECT_TRUE(page.events(40).empty());
}

TEST(AssistCommand, CancelEndsWithoutAFinalEvent) {
    HeldServer server(vor::test::chunked_head() + vor::test::chunk(vor::test::data_line("a")),
                      vor::test::chunk(vor::test::data_line("b") + vor::test::data_line("c")) +
                          std::string(vor::test::last_chunk));
    Page page;
    page.start("a", "assist", assist_args(5, "explain", server.url(), 50));
    // Waiting for the first delta ensures the request is streaming before the cancel arrives.
    ASSERT_TRUE(page.wait_events(50, 1));
    page.start("cancel", "assist_cancel", cancel_args(5));
    EXPECT_EQ(page.answer("cancel"), "ok null");
    // After the cancel, the released server sends "b" and "c", but neither may show up, and no
    // done or error event follows.
    server.release();
    EXPECT_EQ(page.answer("a"), "ok null");
    EXPECT_EQ(page.events(50), std::vector<std::string>{R"({"type":"delta","text":"a"})"});
}

// A request cancelled while the server has not even sent its status line ends as an
// unreachable server does: with an "error" event.
TEST(AssistCommand, CancelBeforeTheStatusEndsWithAnErrorEvent) {
    std::atomic<bool> reached{false};
    TestServer server([&](Connection& c) {
        reached = true;
        // The handler sends nothing and just holds the connection until the client closes it or 5
        // seconds pass.
        c.wait_closed(5s);
    });
    Page page;
    page.start("a", "assist", assist_args(8, "explain", server.url(), 80));
    // Polls for up to 500 × 10 ms, i.e. 5 seconds, until the server has accepted the connection.
    for (int i = 0; i < 500 && !reached; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(reached);
    page.start("cancel", "assist_cancel", cancel_args(8));
    EXPECT_EQ(page.answer("cancel"), "ok null");
    EXPECT_EQ(page.answer("a"), "ok null");
    EXPECT_EQ(page.events(80),
              std::vector<std::string>{R"({"type":"error","message":"cannot reach the model )"
                                       R"(backend: no answer before the request was cancelled"})"});
}

// Cancels for id 6 before its request, for an id never used, and after the request has finished
// all answer null. The request with id 6 still streams its delta and done.
TEST(AssistCommand, CancelsForUnknownIdsChangeNothing) {
    TestServer server([](Connection& c) { c.send(stream({"x"})); });
    Page page;
    // Never registered, and a cancel that overtakes its own request.
    page.start("c1", "assist_cancel", cancel_args(6));
    page.start("c2", "assist_cancel", cancel_args(999));
    EXPECT_EQ(page.answer("c1"), "ok null");
    EXPECT_EQ(page.answer("c2"), "ok null");
    page.start("a", "assist", assist_args(6, "explain", server.url(), 60));
    EXPECT_EQ(page.answer("a"), "ok null");
    // Already removed.
    page.start("c3", "assist_cancel", cancel_args(6));
    EXPECT_EQ(page.answer("c3"), "ok null");
    EXPECT_EQ(page.events(60), (std::vector<std::string>{R"({"type":"delta","text":"x"})",
                                                         R"({"type":"done","text":"x"})"}));
}

TEST(AssistCommand, TwoRequestsWithOneId) {
    const std::string rest =
        vor::test::chunk(vor::test::data_line("2")) + std::string(vor::test::last_chunk);
    // Separate servers let each request with id 7 be held and released on its own.
    HeldServer first(vor::test::chunked_head() + vor::test::chunk(vor::test::data_line("1")), rest);
    HeldServer second(vor::test::chunked_head() + vor::test::chunk(vor::test::data_line("1")),
                      rest);
    Page page;
    page.start("first", "assist", assist_args(7, "explain", first.url(), 70));
    ASSERT_TRUE(page.wait_events(70, 1));
    page.start("second", "assist", assist_args(7, "explain", second.url(), 71));
    ASSERT_TRUE(page.wait_events(71, 1));
    // The cancel reaches only the later request.
    page.start("cancel", "assist_cancel", cancel_args(7));
    EXPECT_EQ(page.answer("cancel"), "ok null");
    // Releasing the second server only after the cancel shows the cancel, not the end of the
    // stream, is what stopped it.
    second.release();
    EXPECT_EQ(page.answer("second"), "ok null");
    EXPECT_EQ(page.events(71), std::vector<std::string>{R"({"type":"delta","text":"1"})"});
    // The later one removed the entry on its way out: the first can no longer be cancelled.
    page.start("cancel again", "assist_cancel", cancel_args(7));
    EXPECT_EQ(page.answer("cancel again"), "ok null");
    first.release();
    // The first request was never cancelled, so it receives both pieces and finishes with done
    // "12".
    EXPECT_EQ(page.answer("first"), "ok null");
    EXPECT_EQ(page.events(70), (std::vector<std::string>{R"({"type":"delta","text":"1"})",
                                                         R"({"type":"delta","text":"2"})",
                                                         R"({"type":"done","text":"12"})"}));
}

TEST(AssistCommand, AChannelThatFailsDoesNotStopTheRequest) {
    TestServer server([](Connection& c) { c.send(stream({"a", "b"})); });
    Page page;
    // emit now throws on every event, yet the call must still answer null.
    page.throwing_channel_ = true;
    page.start("a", "assist", assist_args(8, "explain", server.url(), 80));
    EXPECT_EQ(page.answer("a"), "ok null");
    // The server saw exactly one request.
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace
