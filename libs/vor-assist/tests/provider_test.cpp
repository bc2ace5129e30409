#include "vor_assist/provider.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <limits>
#include <thread>

#include "test_server.hpp"
#include "vor_assist/assist.hpp"

using namespace vor::assist::provider;
using vor::test::Connection;
using vor::test::TestServer;
using namespace std::chrono_literals;

namespace {

using Kind = AssistError::Kind;

ChatRequest simple_request() {
    ChatRequest r;
    r.model = "m";
    r.messages = {{"system", "S"}, {"user", "U"}};
    return r;
}

// One call with the pieces it delivered.
struct Outcome {
    std::vector<std::string> pieces;
    vor::Result<std::string, AssistError> result = std::string();
};

Outcome run(const std::string& base_url, const std::string& key = "", CancelFlag* cancel = nullptr,
            std::function<void(const std::string&)> extra = nullptr) {
    Outcome out;
    OpenAiProvider p(base_url, key);
    out.result = p.chat_stream(
        simple_request(),
        [&](const std::string& piece) {
            out.pieces.push_back(piece);
            if (extra)
                extra(piece);
        },
        cancel);
    return out;
}

// A server that answers every request with `bytes` and closes.
TestServer::Handler answer(std::string bytes) {
    return [bytes](Connection& c) { c.send(bytes); };
}

std::string stream_of(const std::vector<std::string>& lines) {
    std::string body;
    for (const auto& l : lines)
        body += l;
    return vor::test::chunked_head() + vor::test::chunk(body) + std::string(vor::test::last_chunk);
}

TEST(ChatBody, KeyOrderAndShortestTemperature) {
    ChatRequest r = simple_request();
    r.messages[1].content = "a \"q\" \xC3\xA9\n";
    EXPECT_EQ(
        request_body(r),
        "{\"model\":\"m\",\"messages\":[{\"role\":\"system\",\"content\":\"S\"},{\"role\":\"user\","
        "\"content\":\"a \\\"q\\\" "
        "\xC3\xA9\\n\"}],\"temperature\":0.20000000298023224,\"stream\":true}");
    struct Case {
        float t;
        const char* text;
    };
    const Case cases[] = {
        {0.7f, "\"temperature\":0.699999988079071,"},
        {1.0f, "\"temperature\":1.0,"},
        {-2.5f, "\"temperature\":-2.5,"},
        {std::numeric_limits<float>::infinity(), "\"temperature\":null,"},
        {-std::numeric_limits<float>::infinity(), "\"temperature\":null,"},
        {std::nanf(""), "\"temperature\":null,"},
    };
    for (const auto& c : cases) {
        r.temperature = c.t;
        EXPECT_NE(request_body(r).find(c.text), std::string::npos) << request_body(r);
    }
}

TEST(ChatBody, Endpoint) {
    EXPECT_EQ(endpoint("http://h/v1"), "http://h/v1/chat/completions");
    EXPECT_EQ(endpoint("http://h/v1/"), "http://h/v1/chat/completions");
    EXPECT_EQ(endpoint("http://h/v1///"), "http://h/v1/chat/completions");
    EXPECT_EQ(endpoint(" http://h/v1 /"), " http://h/v1 /chat/completions");
    EXPECT_EQ(endpoint(""), "/chat/completions");
}

TEST(SseLine, Variants) {
    struct Case {
        const char* line;
        std::optional<std::string> piece;
    };
    const std::optional<std::string> none;
    const Case cases[] = {
        {R"(data: {"choices":[{"delta":{"content":"hi"}}]})", "hi"},
        {R"(data:{"choices":[{"delta":{"content":"hi"}}]})", "hi"},
        {"data: \t{\"choices\":[{\"delta\":{\"content\":\" x \"}}]} \xE2\x80\x83", " x "},
        {R"(data: {"choices":[{"delta":{"content":""}}]})", ""},
        {R"(data: {"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}]})", "a"},
        {R"(data: {"choices":[{"delta":{"content":null}}]})", none},
        {R"(data: {"choices":[{"delta":{}}]})", none},
        {R"(data: {"choices":[{"delta":{"content":5}}]})", none},
        {R"(data: {"choices":[]})", none},
        {R"(data: {"choices":{}})", none},
        {R"(data: {"choices":[1]})", none},
        {R"(data: {"error":{"message":"boom"}})", none},
        {R"(data: [1])", none},
        {"data: [DONE]", none},
        {"data:[DONE]", none},
        {"data: [DONE] ", none},
        {"data:", none},
        {"data:   ", none},
        {"data: {not json", none},
        {R"(Data: {"choices":[{"delta":{"content":"hi"}}]})", none},
        {R"( data: {"choices":[{"delta":{"content":"hi"}}]})", none},
        {R"(event: {"choices":[{"delta":{"content":"hi"}}]})", none},
        {": keep-alive", none},
        {"", none},
        {"dat", none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sse_line_content(c.line), c.piece) << c.line;
}

