// vorpane-tool-runner: runs one outside program for the editor and answers for every process
// that program starts. vor::process::run starts it; nothing else should.
//
//   vorpane-tool-runner MEMORY_LIMIT FILE ARGV0 [ARGS...]
//
// Runs the program file FILE (the editor has looked it up on PATH) with the arguments ARGV0
// ARGS. Standard input, output and error are the program's; file descriptor 3 is a socket to
// the editor. MEMORY_LIMIT is in bytes, 0 for none.
//
// The runner is a child subreaper: a process that the program starts and leaves behind (in the
// background, in a new session, through a double fork) becomes the runner's child once its
// parent is gone. The runner is a process of its own, single-threaded, because a subreaper must
// reap what is handed to it with waitpid(-1): inside the editor, with GLib and WebKit waiting for
// their own children on other threads, that would take their children's ends from them.
//
// The run ends when the program ends, when the editor asks (one byte on fd 3), when the editor is
// gone (fd 3 reaches its end), or when the processes of the program hold more than MEMORY_LIMIT
// bytes of private writable memory together. Then the runner kills every process it still has,
// and those handed to it meanwhile, reaps them all, and exits. It tells the editor on fd 3, one
// line each:
//   "started"               the program runs (the editor's clock for it starts)
//   "exited"                the program has ended by itself (what it left behind goes next)
//   "ended STATUS MEMORY"   last: the program's wait status; MEMORY 1 when the limit stopped it
//   "failed ERRNO"          last and only: the program could not be started
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int control_fd = 3;
// How often the memory of the program's processes is summed while a limit applies.
constexpr int sample_ms = 20;

