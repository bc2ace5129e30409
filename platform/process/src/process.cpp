#include "vor/process.hpp"
#include "vor/os_error.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vor::process {

std::string memory_text(std::size_t bytes) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    if (bytes >= 1024 * mib && bytes % (1024 * mib) == 0)
        return std::to_string(bytes / (1024 * mib)) + " GiB";
    if (bytes >= mib && bytes % mib == 0)
        return std::to_string(bytes / mib) + " MiB";
    return std::to_string(bytes) + " bytes";
}

namespace {

constexpr const char* runner_name = "vorpane-tool-runner";
// How long the runner may take to end what is left of a run once asked to.
constexpr std::chrono::seconds runner_grace{5};

// The runner beside the running program (where the build and an installation put it), else where
// this build made it.
const std::string& runner_path() {
    static const std::string path = [] {
        std::error_code ec;
        std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            std::filesystem::path beside = exe.parent_path() / runner_name;
            if (::access(beside.c_str(), X_OK) == 0)
                return beside.string();
        }
#ifdef VOR_TOOL_RUNNER
        if (::access(VOR_TOOL_RUNNER, X_OK) == 0)
            return std::string(VOR_TOOL_RUNNER);
#endif
        return std::string();
    }();
    return path;
}

// The file that starting `program` runs: as given when it holds a "/", else the first regular
// executable file of that name in a folder of PATH (an empty entry is the working folder), as
// the system's own search finds it. ENOENT when there is none, EACCES when only files that
// cannot be run were found.
Result<std::string, int> find_program(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return program;
    if (program.empty())
        return Err{ENOENT};
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/bin:/usr/bin";
    int error = ENOENT;
    for (;;) {
        std::size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0) {
            if (S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
            error = EACCES;
        }
        if (colon == std::string_view::npos)
            break;
        dirs.remove_prefix(colon + 1);
    }
    return Err{error};
}

struct Pipe {
    int read = -1;
    int write = -1;
};

void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

StartError start_error(int error_number) {
    return StartError{error_number == ENOENT, error_number, vor::os_error_text(error_number)};
}

std::vector<std::string> build_env(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        bool replaced = false;
        for (const auto& [k, v] : extra)
            if (entry.size() > k.size() && entry.compare(0, k.size(), k) == 0 &&
                entry[k.size()] == '=')
                replaced = true;
        if (!replaced)
            env.emplace_back(entry);
    }
    for (const auto& [k, v] : extra)
        env.push_back(k + "=" + v);
    return env;
}