TEST(ErrorDisplay, Templates) {
    EXPECT_EQ(AssistError::unreachable("x").display(), "cannot reach the model backend: x");
    EXPECT_EQ(AssistError::http(500, " \n\r\n ").display(), "model backend returned HTTP 500");
    EXPECT_EQ(AssistError::http(401, "  denied \n").display(),
              "model backend returned HTTP 401: denied");
    EXPECT_EQ(AssistError::http(401, "  denied \n").text(), "  denied \n");
    EXPECT_EQ(AssistError::read("r").display(), "cannot read the model response: r");
    EXPECT_EQ(AssistError::cancelled().display(), "cancelled");
}

TEST(ChatStream, RequestBytes) {
    TestServer server(answer(stream_of({vor::test::data_line("ok")})));
    for (const char* suffix : {"/v1", "/v1/", "/v1///"}) {
        auto out = run(server.url(suffix));
        ASSERT_TRUE(out.result.ok()) << out.result.error().display();
        EXPECT_EQ(*out.result, "ok");
    }
    run(server.url("/v1"), "sk-secret");
    run(server.url("/v1"), "  ");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    const std::string body = request_body(simple_request());
    for (size_t i = 0; i < requests.size(); ++i) {
        const auto& r = requests[i];
        EXPECT_EQ(vor::test::request_line(r), "POST /v1/chat/completions HTTP/1.1");
        EXPECT_EQ(vor::test::request_body(r), body);
        EXPECT_EQ(vor::test::header(r, "Content-Type"), "application/json");
        EXPECT_EQ(vor::test::header(r, "Content-Length"), std::to_string(body.size()));
        EXPECT_EQ(vor::test::header(r, "Accept"), "*/*");
        EXPECT_EQ(vor::test::header(r, "Host"), "127.0.0.1:" + std::to_string(server.port()));
        EXPECT_NE(vor::test::header(r, "User-Agent"), "");
        EXPECT_FALSE(vor::test::has_header(r, "Expect"));
        EXPECT_EQ(vor::test::has_header(r, "Authorization"), i >= 3) << r;
    }
    EXPECT_EQ(vor::test::header(requests[3], "Authorization"), "Bearer sk-secret");
    EXPECT_NE(requests[4].find("\r\nAuthorization: Bearer   \r\n"), std::string::npos);
    EXPECT_EQ(server.connections(), 5); // one fresh connection per request
}

// The body of a stream that exercises the line rules; its pieces and whole answer.
const std::string mixed_stream =
    std::string(": comment\r\n") + "event: message\r\n" +
    "data: {\"choices\":[{\"delta\":{\"content\":\"H\xC3\xA9\"}}]}\r\n" + "\r\n" +
    "data:{\"choices\":[{\"delta\":{\"content\":\"llo\"}}]}\n" +
    "data: {\"choices\":[{\"delta\":{}}]}\n" +
    "data: {\"choices\":[{\"delta\":{\"content\":null}}]}\r\n" +
    "data: {\"choices\":[{\"delta\":{\"content\":\"\"}}]}\n" +
    "DATA: {\"choices\":[{\"delta\":{\"content\":\"no\"}}]}\n" + "data: [DONE]\r\n" +
    "data: {\"choices\":[{\"delta\":{\"content\":\" w\"}}]}";
