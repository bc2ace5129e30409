#include "vor/process.hpp"
#include "vor/os_error.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vor::process {

namespace {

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
    Pipe in, out, err;
    auto make_pipe = [](Pipe& p) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        p.read = fds[0];
        p.write = fds[1];
        return true;
    };
    auto close_all = [&] {
        for (int* fd : {&in.read, &in.write, &out.read, &out.write, &err.read, &err.write})
            close_fd(*fd);
    };
    if ((options.input && !make_pipe(in)) || !make_pipe(out) || !make_pipe(err)) {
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
    // A group of its own, so that a time limit can end the program and its children together.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                        POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> argv_store;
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

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close_fd(in.read);
    close_fd(out.write);
    close_fd(err.write);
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
    std::optional<clock::time_point> deadline;
    if (options.time_limit)
        deadline = clock::now() + *options.time_limit;
    // Milliseconds left before the deadline (-1: none), at most `cap` when given.
    auto time_left = [&](int cap) {
        if (!deadline)
            return cap;
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - clock::now()).count();
        left = std::max<long long>(left, 0);
        return static_cast<int>(cap < 0 ? std::min<long long>(left, 1 << 30)
                                        : std::min<long long>(left, cap));
    };
    // The program's end is learned without reaping it: until it is reaped, its process id (the
    // id of its group) cannot be given to another process, so the group can be killed safely.
    int pidfd = -1;
#ifdef SYS_pidfd_open
    pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
    auto program_ended = [&] {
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
            // The program is gone: take what it left in the pipes, not what a background child
            // of it may still write.
            drain(out.read, result.out) && drain(err.read, result.err);
            break;
        }
        pollfd fds[4];
        nfds_t n = 0;
        int out_i = -1, err_i = -1, in_i = -1;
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
        if (pidfd >= 0)
            fds[n++] = {pidfd, POLLIN, 0};
        if (deadline && clock::now() >= *deadline) {
            result.timed_out = true;
            break;
        }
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
        ended = program_ended();
    }
    result.input_incomplete = !pending.empty();
    close_fd(in.write); // a program that waits for the end of its input may now finish
    bool stop = result.timed_out || result.output_exceeded || wait_error;
    while (!stop && !ended) {
        if (deadline && clock::now() >= *deadline) {
            result.timed_out = stop = true;
            break;
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            if (::poll(&p, 1, time_left(-1)) < 0 && errno != EINTR) {
                wait_error = errno;
                break;
            }
        } else {
            ::usleep(static_cast<useconds_t>(time_left(poll_cap)) * 1000);
        }
        ended = program_ended();
    }
    // The end of every run: whatever is left of the program's group goes, the program itself too
    // when it ran past a limit.
    ::kill(-pid, SIGKILL);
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
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

} // namespace vor::process
