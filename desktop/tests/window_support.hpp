/*
 * Gives the window tests two tools: run_program starts a program in its own process group with a
 * given environment, collects its standard output and error through poll until both pipes close or
 * the time limit passes, then kills the whole group; VirtualDisplay starts Xvfb and learns the
 * display number that Xvfb picks itself. environment_without builds an environment for run_program
 * from the current one, and probe_reports sorts a probe's output lines into reports. Construct
 * VirtualDisplay and check problem() before using display().
 */
#pragma once
// For the window tests: running a program with a time limit, and a private X server (Xvfb).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vor/json.hpp"

// The process environment, read by environment_without and handed unchanged to Xvfb.
extern char** environ;

namespace vor::test {

using Clock = std::chrono::steady_clock;

// status also stays -1 when the pipes or the spawn fail, or when the program ends by a signal.
struct Outcome {
    int status = -1; // exit status, or -1 when killed at the time limit
    std::string out, err;
};

// Runs a program with the given environment, collecting its output; killed after `limit`.
inline Outcome run_program(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, std::chrono::seconds limit) {
    Outcome o;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return o;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's output and error go to the pipes' write ends, and its input is /dev/null so it
    // never waits for input.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0); // the program and WebKit's helpers end together
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    std::vector<char*> args, envp;
    // These are copies because posix_spawn wants non-const char pointers, which data() of a
    // non-const string gives.
    std::vector<std::string> a = argv, e = env;
    for (auto& s : a)
        args.push_back(s.data());
    args.push_back(nullptr);
    for (auto& s : e)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program.
    int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent's write ends must close here, or read would never return 0 and the loop would run
    // until the time limit.
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        return o;
    }
    auto deadline = Clock::now() + limit;
    bool open_out = true, open_err = true, killed = false;
    while (open_out || open_err) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            // A negative pid signals the whole process group that was made at spawn.
            kill(-pid, SIGKILL);
            killed = true;
            break;
        }
        // An fd of -1 makes poll skip that entry, so a pipe already at end of file is not polled
        // again.
        pollfd fds[2] = {{open_out ? out[0] : -1, POLLIN, 0}, {open_err ? err[0] : -1, POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is retried; the deadline check at
        // the top still bounds the loop.
        if (poll(fds, 2, static_cast<int>(left)) < 0)
            continue;
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            // POLLHUP alone still needs a read, which returns 0 and marks the pipe closed.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? o.out : o.err).append(buf, static_cast<size_t>(n));
            } else {
                (i == 0 ? open_out : open_err) = false;
            }
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    // Waits up to 100 × 50 ms, so 5 s, for the process to end after its pipes closed.
    if (!killed) {
        // The pipes closed; give the process a moment to end, then stop waiting.
        for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            usleep(50000);
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(-pid, SIGKILL);
            killed = true;
        }
    }
    if (killed) {
        // Reaps the killed process; status stays -1 in the returned Outcome.
        waitpid(pid, &status, 0);
        kill(-pid, SIGKILL);
        return o;
    }
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    kill(-pid, SIGKILL); // helpers left behind by the program
    return o;
}

// Copies the current environment, dropping each entry whose name is in `names`; the match includes
// the '=', so dropping "PATH" keeps "PATHEXT=...".
inline std::vector<std::string> environment_without(const std::vector<std::string>& names) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool drop = false;
        for (const auto& n : names)
            if (entry.compare(0, n.size() + 1, n + "=") == 0)
                drop = true;
        if (!drop)
            env.push_back(entry);
    }
    return env;
}

// A private X server for the window tests.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        const char* xvfb = "/usr/bin/Xvfb";
        if (access(xvfb, X_OK) != 0) {
            problem_ = "Xvfb is not installed";
            return;
        }
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            problem_ = "no pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // With -displayfd 3, Xvfb writes the display number it chose, followed by a newline, to
        // this descriptor.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3); // dup2 clears close-on-exec
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> a = {xvfb, "-displayfd",  "3",         "-screen",
                                      "0",  "1280x900x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& s : a)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        // No spawn attributes, so Xvfb stays in the test's own process group.
        int rc = posix_spawn(&pid_, xvfb, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            problem_ = "Xvfb could not be started";
            pid_ = -1;
            return;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        auto deadline = Clock::now() + std::chrono::seconds(15);
        // Reads until a newline arrives or 15 s pass; a read of 0 means Xvfb closed the pipe, for
        // example by exiting.
        while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
            if (poll(&p, 1, 500) <= 0)
                continue;
            char buf[32];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            number.append(buf, static_cast<size_t>(n));
        }
        close(fds[0]);
        // pid_ is kept here, so the destructor still ends the running Xvfb.
        if (number.find('\n') == std::string::npos) {
            problem_ = "Xvfb did not report a display";
            return;
        }
        // For example, "99\n" gives ":99".
        display_ = ":" + number.substr(0, number.find('\n'));
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // problem() is empty exactly when the constructor reached the end and display() holds a name.
    const std::string& problem() const { return problem_; }
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
    std::string problem_;
};

// `s` with every `from` replaced by `to` (a scenario's placeholders).
inline std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
    // again: "a" to "aa" in "aa" gives "aaaa".
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// The JSON lines of vorpane_shell_probe: each "result" by its name, and the "exit" or "timeout"
// line under that word.
inline std::map<std::string, vor::json::Json> probe_reports(std::string_view out) {
    // A later line with the same name replaces an earlier one.
    std::map<std::string, vor::json::Json> reports;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string_view::npos)
            end = out.size();
        // A last line without a newline is still read; blank lines and lines that are not a JSON
        // object are skipped.
        auto line = vor::json::parse(out.substr(start, end - start));
        start = end + 1;
        if (!line || !line->is_object())
            continue;
        std::string type = line->value("type", "");
        if (type == "result")
            reports[line->value("name", "")] = *line;
        if (type == "exit" || type == "timeout")
            reports[type] = *line;
    }
    return reports;
}

} // namespace vor::test