const std::vector<std::string> mixed_pieces = {"H\xC3\xA9", "llo", "", " w"};

TEST(ChatStream, LinesSplitAtEveryByte) {
    size_t split = 0;
    std::mutex m;
    TestServer server([&](Connection& c) {
        size_t at;
        {
            std::lock_guard lock(m);
            at = split;
        }
        c.send(vor::test::chunked_head());
        if (at > 0)
            c.send(vor::test::chunk(mixed_stream.substr(0, at)));
        std::this_thread::sleep_for(1ms);
        c.send(vor::test::chunk(mixed_stream.substr(at)) + std::string(vor::test::last_chunk));
    });
    for (size_t at = 0; at < mixed_stream.size(); ++at) {
        {
            std::lock_guard lock(m);
            split = at;
        }
        auto out = run(server.url());
        ASSERT_TRUE(out.result.ok()) << at << ": " << out.result.error().display();
        EXPECT_EQ(out.pieces, mixed_pieces) << "split at " << at;
        EXPECT_EQ(*out.result, "H\xC3\xA9llo w") << "split at " << at;
    }
}

TEST(ChatStream, PlainBodiesAndStatuses) {
    struct Case {
        std::string bytes;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        // Not streamed at all: one JSON object, no pieces, an empty answer.
        {vor::test::response(200, R"({"choices":[{"message":{"content":"x"}}]})"
                                  "\n"),
         {}},
        {vor::test::response(200, ""), {}},
        // Any status below 400 is read as the stream, whatever the content type.
        {vor::test::response(201, vor::test::data_line("a") + "data: [DONE]\n",
                             "Content-Type: text/plain\r\n"),
         {"a"}},
        {vor::test::response(304, ""), {}},
        // The end of a body that closes the connection ends the answer.
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + vor::test::data_line("a") +
             vor::test::data_line("b"),
         {"a", "b"}},
    };
    for (const auto& c : cases) {
        TestServer server(answer(c.bytes));
        auto out = run(server.url());
        ASSERT_TRUE(out.result.ok()) << c.bytes << out.result.error().display();
        EXPECT_EQ(out.pieces, c.pieces) << c.bytes;
    }
}

TEST(ChatStream, ErrorStatuses) {
    const std::string big(10 * 1024 * 1024, 'x');
    struct Case {
        std::string bytes;
        std::string display;
    };
    const Case cases[] = {
        {vor::test::response(500, " \n\r\n "), "model backend returned HTTP 500"},
        {vor::test::response(401, "  denied  "), "model backend returned HTTP 401: denied"},
        {vor::test::response(404, ""), "model backend returned HTTP 404"},
        {vor::test::response(400, "bad \xFF\xC3 body"),
         "model backend returned HTTP 400: bad \xEF\xBF\xBD\xEF\xBF\xBD body"},
        {vor::test::response(503, "{\"error\":\"down\"}\n"),
         "model backend returned HTTP 503: {\"error\":\"down\"}"},
        // Over 10 MiB: counts as empty.
        {vor::test::chunked_head(413) + vor::test::chunk(big) + vor::test::chunk("y") +
             std::string(vor::test::last_chunk),
         "model backend returned HTTP 413"},
        // A body that cannot be read whole counts as empty.
        {"HTTP/1.1 502 Bad\r\nContent-Length: 100\r\n\r\npartial",
         "model backend returned HTTP 502"},
    };
    for (const auto& c : cases) {
        TestServer server(answer(c.bytes));
        auto out = run(server.url());
        ASSERT_FALSE(out.result.ok());
        EXPECT_EQ(out.result.error().kind(), Kind::Http);
        EXPECT_EQ(out.result.error().display(), c.display);
        EXPECT_TRUE(out.pieces.empty());
    }
    // Exactly 10 MiB is kept.
    TestServer server(answer(vor::test::response(500, big)));
    auto out = run(server.url());
    ASSERT_FALSE(out.result.ok());
    EXPECT_EQ(out.result.error().text().size(), big.size());
}

