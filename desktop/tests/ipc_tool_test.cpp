// vorpane-ipc under a client that waits for each answer before its next request, while long
// commands answer from worker threads: every answer line comes out once and whole.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ipc_session.hpp"

namespace {

TEST(VorpaneIpc, AnswersStayWholeWhileWorkersAnswer) {
    IpcSession ipc;
    ASSERT_TRUE(ipc.started());
    std::map<int, int> answers; // id -> lines seen
    std::vector<std::string> bad;
    auto take = [&](const std::string& l) {
        auto j = vor::json::parse(l);
        if (!j.ok() || !j->is_object() || !j->contains("id") || !(*j)["id"].is_number_integer() ||
            !(j->contains("ok") || j->contains("err"))) {
            bad.push_back(l);
            return -1;
        }
        int id = (*j)["id"].get<int>();
        ++answers[id];
        return id;
    };

    // Long commands first, answered from workers while the requests below arrive.
    std::string python;
    for (int i = 0; i < 40; ++i)
        python += "import os, sys\nx=1;y = 2 \ndef f( a ):\n    return a\n";
    constexpr int long_ones = 8;
    for (int id = 0; id < long_ones; ++id)
        ipc.send(ipc_request(id, "fix_lints", {{"path", "a.py"}, {"text", python}}));
    // Then a client that waits for each answer before sending the next request; half of them
    // are answered by a worker.
    constexpr int short_ones = 400;
    for (int id = long_ones; id < long_ones + short_ones; ++id) {
        if (id % 2)
            ipc.send(ipc_request(id, "ext_diagnostics", {{"path", "a.txt"}, {"text", "x"}}));
        else
            ipc.send(ipc_request(id, "lint_config", vor::json::Json::object()));
        while (answers.find(id) == answers.end()) {
            auto l = ipc.line();
            ASSERT_TRUE(l) << "no answer to request " << id;
            take(*l);
        }
    }
    ipc.close_input();
    while (auto l = ipc.line())
        take(*l);

    EXPECT_TRUE(bad.empty()) << bad.size() << " bad lines, the first: \"" << bad.front() << "\"";
    EXPECT_EQ(answers.size(), static_cast<std::size_t>(long_ones + short_ones));
    for (const auto& [id, count] : answers)
        EXPECT_EQ(count, 1) << "request " << id;
}

} // namespace