std::optional<unsigned long long> parse_number(std::string_view text) {
    unsigned long long value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The whole of a small /proc file, or nothing when it cannot be read.
std::optional<std::string> read_small(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buf[1024];
    std::string text;
    for (;;) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// The parent of `pid` as /proc/PID/stat tells it: "PID (COMM) STATE PPID ...", where COMM may
// hold blanks and parentheses.
std::optional<pid_t> parent_of(pid_t pid) {
    auto stat = read_small("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return std::nullopt;
    std::size_t close = stat->rfind(')');
    if (close == std::string::npos || close + 4 >= stat->size())
        return std::nullopt;
    std::string_view rest = std::string_view(*stat).substr(close + 4); // past ") S "
    auto number = parse_number(rest.substr(0, rest.find(' ')));
    if (!number)
        return std::nullopt;
    return static_cast<pid_t>(*number);
}

std::vector<pid_t> all_processes() {
    std::vector<pid_t> out;
    DIR* dir = ::opendir("/proc");
    if (!dir)
        return out;
    while (dirent* entry = ::readdir(dir))
        if (auto pid = parse_number(entry->d_name))
            out.push_back(static_cast<pid_t>(*pid));
    ::closedir(dir);
    return out;
}

// Bytes of private writable memory (data and stack) that `pid` has mapped: what it has taken
// from the machine or may take without asking again.
unsigned long long private_memory(pid_t pid) {
    auto statm = read_small("/proc/" + std::to_string(pid) + "/statm");
    if (!statm)
        return 0;
    // size resident shared text lib data dt, in pages
    std::string_view fields = *statm;
    for (int skip = 0; skip < 5; ++skip) {
        std::size_t blank = fields.find(' ');
        if (blank == std::string_view::npos)
            return 0;
        fields.remove_prefix(blank + 1);
    }
    auto pages = parse_number(fields.substr(0, fields.find(' ')));
    return pages ? *pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) : 0;
}

// The processes below the runner, kept up to date from one look at /proc to the next. Only
// processes not seen before are asked for their parent: a process outside the tree never enters
// it (a parent that ends hands its children to the runner, never to a stranger), and a process
// inside never leaves it.
class Tree {
  public:
    // Every process there is now is outside the tree: the program is not started yet.
    explicit Tree(pid_t self) : self_(self) {
        for (pid_t pid : all_processes())
            known_.emplace(pid, false);
    }

    unsigned long long memory() {
        refresh();
        unsigned long long total = 0;
        for (const auto& [pid, member] : known_)
            if (member)
                total += private_memory(pid);
        return total;
    }

  private:
    pid_t self_;
    std::unordered_map<pid_t, bool> known_; // pid -> below the runner

    void refresh() {
        std::unordered_map<pid_t, bool> now;
        std::vector<std::pair<pid_t, pid_t>> fresh; // pid, parent
        for (pid_t pid : all_processes()) {
            if (auto it = known_.find(pid); it != known_.end())
                now.emplace(pid, it->second);
            else if (auto parent = parent_of(pid))
                fresh.emplace_back(pid, *parent);
        }
        // A new process may be the child of another new one: settle them until nothing moves.
        for (bool moved = true; moved;) {
            moved = false;
            for (auto& [pid, parent] : fresh) {
                if (pid == 0)
                    continue;
                auto it = now.find(parent);
                if (parent == self_ || (it != now.end() && it->second)) {
                    now.emplace(pid, true);
                    pid = 0;
                    moved = true;
                }
            }
        }
        for (const auto& [pid, parent] : fresh)
            if (pid != 0)
                now.emplace(pid, false);
        known_ = std::move(now);
    }
};

// The runner's own children as /proc tells them.
std::vector<pid_t> children_of(pid_t self) {
    std::vector<pid_t> out;
    for (pid_t pid : all_processes())
        if (parent_of(pid) == self)
            out.push_back(pid);
    return out;
}

void report(const std::string& line) {
    std::string_view rest = line;
    while (!rest.empty()) {
        ssize_t put = ::send(control_fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return; // the editor is gone: nobody to tell
        rest.remove_prefix(static_cast<std::size_t>(put));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || ::fcntl(control_fd, F_SETFD, FD_CLOEXEC) != 0) {
        std::fprintf(stderr, "vorpane-tool-runner: to be started by the editor only\n");
        return 2;
    }
    auto limit = parse_number(argv[1]);
    if (!limit)
        return 2;
    const pid_t self = ::getpid();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    sigset_t child_set, old_set;
    sigemptyset(&child_set);
    sigaddset(&child_set, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &child_set, &old_set);
    int child_events = ::signalfd(-1, &child_set, SFD_CLOEXEC | SFD_NONBLOCK);
    int exec_pipe[2];
    if (child_events < 0 || ::pipe2(exec_pipe, O_CLOEXEC) != 0) {
        report("failed " + std::to_string(errno) + "\n");
        return 1;
    }

    std::optional<Tree> tree;
    if (*limit > 0)
        tree.emplace(self);
    const pid_t program = ::fork();
    if (program < 0) {
        report("failed " + std::to_string(errno) + "\n");
        return 1;
    }
    if (program == 0) {
        ::sigprocmask(SIG_SETMASK, &old_set, nullptr);
        // Past twice the limit a single allocation fails at once, whatever the sampling missed.
        if (*limit > 0) {
            rlimit data{2 * *limit, 2 * *limit};
            ::setrlimit(RLIMIT_DATA, &data);
        }
        ::execv(argv[2], argv + 3);
        int error = errno;
        while (::write(exec_pipe[1], &error, sizeof error) < 0 && errno == EINTR) {
        }
        ::_exit(127);
    }
    ::close(exec_pipe[1]);
    int exec_error = 0;
    ssize_t got;
    while ((got = ::read(exec_pipe[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }
    ::close(exec_pipe[0]);
    if (got == static_cast<ssize_t>(sizeof exec_error)) {
        while (::waitpid(program, nullptr, 0) < 0 && errno == EINTR) {
        }
        report("failed " + std::to_string(exec_error) + "\n");
        return 0;
    }

    report("started\n");
    // The pipes are the program's alone now: their ends are the ends of its processes.
    int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd >= 0)
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(null_fd, fd);

    std::optional<int> status;
    bool memory_exceeded = false;
    timespec next_sample{};
    ::clock_gettime(CLOCK_MONOTONIC, &next_sample);
    auto reap = [&](pid_t pid, int options) {
        int st = 0;
        pid_t done;
        while ((done = ::waitpid(pid, &st, options)) < 0 && errno == EINTR) {
        }
        if (done == program)
            status = st;
        return done;
    };

    for (bool stop = false; !stop;) {
        pollfd fds[2] = {{control_fd, POLLIN, 0}, {child_events, POLLIN, 0}};
        int wait_ms = -1;
        if (*limit > 0) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            long long left = (next_sample.tv_sec - now.tv_sec) * 1000LL +
                             (next_sample.tv_nsec - now.tv_nsec) / 1'000'000;
            wait_ms = static_cast<int>(left < 0 ? 0 : left);
        }
        if (::poll(fds, 2, wait_ms) < 0 && errno != EINTR)
            break;
        if (fds[0].revents) {
            char request;
            ssize_t n = ::recv(control_fd, &request, 1, MSG_DONTWAIT);
            // A request, the end of the socket (the editor is gone), or a broken socket.
            if (n >= 0 || (errno != EAGAIN && errno != EINTR))
                stop = true;
        }
        if (fds[1].revents) {
            signalfd_siginfo info;
            while (::read(child_events, &info, sizeof info) > 0) {
            }
            while (reap(-1, WNOHANG) > 0) {
            }
        }
        if (status && !stop) {
            report("exited\n");
            stop = true;
        }
        if (*limit > 0) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            if (now.tv_sec > next_sample.tv_sec ||
                (now.tv_sec == next_sample.tv_sec && now.tv_nsec >= next_sample.tv_nsec)) {
                if (!stop && tree->memory() > *limit) {
                    memory_exceeded = true;
                    stop = true;
                }
                next_sample = now;
                next_sample.tv_nsec += sample_ms * 1'000'000L;
                if (next_sample.tv_nsec >= 1'000'000'000L) {
                    next_sample.tv_sec += 1;
                    next_sample.tv_nsec -= 1'000'000'000L;
                }
            }
        }
    }

    // Everything that is left goes: the program if it still runs, and whatever it left behind.
    // First, at once, what stayed in the process group the runner leads (the program shares it):
    // the runner steps into its parent's group and kills its own, whose id stays the runner's
    // while the runner lives.
    if (::setpgid(0, ::getpgid(::getppid())) == 0)
        ::kill(-self, SIGKILL);
    // Then what left the group. Only the runner's own children are signalled, and each is reaped
    // before the next look, so no process id can have passed to a stranger; the children of a
    // killed process are handed to the runner before it can be reaped, so the next look finds
    // them.
    for (;;) {
        pid_t done = reap(-1, WNOHANG);
        if (done > 0)
            continue;
        if (done < 0 && errno == ECHILD)
            break; // the kernel knows of no child left
        std::vector<pid_t> children = children_of(self);
        for (pid_t pid : children)
            ::kill(pid, SIGKILL);
        for (pid_t pid : children)
            reap(pid, 0);
    }

    report("ended " + std::to_string(status.value_or(SIGKILL)) + " " +
           (memory_exceeded ? "1" : "0") + "\n");
    return 0;
}