// Writing to a pipe whose reader is gone must give EPIPE, never a signal that ends the editor.
class SigpipeBlock {
  public:
    SigpipeBlock() {
        sigset_t pipe_set;
        sigemptyset(&pipe_set);
        sigaddset(&pipe_set, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_set, &old_);
    }
    ~SigpipeBlock() {
        if (!was_pending_) {
            sigset_t pipe_set;
            sigemptyset(&pipe_set);
            sigaddset(&pipe_set, SIGPIPE);
            timespec zero{0, 0};
            while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

  private:
    sigset_t old_;
    bool was_pending_ = false;
};

} // namespace

Result<Output, StartError> run(const std::string& program, const Options& options) {
    auto file = find_program(program);
    if (!file)
        return Err{start_error(file.error())};
    const std::string& runner = runner_path();
    if (runner.empty())
        return Err{
            StartError{false, ENOENT, std::string(runner_name) + " is missing beside the editor"}};
    Pipe in, out, err;
    // The runner's end of the control socket, and ours.
    Pipe control;
    auto make_pipe = [](Pipe& p) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        p.read = fds[0];
        p.write = fds[1];
        return true;
    };
    auto make_control = [](Pipe& p) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return false;
        p.read = fds[0];  // ours
        p.write = fds[1]; // the runner's fd 3
        return true;
    };
    auto close_all = [&] {
        for (int* fd : {&in.read, &in.write, &out.read, &out.write, &err.read, &err.write,
                        &control.read, &control.write})
            close_fd(*fd);
    };
    if ((options.input && !make_pipe(in)) || !make_pipe(out) || !make_pipe(err) ||
        !make_control(control)) {
        int e = errno;
        close_all();
        return Err{start_error(e)};
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input)
        posix_spawn_file_actions_adddup2(&actions, in.read, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    posix_spawn_file_actions_adddup2(&actions, control.write, 3);
    if (!options.working_dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t empty_set, default_set;
    sigemptyset(&empty_set);
    sigemptyset(&default_set);
    sigaddset(&default_set, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &empty_set);
    posix_spawnattr_setsigdefault(&attr, &default_set);
    // A group of its own, which the runner's program shares: should the runner not end when
    // asked, the group still goes.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                        POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> argv_store;
    argv_store.push_back(runner);
    argv_store.push_back(std::to_string(options.memory_limit.value_or(0)));
    argv_store.push_back(*file);
    argv_store.push_back(program);
    argv_store.insert(argv_store.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& a : argv_store)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_store = build_env(options.env);
    std::vector<char*> envp;
    for (auto& e : env_store)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // `pid` is the runner's: the run ends when it ends, after everything it answers for.
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, runner.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close_fd(in.read);
    close_fd(out.write);
    close_fd(err.write);
    close_fd(control.write);
    if (rc != 0) {
        close_all();
        return Err{start_error(rc)};
    }

    Output result;
    std::string_view pending =
        options.input ? std::string_view(*options.input) : std::string_view();
    if (in.write >= 0) {
        ::fcntl(in.write, F_SETFL, ::fcntl(in.write, F_GETFL) | O_NONBLOCK);
        if (pending.empty())
            close_fd(in.write);
    }
    for (int fd : {out.read, err.read})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    using clock = std::chrono::steady_clock;
    // The time limit counts the program's life: from the runner's word that the program started
    // to its word that it ended. Until the first word the runner's own start counts as well,
    // with time to spare.
    std::optional<clock::time_point> deadline;
    if (options.time_limit)
        deadline = clock::now() + *options.time_limit + runner_grace;
    // Once the program has ended, the runner has this long to end what it left behind.
    std::optional<clock::time_point> give_up;
    // Milliseconds left before the deadline or giving up (-1: none), at most `cap` when given.
    auto time_left = [&](int cap) {
        std::optional<clock::time_point> next = deadline ? deadline : give_up;
        if (deadline && give_up)
            next = std::min(*deadline, *give_up);
        if (!next)
            return cap;
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*next - clock::now()).count();
        left = std::max<long long>(left, 0);
        return static_cast<int>(cap < 0 ? std::min<long long>(left, 1 << 30)
                                        : std::min<long long>(left, cap));
    };
    // Whether the run is past its time (timed out) or the runner past its grace (not).
    auto out_of_time = [&] {
        auto now = clock::now();
        if (deadline && now >= *deadline)
            result.timed_out = true;
        return result.timed_out || (give_up && now >= *give_up);
    };
    // The runner's end is learned without reaping it: until it is reaped, its process id (the
    // id of its group) cannot be given to another process, so the group can be killed safely.
    int pidfd = -1;
#ifdef SYS_pidfd_open
    pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
    auto runner_ended = [&] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid;
    };
    // Without a process descriptor to wake on, look every so often.
    const int poll_cap = pidfd >= 0 ? -1 : 20;

    SigpipeBlock no_sigpipe;
    char buf[65536];
    int wait_error = 0;
    bool ended = false;
    // What the runner says, one line at a time: "started", "exited", then its last line.
    std::string report;
    bool started = false, exited = false;
    auto read_control = [&] {
        for (;;) {
            ssize_t got = ::recv(control.read, buf, sizeof buf, MSG_DONTWAIT);
            if (got > 0) {
                report.append(buf, static_cast<size_t>(got));
                continue;
            }
            if (got == 0 || (errno != EINTR && errno != EAGAIN))
                close_fd(control.read); // the runner has said all it will say
            if (got < 0 && errno == EINTR)
                continue;
            break;
        }
        if (!started && report.find("started\n") != std::string::npos) {
            started = true;
            if (options.time_limit && !exited)
                deadline = clock::now() + *options.time_limit;
        }
        if (!exited && report.find("exited\n") != std::string::npos) {
            exited = true;
            deadline.reset();
            give_up = clock::now() + runner_grace;
        }
    };
    // Reads what `fd` holds now; false once the output is cut at the limit.
    auto drain = [&](int& fd, std::string& sink) {
        while (fd >= 0) {
            ssize_t got = ::read(fd, buf, sizeof buf);
            if (got > 0) {
                sink.append(buf, static_cast<size_t>(got));
                if (options.output_limit && sink.size() > *options.output_limit) {
                    sink.resize(*options.output_limit);
                    result.output_exceeded = true;
                    return false;
                }
                if (static_cast<size_t>(got) < sizeof buf)
                    return true;
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                if (got == 0 || errno != EAGAIN)
                    close_fd(fd);
                return true;
            }
        }
        return true;
    };
    while (out.read >= 0 || err.read >= 0) {
        if (ended) {
            // The runner is gone, and everything the program started with it: take what is
            // left in the pipes.
            drain(out.read, result.out) && drain(err.read, result.err);
            break;
        }
        pollfd fds[5];
        nfds_t n = 0;
        int out_i = -1, err_i = -1, in_i = -1, control_i = -1;
        if (out.read >= 0) {
            out_i = static_cast<int>(n);
            fds[n++] = {out.read, POLLIN, 0};
        }
        if (err.read >= 0) {
            err_i = static_cast<int>(n);
            fds[n++] = {err.read, POLLIN, 0};
        }
        if (in.write >= 0) {
            in_i = static_cast<int>(n);
            fds[n++] = {in.write, POLLOUT, 0};
        }
        if (control.read >= 0) {
            control_i = static_cast<int>(n);
            fds[n++] = {control.read, POLLIN, 0};
        }
        if (pidfd >= 0)
            fds[n++] = {pidfd, POLLIN, 0};
        if (out_of_time())
            break;
        int ready = ::poll(fds, n, time_left(poll_cap));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            wait_error = errno;
            break;
        }
        auto readable = [&](int index) {
            return index >= 0 && (fds[index].revents & (POLLIN | POLLHUP | POLLERR));
        };
        if (readable(control_i))
            read_control();
        if ((readable(out_i) && !drain(out.read, result.out)) ||
            (readable(err_i) && !drain(err.read, result.err)))
            break;
        if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t put =
                ::write(in.write, pending.data(), std::min<size_t>(pending.size(), 65536));
            if (put > 0) {
                pending.remove_prefix(static_cast<size_t>(put));
                if (pending.empty())
                    close_fd(in.write);
            } else if (put < 0 && errno != EINTR && errno != EAGAIN) {
                close_fd(in.write); // the program stopped reading
            }
        }
        ended = runner_ended();
    }
    result.input_incomplete = !pending.empty();
    close_fd(in.write); // a program that waits for the end of its input may now finish
    bool stop = result.timed_out || result.output_exceeded || wait_error;
    while (!stop && !ended) {
        if (out_of_time())
            break;
        pollfd fds[2];
        nfds_t n = 0;
        if (control.read >= 0)
            fds[n++] = {control.read, POLLIN, 0};
        if (pidfd >= 0)
            fds[n++] = {pidfd, POLLIN, 0};
        if (n > 0) {
            if (::poll(fds, n, time_left(poll_cap)) < 0 && errno != EINTR) {
                wait_error = errno;
                break;
            }
        } else {
            ::usleep(static_cast<useconds_t>(time_left(poll_cap)) * 1000);
        }
        if (control.read >= 0)
            read_control();
        ended = runner_ended();
    }
    // Past a limit the runner ends the program and everything it started, and then itself.
    if (!ended) {
        char request = 'k';
        if (control.read >= 0)
            ::send(control.read, &request, 1, MSG_NOSIGNAL);
        const auto grace_end = clock::now() + runner_grace;
        while (!ended && clock::now() < grace_end) {
            if (pidfd >= 0) {
                pollfd p{pidfd, POLLIN, 0};
                ::poll(&p, 1, 50);
            } else {
                ::usleep(20 * 1000);
            }
            ended = runner_ended();
        }
    }
    // Whatever is left of the group goes (nothing, unless the runner failed to end it).
    ::kill(-pid, SIGKILL);
    if (control.read >= 0)
        read_control();
    close_all();
    if (pidfd >= 0)
        ::close(pidfd);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            if (!wait_error)
                wait_error = errno;
            break;
        }
    }
    if (wait_error)
        return Err{start_error(wait_error)};
    // The last line: how the program ended, or why it could not start.
    std::size_t last = report.rfind('\n', report.size() > 1 ? report.size() - 2 : 0);
    std::string last_line = last == std::string::npos ? report : report.substr(last + 1);
    int failed = 0, memory = 0;
    if (std::sscanf(last_line.c_str(), "failed %d", &failed) == 1)
        return Err{start_error(failed)};
    if (std::sscanf(last_line.c_str(), "ended %d %d", &status, &memory) == 2)
        result.memory_exceeded = memory == 1;
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

} // namespace vor::process