TEST(ChatStream, BrokenStreams) {
    // A line that is not UTF-8, after a good one.
    {
        TestServer server(answer(
            stream_of({vor::test::data_line("a"), "data: \xFF\n", vor::test::data_line("b")})));
        auto out = run(server.url());
        ASSERT_FALSE(out.result.ok());
        EXPECT_EQ(out.result.error().display(),
                  "cannot read the model response: stream did not contain valid UTF-8");
        EXPECT_EQ(out.pieces, std::vector<std::string>{"a"});
    }
    // The connection closes in the middle of a chunked body.
    {
        TestServer server(answer(vor::test::chunked_head() +
                                 vor::test::chunk(vor::test::data_line("a")) + "40\r\ndata: {"));
        auto out = run(server.url());
        ASSERT_FALSE(out.result.ok());
        EXPECT_EQ(out.result.error().kind(), Kind::Read);
        EXPECT_EQ(out.result.error().display().rfind("cannot read the model response: ", 0), 0u);
        EXPECT_EQ(out.pieces, std::vector<std::string>{"a"});
    }
}

TEST(ChatStream, UnreachableServers) {
    // Nothing listens.
    auto refused = run("http://127.0.0.1:" + std::to_string(vor::test::closed_port()));
    ASSERT_FALSE(refused.result.ok());
    EXPECT_EQ(refused.result.error().kind(), Kind::Unreachable);
    EXPECT_EQ(refused.result.error().display().rfind("cannot reach the model backend: ", 0), 0u);

    // Addresses without an explicit http:// or https:// never reach the network.
    TestServer server(answer(stream_of({vor::test::data_line("a")})));
    const std::string hostport = "127.0.0.1:" + std::to_string(server.port());
    for (const std::string& base : std::vector<std::string>{
             hostport, "user:hunter2@" + hostport, "ftp://" + hostport, std::string("file:///etc"),
             std::string(), "//" + hostport, "http:/" + hostport}) {
        auto out = run(base, "k");
        ASSERT_FALSE(out.result.ok()) << base;
        EXPECT_EQ(out.result.error().kind(), Kind::Unreachable) << base;
        EXPECT_EQ(out.result.error().display().find("hunter2"), std::string::npos);
    }
    EXPECT_EQ(server.connections(), 0);
    // The scheme is not case-sensitive.
    auto upper = run("HTTP://" + hostport);
    EXPECT_TRUE(upper.result.ok());
}

TEST(ChatStream, KeysThatCannotBeSentNameNoPartOfTheKey) {
    TestServer server(answer(stream_of({vor::test::data_line("a")})));
    for (std::string key :
         {std::string("sk-abc\r\nX-Injected: 1"), std::string("sk-abc\n"), std::string("sk\x01zz"),
          std::string("sk-abc\x7f"), std::string("sk\0zz", 5)}) {
        auto out = run(server.url(), key);
        ASSERT_FALSE(out.result.ok());
        EXPECT_EQ(out.result.error().display(), "cannot reach the model backend: the value of the "
                                                "header Authorization holds characters that "
                                                "cannot be sent");
    }
    EXPECT_EQ(server.connections(), 0);
    // Non-ASCII bytes and tabs-free printable keys are sent as they are.
    auto ok = run(server.url(), "k\xC3\xA9y");
    EXPECT_TRUE(ok.result.ok());
}

