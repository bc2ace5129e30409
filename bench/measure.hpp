#pragma once
// What the benchmarks that run each case in a child process of its own read of that process:
// its memory (from /proc/self/status), its processor time and the wall clock.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vor::bench {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"); 0 when it is missing.
inline long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    return 0;
}

// The processor time of the whole process so far (every thread, user and system).
inline double cpu_ms() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

inline double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// How a child process is set up before it runs its case: the address space it may take and the
// seconds after which it is stopped and reported as giving no answer (0: no such limits).
struct ChildLimits {
    rlim_t address_space = 0;
    unsigned give_up_seconds = 0;
};

// Runs `run(c)` for each case whose name or command holds `filter`, each in a child process of
// its own, so that the peak memory it reads is that case's alone; `run` prints the case's row and
// answers non-zero when a budget is exceeded. A child that crashes or runs out of time gets a
// row saying so, its name and command padded to `name_width` and `command_width`. Answers the
// number of cases over budget.
template <class Case, class Run>
int run_each_in_child(const std::vector<Case>& cases, const char* filter, int name_width,
                      int command_width, Run run, ChildLimits limits = {}) {
    int over = 0;
    for (const Case& c : cases) {
        if (std::strstr(c.name, filter) == nullptr && std::strstr(c.command, filter) == nullptr)
            continue;
        std::fflush(stdout);
        pid_t pid = ::fork();
        if (pid == 0) {
            if (limits.address_space != 0) {
                rlimit cap{limits.address_space, limits.address_space};
                ::setrlimit(RLIMIT_AS, &cap);
            }
            if (limits.give_up_seconds != 0)
                ::alarm(limits.give_up_seconds);
            std::_Exit(run(c));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (limits.give_up_seconds != 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
            std::printf("%-*s %-*s no answer in %u s\n", name_width, c.name, command_width,
                        c.command, limits.give_up_seconds);
            ++over;
        } else if (!WIFEXITED(status)) {
            std::printf("%-*s %-*s crashed (signal %d)\n", name_width, c.name, command_width,
                        c.command, WIFSIGNALED(status) ? WTERMSIG(status) : 0);
            ++over;
        } else if (WEXITSTATUS(status) != 0) {
            ++over;
        }
    }
    std::printf("%d case(s) over budget\n", over);
    return over;
}

} // namespace vor::bench
