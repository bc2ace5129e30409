// Hostile input for the work that leaves the editor's own code: an outside program that takes
// ever more memory, the real shellcheck on a text that makes it do so, a model server that
// sends one line without end, and YAML directives and tags whose cost grows with the square of
// their size. Prints the time of each case, the peak memory of the editor's side and of the
// outside program, and the outcome; each case runs in a child process of its own, so that the
// peaks are that case's alone. Run: build/bin/outside_limits_bench [name filter]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_server.hpp"
#include "vor_assist/provider.hpp"
#include "vor_convert/formats.hpp"
#include "vor_diag/tools.hpp"
#include "vor_format/external.hpp"

namespace {

struct Case {
    const char* name;
    std::size_t input_bytes;
    std::function<std::string()> run; // the outcome, in a few words
};

std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

// A program in a fresh folder: `script` run by sh.
std::string program(const std::string& name, const std::string& script) {
    std::string dir = (std::filesystem::temp_directory_path() / "vorpane-limits-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        std::abort();
    std::string path = dir + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

// A formatter that reads its input, then runs `script`.
std::string formatter_with(const std::string& script) {
    std::string path = program("hog", "cat >/dev/null; " + script);
    auto r = vor::format::external::run_external(path, {}, "x");
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    if (r.ok())
        return "formatted, " + std::to_string(r->size()) + " bytes";
    return "error: " + r.error().message;
}

const std::string nested_subshells = "x=" + repeat("$(", 2000) + "a" + repeat(")", 2000) + "\n";
const std::string yaml_directive = "%" + std::string(24 << 10, 'd') + "\n---\na: 1\n";
const std::string yaml_tag = "a: !<" + repeat("%41", 8192) + "> 1\n";
// The endless line is cut by the server after this much, so that a reader without a limit ends.
constexpr std::size_t endless_line_cut = std::size_t{1} << 30;

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"formatter taking 3 GB at once", 1,
         [] { return formatter_with("exec perl -e '$x = \"a\" x 3e9; print length $x'"); }},
        {"formatter growing to 3 GB, 1 MB at a time", 1,
         [] {
             // As shellcheck does on nested "$(".
             return formatter_with(
                 "exec perl -e '$x .= \"a\" x 1e6 while length($x) < 3e9; print length $x'");
         }},
        {"shellcheck, nested $( 2,000 deep", nested_subshells.size(),
         [] {
             auto r =
                 vor::diag::run_tool("shellcheck", vor::diag::shellcheck_args(), nested_subshells);
             return r ? "answered, " + std::to_string(r->out.size()) + " bytes"
                      : std::string("no answer");
         }},
        {"assistant: one line without end", endless_line_cut,
         [] {
             vor::test::TestServer server([](vor::test::Connection& c) {
                 if (!c.send(vor::test::chunked_head() + vor::test::chunk("data: ")))
                     return;
                 const std::string piece = vor::test::chunk(std::string(1 << 20, 'a'));
                 for (std::size_t sent = 0; sent < endless_line_cut; sent += 1 << 20)
                     if (!c.send(piece))
                         return;
                 c.send(std::string(vor::test::last_chunk));
             });
             vor::assist::provider::OpenAiProvider p(server.url(), "");
             vor::assist::provider::ChatRequest request;
             request.model = "m";
             request.messages = {{"system", "S"}, {"user", "U"}};
             auto r = p.chat_stream(
                 request, [](const std::string&) {}, nullptr);
             return r.ok() ? "answer of " + std::to_string(r->size()) + " bytes"
                           : "error: " + r.error().display();
         }},
        {"YAML: a directive of 24 KB", yaml_directive.size(),
         [] {
             auto r = vor::convert::formats::convert("yaml", "json", yaml_directive);
             return r.ok() ? "converted" : "error: " + r.error();
         }},
        {"YAML: a tag of 8,192 percent escapes", yaml_tag.size(),
         [] {
             auto r = vor::convert::formats::convert("yaml", "json", yaml_tag);
             return r.ok() ? "converted" : "error: " + r.error();
         }},
    };
    return all;
}

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Runs in the child: prints one row.
void run_case(const Case& c) {
    const double start = now_ms();
    const std::string outcome = c.run();
    const double took = now_ms() - start;
    rusage self{}, children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    std::printf("%-38s %12zu %10.0f %10.1f %10.1f  %s\n", c.name, c.input_bytes, took,
                static_cast<double>(self.ru_maxrss) / 1024,
                static_cast<double>(children.ru_maxrss) / 1024, outcome.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const char* filter = argc > 1 ? argv[1] : "";
    std::printf("%-38s %12s %10s %10s %10s  %s\n", "case", "input bytes", "time ms", "editor MB",
                "program MB", "outcome");
    for (const Case& c : cases()) {
        if (std::strstr(c.name, filter) == nullptr)
            continue;
        std::fflush(stdout);
        pid_t pid = ::fork();
        if (pid == 0) {
            run_case(c);
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    return 0;
}