TEST(ChatStream, RedirectsDropTheKeyAndFollowTheMethodRules) {
    TestServer target([](Connection& c) { c.send(stream_of({vor::test::data_line("moved")})); });
    struct Case {
        int status;
        bool same_host;
        const char* method;
    };
    const Case cases[] = {
        {307, true, "POST"}, {308, true, "POST"},  {301, true, "GET"},  {302, true, "GET"},
        {303, true, "GET"},  {307, false, "POST"}, {303, false, "GET"},
    };
    for (const auto& c : cases) {
        int served = 0;
        std::unique_ptr<TestServer> origin;
        origin = std::make_unique<TestServer>([&, c](Connection& conn) {
            if (served++ == 0) {
                std::string location = c.same_host ? "/next" : target.url("/elsewhere");
                conn.send(
                    vor::test::response(c.status, "moved away", "Location: " + location + "\r\n"));
            } else {
                conn.send(stream_of({vor::test::data_line("moved")}));
            }
        });
        size_t before = target.requests().size();
        auto out = run(origin->url("/v1"), "sk-secret");
        ASSERT_TRUE(out.result.ok()) << c.status << out.result.error().display();
        EXPECT_EQ(*out.result, "moved");
        auto first = origin->requests().at(0);
        EXPECT_EQ(vor::test::header(first, "Authorization"), "Bearer sk-secret");
        std::string second = c.same_host ? origin->requests().at(1) : target.requests().at(before);
        origin.reset();
        EXPECT_EQ(vor::test::request_line(second),
                  std::string(c.method) + (c.same_host ? " /next" : " /elsewhere") + " HTTP/1.1");
        EXPECT_FALSE(vor::test::has_header(second, "Authorization")) << second;
        if (std::string(c.method) == "POST") {
            EXPECT_EQ(vor::test::request_body(second), request_body(simple_request()));
            EXPECT_EQ(vor::test::header(second, "Content-Type"), "application/json");
        } else {
            EXPECT_EQ(vor::test::request_body(second), "");
            EXPECT_FALSE(vor::test::has_header(second, "Content-Length"));
        }
    }
}

TEST(ChatStream, AtMostFiveRedirects) {
    for (int hops : {5, 6}) {
        int served = 0;
        TestServer server([&](Connection& c) {
            if (served < hops)
                c.send(vor::test::response(307, "",
                                           "Location: /hop" + std::to_string(++served) + "\r\n"));
            else
                c.send(stream_of({vor::test::data_line("end")}));
        });
        auto out = run(server.url());
        if (hops == 5) {
            ASSERT_TRUE(out.result.ok()) << out.result.error().display();
            EXPECT_EQ(*out.result, "end");
            EXPECT_EQ(server.requests().size(), 6u);
        } else {
            ASSERT_FALSE(out.result.ok());
            EXPECT_EQ(out.result.error().display(),
                      "cannot reach the model backend: too many redirects (more than 5)");
            EXPECT_EQ(server.requests().size(), 6u);
        }
    }
}

// Cancellation at each point of the line loop.
// A data line of exactly `bytes` bytes without its line break, carrying x's.
std::string data_line_of(std::size_t bytes) {
    const std::size_t envelope = vor::test::data_line("").size() - 1;
    std::string line = vor::test::data_line(std::string(bytes - envelope, 'x'));
    line.pop_back();
    return line;
}

// A server that sends `head`, then `piece` again and again until the client hangs up.
TestServer::Handler endless(std::string head, std::string piece) {
    return [head, piece](Connection& c) {
        if (!c.send(head))
            return;
        while (c.send(vor::test::chunk(piece))) {
        }
    };
}

long long status_kb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(std::string_view(key).size()));
    return -1;
}

TEST(ChatStream, LinesAtAndPastTheLimit) {
    const std::string too_long =
        "cannot read the model response: the server sent a line longer than 1 MiB";
    const std::string at_limit = data_line_of(max_line_bytes);
    const std::string past_limit = data_line_of(max_line_bytes + 1);
    struct Case {
        const char* name;
        std::string body;
        std::string error; // empty: the answer arrives
    };
    const Case cases[] = {
        {"at the limit, CRLF", at_limit + "\r\n" + vor::test::data_line("b"), ""},
        {"at the limit, last line", vor::test::data_line("b") + at_limit, ""},
        {"one past, LF", past_limit + "\n" + vor::test::data_line("b"), too_long},
        {"one past, CRLF", past_limit + "\r\n", too_long},
        {"one past, last line", vor::test::data_line("b") + past_limit, too_long},
        {"not a data line", std::string(max_line_bytes + 1, ':') + "\n", too_long},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(answer(vor::test::chunked_head() + vor::test::chunk(c.body) +
                                 std::string(vor::test::last_chunk)));
        auto out = run(server.url());
        if (c.error.empty()) {
            ASSERT_TRUE(out.result.ok()) << out.result.error().display();
            const std::size_t envelope = vor::test::data_line("").size() - 1;
            EXPECT_EQ(out.result->size(), max_line_bytes - envelope + 1);
        } else {
            ASSERT_FALSE(out.result.ok());
            EXPECT_EQ(out.result.error().display(), c.error);
        }
    }
}

