/*
 * Starts vorpane-ipc with its stdin and stdout on pipes and keeps it running, so a test can send
 * requests one line at a time and read answer lines as they arrive. The constructor spawns the
 * process, send writes a line, line reads and buffers output until a whole line is there,
 * close_input ends the program's input, and kill_now ends it with SIGKILL and reaps it. The
 * destructor closes both pipe ends and kills the child, so the process is always gone when the
 * session object is. ipc_request builds the compact request line that send expects.
 */
#pragma once
// vorpane-ipc held open on two pipes: requests go in one by one, answer lines are read as they
// come. For tests that need answers before the session ends.
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vor/json.hpp"

// The test's current environment, copied as the base for the child's.
extern char** environ;

class IpcSession {
  public:
    // `env` adds variables to the test's environment, or replaces them.
    explicit IpcSession(const std::vector<std::pair<std::string, std::string>>& env = {}) {
        // O_CLOEXEC keeps these pipe ends out of the child except where dup2 puts them on fds 0
        // and 1; if a pipe cannot be made, pid_ stays -1 and started() reports false.
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> env_store;
        // An inherited entry is dropped when it begins with "KEY=" for a key in env; with env
        // {{"HOME","/t"}}, "HOME=/old" is dropped but "HOMEDIR=x" is kept. The given pairs are
        // added after all kept entries.
        for (char** e = environ; *e; ++e) {
            std::string_view entry(*e);
            bool replaced = false;
            for (const auto& [key, value] : env)
                replaced = replaced || entry.substr(0, key.size() + 1) == key + "=";
            if (!replaced)
                env_store.emplace_back(entry);
        }
        for (const auto& [key, value] : env)
            env_store.push_back(key + "=" + value);
        // envp points into the strings of env_store, so env_store must outlive the posix_spawn
        // call.
        std::vector<char*> envp;
        for (auto& e : env_store)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only stdin and stdout are redirected; the child's stderr goes to the test's own stderr.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        char* argv[] = {const_cast<char*>(VORPANE_IPC), nullptr};
        if (::posix_spawn(&pid_, VORPANE_IPC, &actions, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        // The parent keeps only the write end of the child's stdin and the read end of its stdout.
        // Closing the child's ends here is what lets a read see end of file once the child exits.
        to_ = in[1];
        from_ = out[0];
    }
    ~IpcSession() {
        close_input();
        if (from_ >= 0)
            ::close(from_);
        kill_now();
    }
    IpcSession(const IpcSession&) = delete;
    IpcSession& operator=(const IpcSession&) = delete;

    bool started() const { return pid_ > 0; }
    void send(const std::string& line) {
        std::string l = line + "\n";
        // write may take only part of the line, so the loop continues from `done` until all of it
        // is written; a failed write stops without reporting.
        for (std::size_t done = 0; done < l.size();) {
            ssize_t n = ::write(to_, l.data() + done, l.size() - done);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }
    // Closing the write end is how vorpane-ipc sees the end of its input; setting -1 makes a
    // second call, or the destructor, do nothing.
    void close_input() {
        if (to_ >= 0)
            ::close(to_);
        to_ = -1;
    }
    // The next whole line, or none at the end of the output or after `silence` without one.
    std::optional<std::string> line(std::chrono::milliseconds silence = std::chrono::seconds(60)) {
        // A line already in the buffer is returned before any waiting. One read can bring several
        // lines, and the rest stay buffered for later calls. The returned line has no '\n', and a
        // last partial line without one is never returned.
        for (;;) {
            std::size_t nl = buffered_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buffered_.substr(0, nl);
                buffered_.erase(0, nl + 1);
                return l;
            }
            pollfd p{from_, POLLIN, 0};
            // The silence limit applies to each wait, so the whole call can take longer when
            // partial output keeps arriving.
            if (::poll(&p, 1, static_cast<int>(silence.count())) <= 0)
                return std::nullopt;
            char buf[65536];
            ssize_t n = ::read(from_, buf, sizeof buf);
            if (n <= 0)
                return std::nullopt;
            buffered_.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Ends vorpane-ipc at once, as a crash of the editor would.
    void kill_now() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        // waitpid is retried when a signal interrupts it, so the killed child is always reaped.
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

  private:
    // -1 means not started or already closed; every cleanup step checks for it.
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string buffered_;
};

// One request line: {"id","cmd","args"}.
inline std::string ipc_request(int id, const std::string& cmd, const vor::json::Json& args) {
    // The line has no trailing newline; send adds one.
    vor::json::Json r = vor::json::Json::object();
    vor::json::append_member(r, "id", id);
    vor::json::append_member(r, "cmd", cmd);
    vor::json::append_member(r, "args", args);
    return vor::json::write_compact(r);
}
