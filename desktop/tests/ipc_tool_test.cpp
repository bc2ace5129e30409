// vorpane-ipc under a client that waits for each answer before its next request, while long
// commands answer from worker threads: every answer line comes out once and whole.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vor/json.hpp"

extern char** environ;

namespace {

// vorpane-ipc on two pipes.
class Ipc {
  public:
    Ipc() {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        char* argv[] = {const_cast<char*>(VORPANE_IPC), nullptr};
        if (::posix_spawn(&pid_, VORPANE_IPC, &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Ipc() {
        close_input();
        if (from_ >= 0)
            ::close(from_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    void send(const std::string& line) {
        std::string l = line + "\n";
        for (std::size_t done = 0; done < l.size();) {
            ssize_t n = ::write(to_, l.data() + done, l.size() - done);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }
    void close_input() {
        if (to_ >= 0)
            ::close(to_);
        to_ = -1;
    }
    // The next whole line, or none at the end of the output or after 60 s of silence.
    std::optional<std::string> line() {
        for (;;) {
            std::size_t nl = buffered_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buffered_.substr(0, nl);
                buffered_.erase(0, nl + 1);
                return l;
            }
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0)
                return std::nullopt;
            char buf[65536];
            ssize_t n = ::read(from_, buf, sizeof buf);
            if (n <= 0)
                return std::nullopt;
            buffered_.append(buf, static_cast<std::size_t>(n));
        }
    }

  private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string buffered_;
};

std::string request(int id, const std::string& cmd, const vor::json::Json& args) {
    vor::json::Json r = vor::json::Json::object();
    r["id"] = id;
    r["cmd"] = cmd;
    r["args"] = args;
    return vor::json::write_compact(r);
}

TEST(VorpaneIpc, AnswersStayWholeWhileWorkersAnswer) {
    Ipc ipc;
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
        ipc.send(request(id, "fix_lints", {{"path", "a.py"}, {"text", python}}));
    // Then a client that waits for each answer before sending the next request; half of them
    // are answered by a worker.
    constexpr int short_ones = 400;
    for (int id = long_ones; id < long_ones + short_ones; ++id) {
        if (id % 2)
            ipc.send(request(id, "ext_diagnostics", {{"path", "a.txt"}, {"text", "x"}}));
        else
            ipc.send(request(id, "lint_config", vor::json::Json::object()));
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