// A line that never ends stops at the limit, and the request holds no more than about that.
TEST(ChatStream, AnEndlessLineEndsTheRequest) {
    TestServer server(endless(vor::test::chunked_head() +
                                  vor::test::chunk(vor::test::data_line("a")) +
                                  vor::test::chunk("data: "),
                              std::string(64 << 10, 'a')));
    const long long rss_kb = status_kb("VmRSS:");
    // Measure this request's peak alone (where the system lets the peak be reset).
    std::ofstream("/proc/self/clear_refs") << "5";
    std::size_t pieces = 0;
    OpenAiProvider p(server.url(), "");
    auto result = p.chat_stream(
        simple_request(), [&](const std::string&) { ++pieces; }, nullptr);
    const long long peak_kb = status_kb("VmHWM:");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().display(),
              "cannot read the model response: the server sent a line longer than 1 MiB");
    EXPECT_EQ(pieces, 1u);
    EXPECT_LT(peak_kb - rss_kb, static_cast<long long>((max_line_bytes >> 10) + 100 * 1024));
}

// The pieces of one answer may come to 16 MiB; the piece past it ends the request.
TEST(ChatStream, AnAnswerPastItsLimitEndsTheRequest) {
    const std::string piece(64 << 10, 'p');
    const std::size_t fitting = max_answer_bytes / piece.size();
    TestServer server(endless(vor::test::chunked_head(), vor::test::data_line(piece)));
    std::size_t pieces = 0, bytes = 0;
    OpenAiProvider p(server.url(), "");
    auto result = p.chat_stream(
        simple_request(),
        [&](const std::string& got) {
            ++pieces;
            bytes += got.size();
        },
        nullptr);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().display(),
              "cannot read the model response: the server sent an answer longer than 16 MiB");
    EXPECT_EQ(pieces, fitting);
    EXPECT_EQ(bytes, max_answer_bytes);
}

// Cancel ends a request promptly also while a line keeps coming and never ends.
TEST(ChatStream, CancelDuringALineThatKeepsComing) {
    CancelFlag flag{false};
    std::atomic<bool> sending{false};
    TestServer server([&](Connection& c) {
        if (!c.send(vor::test::chunked_head() + vor::test::chunk("data: ")))
            return;
        sending = true;
        while (c.send(vor::test::chunk(std::string(512, 'a'))))
            std::this_thread::sleep_for(5ms);
    });
    std::thread canceller([&] {
        auto limit = std::chrono::steady_clock::now() + 10s;
        while (!sending && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(1ms);
        flag = true;
    });
    auto start = std::chrono::steady_clock::now();
    auto out = run(server.url(), "", &flag);
    auto took = std::chrono::steady_clock::now() - start;
    canceller.join();
    ASSERT_FALSE(out.result.ok());
    EXPECT_EQ(out.result.error().kind(), Kind::Cancelled);
    EXPECT_LT(took, 3s);
}

TEST(ChatStream, CancelBeforeTheFirstLine) {
    CancelFlag flag{true};
    TestServer ok(answer(stream_of({vor::test::data_line("a"), vor::test::data_line("b")})));
    auto out = run(ok.url(), "", &flag);
    ASSERT_FALSE(out.result.ok());
    EXPECT_EQ(out.result.error().kind(), Kind::Cancelled);
    EXPECT_TRUE(out.pieces.empty());

    // The flag is not looked at before the status: errors still come out as errors.
    TestServer failing(answer(vor::test::response(500, "boom")));
    auto http = run(failing.url(), "", &flag);
    ASSERT_FALSE(http.result.ok());
    EXPECT_EQ(http.result.error().display(), "model backend returned HTTP 500: boom");
    auto refused = run("http://127.0.0.1:" + std::to_string(vor::test::closed_port()), "", &flag);
    ASSERT_FALSE(refused.result.ok());
    EXPECT_EQ(refused.result.error().kind(), Kind::Unreachable);

    // An empty body ends the answer without looking at the flag.
    TestServer empty(answer(vor::test::response(200, "")));
    auto done = run(empty.url(), "", &flag);
    ASSERT_TRUE(done.result.ok());
    EXPECT_EQ(*done.result, "");
}

TEST(ChatStream, CancelBetweenLinesAndAtTheLastLine) {
    TestServer server(answer(stream_of(
        {vor::test::data_line("a"), vor::test::data_line("b"), vor::test::data_line("c")})));
    {
        CancelFlag flag{false};
        auto out = run(server.url(), "", &flag, [&](const std::string& p) {
            if (p == "a")
                flag = true;
        });
        ASSERT_FALSE(out.result.ok());
        EXPECT_EQ(out.result.error().kind(), Kind::Cancelled);
        EXPECT_EQ(out.pieces, std::vector<std::string>{"a"});
    }
    {
        // Cancelled at the last piece: the next read finds the end of the body.
        CancelFlag flag{false};
        auto out = run(server.url(), "", &flag, [&](const std::string& p) {
            if (p == "c")
                flag = true;
        });
        ASSERT_TRUE(out.result.ok()) << out.result.error().display();
        EXPECT_EQ(*out.result, "abc");
    }
    {
        // A read failure after the flag was set is a cancellation.
        TestServer broken(answer(vor::test::chunked_head() +
                                 vor::test::chunk(vor::test::data_line("a")) + "40\r\nda"));
        CancelFlag flag{false};
        auto out = run(broken.url(), "", &flag, [&](const std::string&) { flag = true; });
        ASSERT_FALSE(out.result.ok());
        EXPECT_EQ(out.result.error().kind(), Kind::Cancelled);
    }
}

// A cancelled request stops waiting on a silent server. What it ends with depends on how far
// the server got: no status is an unreachable server, an error status an HTTP error, a success
// status a cancellation.
TEST(ChatStream, CancelFreesARequestWaitingOnASilentServer) {
    struct Case {
        const char* name;
        std::string sent; // before the server falls silent
        bool piece;       // whether a piece arrives before the cancel
        std::string outcome;
    };
    const Case cases[] = {
        {"after a piece", vor::test::chunked_head() + vor::test::chunk(vor::test::data_line("a")),
         true, "cancelled"},
        {"after a success status", vor::test::chunked_head(), false, "cancelled"},
        {"before the status", "", false,
         "cannot reach the model backend: no answer before the request was cancelled"},
        {"after an error status",
         "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 10\r\n\r\nbo", false,
         "model backend returned HTTP 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool closed = false;
        auto server = std::make_unique<TestServer>([&](Connection& conn) {
            conn.send(c.sent);
            closed = conn.wait_closed(5s);
        });
        CancelFlag flag{false};
        std::atomic<bool> got_piece{false};
        // Cancel once the request is certainly waiting: after its piece, or after the server
        // has read it.
        std::thread canceller([&] {
            auto limit = std::chrono::steady_clock::now() + 5s;
            while (std::chrono::steady_clock::now() < limit &&
                   !(c.piece ? got_piece.load() : !server->requests().empty()))
                std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(20ms);
            flag = true;
        });
        auto start = std::chrono::steady_clock::now();
        auto out = run(server->url(), "", &flag, [&](const std::string&) { got_piece = true; });
        auto took = std::chrono::steady_clock::now() - start;
        canceller.join();
        ASSERT_FALSE(out.result.ok());
        EXPECT_EQ(out.result.error().display(), c.outcome);
        EXPECT_LT(took, 3s);
        EXPECT_EQ(out.pieces, c.piece ? std::vector<std::string>{"a"} : std::vector<std::string>{});
        server.reset(); // joins the handler, which saw the client hang up
        EXPECT_TRUE(closed);
    }
}

TEST(RunAction, SendsTheActionsMessages) {
    TestServer server(answer(stream_of({vor::test::data_line("x")})));
    vor::assist::config::AssistConfig cfg{server.url("/"), "gpt", "", 0.7f};
    std::vector<std::string> pieces;
    auto result = vor::assist::run_action(
        cfg, vor::assist::AssistAction::Fix, "Go", "a", "", " b ",
        [&](const std::string& p) { pieces.push_back(p); }, nullptr);
    ASSERT_TRUE(result.ok()) << result.error().display();
    EXPECT_EQ(*result, "x");
    ChatRequest want;
    want.model = "gpt";
    want.messages =
        vor::assist::actions::build_messages(vor::assist::AssistAction::Fix, "Go", "a", "", " b ");
    want.temperature = 0.7f;
    EXPECT_EQ(vor::test::request_body(server.requests().at(0)), request_body(want));
}

} // namespace

namespace {

TEST(ChatStream, SecretsStayOutOfErrorTexts) {
    // A server that echoes the key.
    TestServer echo(
        answer(vor::test::response(401, "Incorrect API key provided: sk-live-123 (sk-live-123)")));
    auto out = run(echo.url(), "sk-live-123");
    ASSERT_FALSE(out.result.ok());
    EXPECT_EQ(out.result.error().display(),
              "model backend returned HTTP 401: Incorrect API key provided: [hidden] ([hidden])");

    // A key with blanks around it, echoed back trimmed, or escaped inside a JSON body.
    struct Echo {
        std::string key;
        std::string body;
    };
    const Echo echoes[] = {
        {"sk-live-123 ", "bad key: sk-live-123."},
        {" sk-live-123", "bad key: sk-live-123."},
        {"\xC2\xA0sk-live-123 ", "bad key: [sk-live-123]"},
        {"sk-\"live\\123", "{\"error\":\"bad key sk-\\\"live\\\\123\"}"},
    };
    for (const Echo& e : echoes) {
        TestServer server(answer(vor::test::response(401, e.body)));
        auto r = run(server.url(), e.key);
        ASSERT_FALSE(r.result.ok());
        const std::string shown = r.result.error().display();
        EXPECT_EQ(shown.find("live"), std::string::npos) << shown;
        EXPECT_NE(shown.find("[hidden]"), std::string::npos) << shown;
    }

    // Credentials of the address.
    auto refused =
        run("http://someone:hunter2@127.0.0.1:" + std::to_string(vor::test::closed_port()));
    ASSERT_FALSE(refused.result.ok());
    EXPECT_EQ(refused.result.error().display().find("hunter2"), std::string::npos);
}

TEST(ChatStream, CredentialsOfTheAddressAreNotRepeatedOnARedirect) {
    int served = 0;
    TestServer server([&](Connection& c) {
        if (served++ == 0)
            c.send(vor::test::response(307, "", "Location: /next\r\n"));
        else
            c.send(stream_of({vor::test::data_line("ok")}));
    });
    std::string base = server.url();
    base.insert(base.find("//") + 2, "someone:hunter2@");
    auto out = run(base);
    ASSERT_TRUE(out.result.ok()) << out.result.error().display();
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(vor::test::has_header(requests[0], "Authorization"));
    EXPECT_FALSE(vor::test::has_header(requests[1], "Authorization"));
}

} // namespace

namespace {

TEST(ChatStream, ProxiesOfTheEnvironmentAreNotUsed) {
    TestServer proxy(answer(stream_of({vor::test::data_line("via proxy")})));
    TestServer origin(answer(stream_of({vor::test::data_line("direct")})));
    const char* names[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                           "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};
    for (const char* name : names)
        ::setenv(name, proxy.url().c_str(), 1);
    auto out = run(origin.url());
    for (const char* name : names)
        ::unsetenv(name);
    ASSERT_TRUE(out.result.ok()) << out.result.error().display();
    EXPECT_EQ(*out.result, "direct");
    EXPECT_EQ(proxy.connections(), 0);
}

} // namespace
